#pragma once
// The imported surface model (RES_WRL_OBJECT), in file units (mm); the resource record
// creates it empty and owns it. Read from PLY or VRML files and then moved by the companion
// ".mtx" and ".euler" files beside the model.
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <vector>

struct wrl_object {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<double, 3>> normals;          // same order as the points
    std::vector<std::array<std::int32_t, 3>> triangles;  // 0-based vertex indices
    std::int32_t n_points = 0;
    std::int32_t n_normals = 0;
    std::int32_t n_triangles = 0;

    void clear();
    // Each reads the whole model, then applies the companion files; false after a warning
    // (the model is then empty).
    bool parse_ply_file(const wxString& path);
    bool parse_wrl_file(const wxString& path);
    // Needs triangles and points; then moves the model by the ".mtx" and ".euler" files.
    bool check_file_and_mtx(const wxString& path);
};
