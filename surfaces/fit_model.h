#pragma once
// The statistical shape model, the target points it is fitted to and the registration that
// places it in the world (RES_FIT_MODEL); the resource record creates it empty and owns it.
// Model coordinates are millimetres; the model surface (RES_SURFACE200) is built from it.
//
// The plain geometry (normals, extents, the search grid and the closest-point search) lives
// with the type; loading, the fits and the mappings reach the program's resources and live
// in the surfaces library.
#include "resources/mtx.h"
#include "resources/point3.h"
#include "surfaces/fit_model_controls.h"

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// One point set of the fit: the model's vertices or the target points.
struct fit_model_part {
    point3 centroid;  // of the points in use, set by compute_extent
    mtx add_centroid = mtx_identity();
    mtx subtract_centroid = mtx_identity();
    double min_x = 0, min_y = 0, min_z = 0, max_x = 0, max_y = 0, max_z = 0;
    float radius = 0;  // largest distance of a point from the centroid

    std::vector<point3> vertices;         // model: the shape being fitted
    std::vector<point3> loaded_vertices;  // model: as loaded; target: the mapped target points
    std::vector<point3> normals;          // unit normal per point
    std::vector<point3> loaded_normals;   // model: the normals of the loaded shape
    std::vector<std::array<std::int32_t, 3>> triangles;
    std::vector<std::int32_t> closest_index;  // model: per vertex, the matched target point
    std::vector<double> closest_distance2;    // model: squared distance to it (mm^2); 1e10 none
    double searched_radius2 = -1.0;           // squared radius of the last search; -1 search again
    std::int32_t count = 0;
    std::int32_t triangle_count = 0;

    // Centroid, bounding box and radius of `points` (at least one).
    void compute_extent(const std::vector<point3>& points);
    // Vertex normals: the mean of the unit normals of the triangles around each vertex; a
    // vertex in no triangle keeps a zero normal.
    void compute_normals();
};

// A named vertex of the model.
struct model_landmark {
    wxString name;
    std::int32_t vertex = 0;
};

// The flat search grid: the target points of cell c are points[start[c] .. start[c + 1]).
inline constexpr int search_grid_cells = 100;
struct fit_search_grid {
    std::vector<std::int32_t> start;   // cells^3 + 2 offsets (one spare for the counting); empty until a grid is built
    std::vector<std::int32_t> points;  // target indices, grouped by cell in index order
};

struct fit_model {
    fit_model();
    ~fit_model();
    fit_model(const fit_model&) = delete;
    fit_model& operator=(const fit_model&) = delete;

    fit_model_part model;
    fit_model_part target;
    double cell_size = 0;  // mm; 0 = no grid
    fit_search_grid grid;
    std::vector<std::array<double, 6>> lad_parameters;  // per vertex: translation, azimuth, elevation, roll
    bool shape_from_modes = true;  // false after a LAD step
    std::int32_t modes_in_use = 0;  // modes the next fit varies; 0 = rigid fit with scale
    std::int32_t mode_count = 0;    // modes read from the .ssm file
    mtx registration = mtx_identity();  // model mm to world mm
    std::int32_t lad_vertex = 0;
    bool reflected = false;
    std::vector<std::int32_t> landmark_match;  // per model landmark, its placed landmark
    std::vector<float> ssm_mean;               // x0, y0, z0, x1, ...
    std::vector<float> ssm_eigenvalues;
    std::vector<float> ssm_basis;  // mode j of variable v at v * mode_count + j
    double lad_radius_hint = 1.0;
    double lad_radius = 0;
    double search_steps_per_mm = 10.0;
    std::vector<std::vector<std::int32_t>> neighbours;
    std::vector<model_landmark> model_landmarks;

    // The page's controls the fits read; defaults until the page installs itself.
    fit_model_controls* controls = &default_fit_model_controls();

    // --- Target points (review view edits) --------------------------------------------------
    void add_target(const point3& position, const point3& normal);
    // Removes target point i with its normal; false when i is not a current target.
    bool remove_target(std::int32_t i);
    // After target points were added or removed: the extent, grid and matches are renewed.
    void target_points_changed(int reset_range);

    // --- Search ----------------------------------------------------------------------------
    // Search radius squared (mm^2) from the search-range slider.
    double search_radius2() const;
    // A vertex's match counts when it lies within the search radius.
    bool valid_match(std::int32_t vertex, double radius2) const;
    void build_search_grid();
    void find_closest_points();

    // --- Loading and the model surface (surfaces library) ----------------------------------
    // 0 loaded, 1 the PLY side failed, 2 the .ssm side failed (the model is then cleared).
    int parse_ply_and_ssm_files(const wxString& path);
    void clear();
    void rebuild_surface();
    void set_scaled_registration_matrix(const mtx& m, double s);
    void reflect_registration_matrix();
    // The search-range slider moved: searches again only when it grew beyond the last search.
    void search_range_changed();

    // --- Fitting (surfaces library) ---------------------------------------------------------
    bool check_for_landmarks();
    void register_landmarks();
    void points_from_object(int object);
    void prepare_shape();
    void fit_ssm();
    void contours_to_object(int object);

    // The similarity of a 7-vector: pose (mm, degrees) with its linear part scaled by x[6],
    // mirrored in x when `reflected`.
    mtx similarity(const double* x) const;
    // A vertex rebuilt from the shape modes with weights b[0 .. k).
    point3 mode_vertex(std::int32_t vertex, const double* b, std::int32_t k) const;
    // The modes a shape fit may vary: modes_in_use, never more than mode_count.
    std::int32_t usable_modes() const;

private:
    // One LAD step: every matched vertex neighbourhood's rigid move, blended per vertex.
    void fit_lad(double radius2);
};

// Determinant of the linear part of a transform.
double mtx_det3(const mtx& m);

// The refit after the targets changed (bounding box, search grid, matches and the published
// model surface) belongs to the surfaces library, which installs it; without it a change only
// drops the matches, which no longer hold.
void install_target_refit(std::function<void(fit_model&, int)> refit);

// The search-range slider's unit for a grid cell (mm): slider steps per millimetre, the
// slider's largest value and its label.
struct search_range_unit {
    double steps_per_mm = 10.0;
    int maximum = 100;
    wxString label;
};
search_range_unit search_range_unit_for(double cell_size);

// One ring-table entry of the closest-point search: a cell offset and the smallest distance,
// in cells, between points of the centre cell and of that cell.
struct search_ring_offset {
    int dx, dy, dz;
    double gap;
};
const std::vector<search_ring_offset>& search_ring_table();
