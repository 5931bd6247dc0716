#pragma once
// The partition of the recorded frames into consecutive sweeps (RES_SWEEPS). One object
// exists for the whole run, owned by the resource record and changed in place. Each sweep is
// recorded by the frame-buffer index of its last frame; the frames after the last record form
// the sweep still being recorded, which has no record.
#include "resources/mtx.h"
#include "resources/point3.h"

#include <array>
#include <cstdint>
#include <vector>

// One sweep: its last frame and, after a boundary build, its centroid and cell.
struct sweep_record {
    std::int32_t last_frame = 0;        // frame-buffer index of the sweep's last frame
    bool has_centroid = false;          // the last boundary build gave it a centroid (and a cell)
    std::array<double, 2> centroid{};   // footprint-grid coordinates
    std::vector<point3> cell;           // cell polygon, world cm, tracing order, first vertex not repeated
    point3 direction{};                 // normal of the footprint plane at the last build (same in every record)
};

struct multi_sweeps {
    // The index of the sweep holding frame f: the number of leading records whose last frame is below f.
    int sweeps_before(std::int32_t frame) const;
    // 0 for an empty frame buffer, else the number of records but at least 1.
    int count(long buffered_frames) const;
    // Closes a sweep at frame f; ignored unless f >= 0 and beyond the last record's frame.
    void add_sweep(std::int32_t frame);
    // Every record loses its centroid and its cell.
    void invalidate_boundaries();
    // After the first n frames left the frame buffer: records wholly before go, the others move down.
    void remove_frames_before(std::int32_t n);
    void clear();

    // --- Sweep boundaries. Defined in the reslice library (sweep_boundaries.cpp): they read
    // the probe calibration, the frame buffer's poses and the settings of the resource record.
    using grid_point = std::array<double, 2>;
    using slab_edges = std::array<std::int16_t, 12>;
    // With two or more records: lays the footprint plane across the data, gives each sweep a
    // centroid on it and divides the plane into one cell per sweep. Nothing with fewer.
    void build_boundaries();
    // Chooses the footprint plane and grid; false, after logging why, when the grid would be too large.
    bool set_up_plane();
    // Grid-coordinate bounds of all frame corners; both zero without frames.
    void find_footprint_bounds(point3& max, point3& min) const;
    // Footprints, centroids and their adjustment between neighbours, written into the records.
    void find_intersection_centroids();
    // Where the grid plane (origin and steps in frame pixels x, y and cm z) cuts the frame's
    // thin slab: up to 12 grid points, edge e's point number in edges[e] (-1: none).
    int intersect_frame_slab(const point3& origin, const point3& column_step, const point3& row_step,
                             grid_point* points, slab_edges& edges, double tolerance) const;
    // Puts the first `count` points into polygon order by walking the slab's faces.
    static void order_intersections(grid_point* points, slab_edges& edges, int count);
    // The Voronoi cells of the centroids inside the box (0, 0) .. (max_u, max_v), one per record.
    void tesselate_centroids(int max_u, int max_v);
    // Traces the record's cell along grid_segments into world points.
    void find_cell_edge(sweep_record& record);
    point3 grid_to_world(double u, double v, double h) const;
    // In place allowed: `in` and `out` may be the same array.
    void world_to_grid(const point3* in, point3* out, int count) const;

    std::vector<sweep_record> sweeps;                   // in strictly increasing last_frame order
    std::vector<point3> dividing_segments;              // pairs of end points of the edges between cells
    std::vector<std::array<double, 2>> grid_segments;   // work list of the tessellation only
    double y_scale = 0.0;                               // cm per pixel at the last boundary build
    double x_scale = 0.0;
    mtx calibration{};                                  // frame to sensor coordinates
    mtx inverse_calibration{};
    point3 plane_normal{};                              // the footprint plane
    point3 plane_origin{};
    point3 plane_axis_point{};
    double plane_offset = 0.0;
    std::int32_t grid_width = 0;
    std::int32_t grid_height = 0;
};
