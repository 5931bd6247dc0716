#pragma once
// The fixed topology of the body-centred cubic lattice the contour interpolation walks: the 14
// directions from a node, which of them neighbour each other, the rings of neighbours around
// each edge and the cells cut into triangles.
#include <array>
#include <cstdint>

inline constexpr int lattice_direction_count = 14;
inline constexpr std::uint16_t all_lattice_directions = 0x3fff;
// Directions 0-2 and 7-9 stay in the node's layer.
inline constexpr std::uint16_t same_layer_directions = 0x387;

// Row and column offset of each direction, and its layer: -1 the layer before, 0 the same, +1 the next.
struct lattice_offset {
    int row;
    int column;
    int layer;
};
extern const std::array<lattice_offset, lattice_direction_count> lattice_offsets;

// Bit d2 of entry d1 is set when the neighbours in directions d1 and d2 are lattice neighbours.
extern const std::array<std::uint16_t, lattice_direction_count> lattice_adjacency;

// The 36 adjacent pairs d1 < d2 in order, each with the two directions adjacent to both.
struct lattice_face {
    std::uint8_t d1, d2, d3, d4;
};
extern const std::array<lattice_face, 36> lattice_faces;

// Around edge k: its adjacent directions as pairs of opposite members; axial edges have two pairs.
struct ring_pair {
    std::int8_t g, f;
};
struct edge_ring {
    int count;
    std::array<ring_pair, 3> pairs;
};
extern const std::array<edge_ring, lattice_direction_count> edge_rings;

inline bool is_axial_direction(int k)
{
    return edge_rings[static_cast<std::size_t>(k)].count == 2;
}

// One of the six tetrahedra around the diagonal edge from A = (i-1, j) to D = (i-2, j), during
// the pass of layer a. Corners are row/column offsets from (i, j); `earlier` marks a node of
// layer a-2. Edges AB, BC, AC, AD, BD, CD are given as (corner, slot) with corners 0 A, 1 B, 2 C.
struct tetrahedron_corner {
    int row, column;
    bool earlier;
};
struct edge_slot {
    std::uint8_t corner, slot;
};
struct lattice_tetrahedron {
    bool needs_right, needs_left, needs_row_above_two, needs_row_below;  // j < width-1, j > 0, i > 2, i < height
    tetrahedron_corner b, c;
    std::array<edge_slot, 6> edges;
    std::uint8_t reverse_corners;  // bit 0 A, bit 1 B, bit 2 C: whose sides decide the winding
};
extern const std::array<lattice_tetrahedron, 6> lattice_tetrahedra;
