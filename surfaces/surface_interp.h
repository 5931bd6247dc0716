#pragma once
// The surface of one segmentation object (RES_SURFACE0 + i), or of the fitted shape model
// (RES_SURFACE200): triangle meshes in world centimetres with per-vertex normals. Built
// here so far only from the imported model (kind 2); the other kinds report what is missing.
#include "resources/point3.h"
#include "segmentation/curve_set.h"

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <vector>

class wxProgressDialog;

struct surface_mesh {
    std::vector<point3> points;   // world cm
    std::vector<point3> normals;  // unit, one per point
    std::vector<std::array<std::int32_t, 3>> triangles;
};

// The kinds a surface is built from.
inline constexpr int surface_from_contours = 0;
inline constexpr int surface_from_imported_model = 2;
inline constexpr int surface_layer = 3;

class surface_interp {
public:
    // Builds the surface of `object`, reporting into `progress` when given: kind 0 from the
    // object's contours, kind 2 from RES_WRL_OBJECT (mm), kind 3 a layer of `source`'s surface.
    surface_interp(double step, int smoothing, int smoothing_type, int connection, bool cover, int object,
                   wxProgressDialog* progress, int kind, int source);
    // A surface of ready meshes, for `object` named `name`.
    surface_interp(int object, const wxString& name, std::vector<surface_mesh> meshes);
    ~surface_interp();
    surface_interp(const surface_interp&) = delete;
    surface_interp& operator=(const surface_interp&) = delete;

    // False when the kind could not be built; the surface is then empty.
    bool built() const { return !meshes.empty(); }
    int derived_from() const { return source_object; }
    bool has_thickness() const { return false; }

    // Every crossing of segment near-far with a triangle, appended to the four lists; then all
    // entries, earlier ones included, ordered by depth (mm from near) with near-duplicates dropped.
    void describe_point(const point3& near, const point3& far, std::vector<double>& depths,
                        std::vector<point3>& points, std::vector<point3>& normals, std::vector<wxString>& texts) const;
    // The crossing of the line through a and b nearest to a, on either side; distance in mm.
    bool ray_intersect(const point3& a, const point3& b, curve_vertex& hit, double& distance) const;
    // Compiles the triangles into `list` and the cap triangles (none yet) into `cap_list`.
    void generate_triangle_lists(unsigned list, unsigned cap_list) const;

    double volume = 0;  // cc; exactly 0 when the meshes enclose nothing
    point3 centroid;
    double compound_depth = 0;
    int compound_type = 0;  // 0 maximum, 1 minimum, 2 average
    std::vector<surface_curve> curves;
    std::vector<surface_mesh> meshes;

private:
    void measure_enclosed_volume();
    void install_deleter();

    int object = -1;
    int source_object = -1;
    wxString object_name;
};
