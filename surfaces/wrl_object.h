#pragma once
// The imported surface model (RES_WRL_OBJECT), in file units (mm); the resource record
// creates it empty and owns it.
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
};
