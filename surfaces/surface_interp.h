#pragma once
// The surface of one segmentation object (RES_SURFACE0 + i), or of the fitted shape model
// (RES_SURFACE200): triangle meshes in world centimetres, one per sweep, with per-vertex
// normals. The constructor performs the whole build; afterwards the geometry changes only by
// splitting along a curve and detaching a part.
#include "resources/point3.h"
#include "segmentation/curve_set.h"
#include "surfaces/surface_mesh.h"
#include "surfaces/surface_plane.h"

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

class wxProgressDialog;
class lattice_sweep;
// Frees the lattice where its type is complete.
struct lattice_sweep_deleter {
    void operator()(lattice_sweep* sweep) const;
};
struct frame_contours;

// The kinds a surface is built from.
inline constexpr int surface_from_contours = 0;
inline constexpr int surface_from_shape_model = 1;
inline constexpr int surface_from_imported_model = 2;
inline constexpr int surface_layer = 3;

// A plane cutting a surface: a point p lies above it when normal . p + constant > 0; `to_plane`
// maps world points to the plane's (column, row, distance).
struct surface_cut_plane {
    point3 normal;
    double constant = 0;
    std::function<void(const point3* world, point3* out, int count)> to_plane;
};

// The sorted columns where a cut crosses each pixel row of a plane.
struct row_crossings {
    std::vector<std::vector<std::int32_t>> rows;
};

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

    // False when nothing was built: no mesh holds a triangle.
    bool built() const;
    int derived_from() const { return source_object; }
    int object_index() const { return object; }
    const wxString& name() const { return object_name; }
    int mesh_count() const { return static_cast<int>(meshes.size()); }
    // Thickness values are mapped onto mesh 0.
    bool has_thickness() const;
    // Colours every vertex from per-vertex map `map` (0-7), smoothed and filled as
    // RES_THICKNESS_SMOOTH and _SMOOTH_FILL ask, or, without a usable map, from the compounded
    // images. The smoothed values and offsets are handed out (else emptied) only for a single
    // mesh with surface offsets when smoothing runs.
    void colour_thickness_map(int map, std::vector<double>* smoothed_values = nullptr,
                              std::vector<double>* smoothed_offsets = nullptr);
    // Turns the masses a global density estimation left into thickness with cortical `density`.
    void convert_mass_to_thickness(double density);

    // Every crossing of segment near-far with a triangle, appended to the four lists; then all
    // entries, earlier ones included, ordered by depth (mm from near) with near-duplicates dropped.
    void describe_point(const point3& near, const point3& far, std::vector<double>& depths,
                        std::vector<point3>& points, std::vector<point3>& normals, std::vector<wxString>& texts) const;
    // The crossing of the line through a and b nearest to a, on either side; distance in mm.
    bool ray_intersect(const point3& a, const point3& b, curve_vertex& hit, double& distance) const;
    // Compiles the side triangles into `list` and the cap triangles into `cap_list`, in the
    // object's colour, its thickness map or its compounded intensities; gives the bounding box
    // of the side triangles (+-16000 without any) and its centre.
    void generate_triangle_lists(unsigned list, unsigned cap_list, point3* centre = nullptr,
                                 point3* max_corner = nullptr, point3* min_corner = nullptr) const;

    // The enclosed volume (cc) and its centroid, warning once when interpolated triangles face
    // against their sweep; an open mesh counts a token volume.
    void triangle_volume();

    // Normals and smoothing; rim and cap vertices of a surface that is not derived stay put.
    void compute_normals();
    void smooth_normals(int passes);
    void smooth_along_normals(int iterations);
    void smooth_laplacian();
    void smooth_positions();

    // The cut with a plane as contours in the plane's pixels (closed where the loop closes),
    // each simplified by `tolerance` pixels.
    std::unique_ptr<frame_contours> plane_contour(const surface_cut_plane& plane, double tolerance) const;
    // The columns where the cut crosses each of `row_count` rows of `step` pixels.
    row_crossings intersection(const surface_cut_plane& plane, int row_count, int step) const;
    // The cut with recorded frame `frame` (-1 the current frame) or, with `use_reslice`, with
    // reslice entry `reslice` at `plane_constant`; empty when there is no such plane.
    std::unique_ptr<frame_contours> plane_contour(int frame, int reslice, bool use_reslice, double plane_constant,
                                                  double tolerance) const;
    // The crossings of reslice entry `reslice` moved `offset` cm along its normal, rows and
    // columns every `step` pixels; with `reslice` < 0 of recorded frame `step` (-1 the
    // current one). Empty when there is no such plane.
    row_crossings intersection(int reslice, int step, double offset) const;

    // Writes the surface to an open stream as binary PLY (with the object's landmarks and
    // curves) or VRML; false after the failure was logged. `layer`: 0 the surface, 1 the outer
    // and -1 the inner cortical layer.
    bool save_surface(std::FILE* stream, bool first, bool ply, bool omit_caps, int layer) const;

    // Rebuilds `curves` from the object's curves in RES_CURVE, snapping each point along its
    // direction and writing the snap back; `force` also maps (and unlocks) locked curves.
    void map_curves(bool force);
    // Replaces the snapped points by a path along the mesh; false when a step fails (its two
    // points are then marked with negated vertex indices) or the points cannot be traced.
    bool trace_curve(surface_curve& curve) const;
    // Cuts the mesh along a closed traced curve of this object (a mapped entry or its curve in
    // RES_CURVE), duplicating the curve's vertices; false, changing nothing, when it cannot.
    bool split_along_curve(surface_curve& curve);
    // Moves the connected piece holding the hit vertex into RES_WRL_OBJECT (mm); false,
    // changing nothing, when the piece reaches a rim or cap vertex or the hit is not on the mesh.
    bool detach_part(const curve_vertex& hit);

    // Working state of a build from contours, shared with the lattice stages.
    std::vector<surface_plane> planes;
    int resolution = 1;  // lattice step in pixels
    double x_scale = 1, y_scale = 1;  // cm per pixel of the frames
    int connect_flags = 0;
    int current_sweep = -1;
    int planes_in_sweep = 0;
    long point_count = 0;
    long triangle_count = 0;
    point3 pair_normal;
    point3 plane_normal;
    std::unique_ptr<lattice_sweep, lattice_sweep_deleter> lattice;  // of the sweep being interpolated
    bool self_intersection_warned = false;

    double volume = 0;  // cc; exactly 0 when the meshes enclose nothing
    point3 centroid;
    double compound_depth = 0;
    int compound_type = 0;  // 0 maximum, 1 minimum, 2 average
    std::vector<surface_curve> curves;
    std::vector<surface_mesh> meshes;
    bool double_layer = false;

private:
    void build_from_contours(int smoothing, int smoothing_type, bool cover, wxProgressDialog* progress);
    void build_layer(int smoothing, int smoothing_type, wxProgressDialog* progress);
    void prepare_contours(surface_plane& plane);
    // Cover planes one contour step beyond the end sections, shaped by the end caps.
    void add_cover_planes(const mtx& calibration, std::int32_t frames);
    void shape_cover(std::size_t cover, std::size_t end, std::size_t next_in);
    // Plane o's contours rasterised and its distance field made, once.
    void make_distance_field(int o);
    void smooth_built_surface(int strength, int smoothing_type);
    void warn_of_self_intersection();
    void install_deleter();
    bool may_move(const surface_vertex& v) const;

    int object = -1;
    int source_object = -1;
    wxString object_name;
};
