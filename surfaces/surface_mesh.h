#pragma once
// The triangle mesh of one sweep of a surface, in world centimetres, with the per-vertex
// results that thickness mapping attaches (empty while there are none).
#include <cstdint>
#include <vector>

// Vertex states.
inline constexpr std::int32_t vertex_rim = 1;       // where a side meets a cap, or on an open edge
inline constexpr std::int32_t vertex_cap = 2;       // on a flat cap, carrying the cap's normal
inline constexpr std::int32_t vertex_ordinary = 4;  // every other vertex
// Triangle state of a cap triangle; 0 and 1 are the orientation classes of lattice triangles.
inline constexpr std::int32_t triangle_cap = 2;

struct surface_vertex {
    double x = 0, y = 0, z = 0;
    double nx = 0, ny = 0, nz = 0;  // unit, pointing out of the object
    std::int32_t state = vertex_ordinary;
    std::uint8_t colour = 0;  // thickness colour index 1-255 (0 none), or a compounded intensity
};

struct surface_triangle {
    std::int32_t index0 = 0, index1 = 0, index2 = 0;  // anticlockwise seen from outside
    std::int32_t state = 0;
};

struct surface_mesh {
    std::vector<surface_vertex> vertices;
    std::vector<surface_triangle> triangles;
    std::int32_t orientation = -1;
    bool no_thickness = false;
    // One value per vertex each, or empty.
    std::vector<double> thickness, display_value, thickness_err, density, surface_offset, blur, blur_err, endo,
        endo_err, joint, joint_err, trabecular, soft_tissue, trabecular_err;
};
