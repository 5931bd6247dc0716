#pragma once
// Where the shown frame's sweep cell ends: the cell boundary of the multi-sweep partition
// moved along the partition direction into the frame's plane, and polygons clipped by the
// boundary's edges that separate two sweeps' cells (the outer border clips nothing).
#include "resources/point3.h"
#include "segmentation/contour_object.h"

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

struct multi_sweeps;
class review_state;

struct boundary_vertex {
    double x = 0.0, y = 0.0;  // frame pixels
    bool shared = false;      // the edge to the next vertex separates two sweeps' cells
};

// The frame's plane as three world points of pixels (0, 0), (10, 0) and (0, 10), and the
// mapping of a world point to frame pixels.
struct frame_plane {
    std::array<point3, 3> corners;
    std::function<point2(const point3&)> to_frame;
};

// The cell boundary of the sweep holding `frame`, moved along the partition direction into
// the plane; empty when the sweep has fewer than 2 boundary points or the direction cannot
// reach the plane.
std::vector<boundary_vertex> project_sweep_boundary(const multi_sweeps& sweeps, std::int32_t frame,
                                                    const frame_plane& plane);

// The same for the frame the review view shows; empty without a pose.
std::vector<boundary_vertex> sweep_boundary_polygon(const review_state& state);

// Sutherland-Hodgman clipping of a closed polygon by the shared edges; true when an edge cut
// it. `count` gets the number of vertices left.
bool clip_to_boundary(std::vector<point2>& polygon, const std::vector<boundary_vertex>& boundary, std::size_t& count);

// Clips the contour to the shown frame's sweep cell when partitioning is on.
void clip_to_sweep(contour& outline, const review_state& state);

// What the sweep-boundary overlay draws over the visible rectangle (x0, y0)-(x1, y1) in image
// pixels: nothing, a frame round the window when the whole rectangle lies outside the cell,
// or fading bands (image pixels, opacity) outside each cut edge.
struct band_quad {
    std::array<point2, 4> corners;
    double opacity = 0.0;
};
struct sweep_overlay {
    bool outside = false;
    std::vector<band_quad> bands;
};
sweep_overlay sweep_overlay_geometry(const std::vector<boundary_vertex>& boundary, double x0, double y0, double x1,
                                     double y1, double zoom_x);
