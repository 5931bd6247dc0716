#pragma once
// Where a reslice plane cuts a frame's slab (the frame rectangle thickened by h to both sides
// of its plane), as a convex polygon in plane coordinates, and the polygon operations the
// build needs. None keeps state between calls.
#include "resources/point3.h"

#include <array>
#include <cstdint>

struct plane_vertex {
    double s = 0.0;
    double t = 0.0;
};

inline constexpr int polygon_capacity = 100;
inline constexpr int slab_edge_count = 12;
using slab_edge_entries = std::array<std::int16_t, slab_edge_count>;
// For each slab edge, the six edges sharing a face with it.
extern const std::int16_t slab_edge_neighbours[slab_edge_count][6];
// The lowest-numbered edge whose entry is not -1, or -1.
int first_edge_with_vertex(const slab_edge_entries& edges);

// The frame: W x H pixels of sx x sy world units.
struct slab_frame {
    int width = 0;
    int height = 0;
    double sx = 0.0;
    double sy = 0.0;
};

// The plane point (s, t) is O + s U + t V, x and y components in frame pixels, z in world units.
// Fills `vertices` (room for 12) and the edge entries (set to -1 by the caller beforehand);
// returns the number of vertices. h > 0.
int intersect_plane_with_frame(const slab_frame& frame, const point3& O, const point3& U, const point3& V,
                               plane_vertex* vertices, slab_edge_entries& edges, double h);

// Reorders the vertices in place into polygon order by walking the slab's faces; a point met
// on several edges is kept once. Returns the number of vertices kept.
int order_intersections(plane_vertex* vertices, slab_edge_entries& edges, int count);

// Clips the polygon (room for polygon_capacity vertices) against a convex polygon listed
// counter-clockwise in (s, t); returns the new count.
int clip_intersection_to_poly(plane_vertex* vertices, int count, const plane_vertex* clip, int clip_count);

// Indices of the first vertex of smallest t and of the first of largest t.
void polygon_y_extremes(const plane_vertex* vertices, int count, int& lowest, int& highest);
