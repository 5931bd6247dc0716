// The triangles of the lattice cells that have just become complete: the six tetrahedra round
// a diagonal edge between two layers, and the two in-layer triangles of a flat cap.
#include "surfaces/lattice_sweep.h"
#include "surfaces/lattice_tables.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The order matches the edge list of lattice_tetrahedron, since layer_triangles fills the array by
// position and the cases below index it by these names.
enum : int { edge_ab, edge_bc, edge_ac, edge_ad, edge_bd, edge_cd };

} // namespace

// Exchanging the first and last corner reverses the winding. Triangles with a repeated corner are
// dropped before they reach the list, so triangle_count() does not include them.
void lattice_sweep::add_triangle(std::array<std::int32_t, 3> t, std::int32_t state, bool reverse)
{
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
        return;  // collapsed onto one clustered vertex
    if (reverse)
        std::swap(t[0], t[2]);
    if (!triangles_.push_back({t[0], t[1], t[2], state})) {
        // A lost triangle would leave a hole and a wrong volume: stop as for a point block.
        wxLogError("Surface interp: Not enough room for triangle list.");
        std::exit(1);
    }
}

// Cuts one tetrahedron along the zero surface. Bits 0 to 3 of `inside` stand for corners A to D,
// so values 5, -3, -8, -1 give 0b0001 and one triangle across AB, AD and AC. Complementary cases
// list the same edges in opposite order, which keeps the winding tied to the inside.
void lattice_sweep::tetrahedron_triangles(int a, int b, int c, int d, const std::array<std::int32_t, 6>& e, bool reverse)
{
    const int inside = (a >= 0) | (b >= 0) << 1 | (c >= 0) << 2 | (d >= 0) << 3;
    const std::int32_t state = reverse ? 0 : 1;
    const auto one = [&](int p, int q, int r) { add_triangle({e[p], e[q], e[r]}, state, reverse); };
    const auto two = [&](std::array<int, 3> first, std::array<int, 3> second) {
        add_triangle({e[first[0]], e[first[1]], e[first[2]]}, state, reverse);
        // The second triangle is listed so that it runs along the shared diagonal in the same
        // sense as the first; flipping it makes the two wind alike. `state` still follows the
        // caller's `reverse` for both.
        add_triangle({e[second[0]], e[second[1]], e[second[2]]}, state, !reverse);
    };
    // In 32 bits: sums of 16-bit values near +-32000 would wrap and pick the wrong diagonal.
    const auto pair = [](int p, int q) { return std::abs(p + q); };
    switch (inside) {
    case 0b1000: one(edge_ad, edge_bd, edge_cd); break;
    case 0b0100: one(edge_bc, edge_ac, edge_cd); break;
    case 0b0010: one(edge_ab, edge_bc, edge_bd); break;
    case 0b0001: one(edge_ab, edge_ad, edge_ac); break;
    case 0b1110: one(edge_ac, edge_ad, edge_ab); break;
    case 0b1101: one(edge_bd, edge_bc, edge_ab); break;
    case 0b1011: one(edge_cd, edge_ac, edge_bc); break;
    case 0b0111: one(edge_cd, edge_bd, edge_ad); break;
    case 0b1100:
        // With a = -10, b = -50, c = 40 and d = 100 the left side is min(10, 90) = 10 and the
        // right min(30, 50) = 30, so the cut runs from BC to AD. Either diagonal lies within the
        // tetrahedron, so the choice cannot open a gap to a neighbouring cell.
        if (std::min(pair(b, c), pair(a, d)) < std::min(pair(a, c), pair(b, d)))
            two({edge_bc, edge_ac, edge_ad}, {edge_bc, edge_bd, edge_ad});
        else
            two({edge_ac, edge_ad, edge_bd}, {edge_ac, edge_bc, edge_bd});
        break;
    case 0b0011:
        if (std::min(pair(a, c), pair(b, d)) <= std::min(pair(a, d), pair(b, c)))
            two({edge_bc, edge_bd, edge_ac}, {edge_ad, edge_bd, edge_ac});
        else
            two({edge_bc, edge_ad, edge_ac}, {edge_bc, edge_ad, edge_bd});
        break;
    case 0b1010:
        if (std::min(pair(b, c), pair(a, d)) < std::min(pair(c, d), pair(a, b)))
            two({edge_ab, edge_bc, edge_ad}, {edge_cd, edge_bc, edge_ad});
        else
            two({edge_ab, edge_bc, edge_cd}, {edge_ab, edge_ad, edge_cd});
        break;
    case 0b0101:
        if (std::min(pair(a, b), pair(c, d)) < std::min(pair(a, d), pair(b, c)))
            two({edge_ab, edge_cd, edge_bc}, {edge_ab, edge_cd, edge_ad});
        else
            two({edge_ab, edge_ad, edge_bc}, {edge_cd, edge_ad, edge_bc});
        break;
    case 0b0110:
        if (std::min(pair(a, b), pair(c, d)) < std::min(pair(a, c), pair(b, d)))
            two({edge_ab, edge_ac, edge_cd}, {edge_ab, edge_bd, edge_cd});
        else
            two({edge_ab, edge_ac, edge_bd}, {edge_cd, edge_ac, edge_bd});
        break;
    case 0b1001:
        if (std::min(pair(a, b), pair(c, d)) < std::min(pair(a, c), pair(b, d)))
            two({edge_cd, edge_ac, edge_ab}, {edge_cd, edge_bd, edge_ab});
        else
            two({edge_ab, edge_bd, edge_ac}, {edge_cd, edge_bd, edge_ac});
        break;
    default: break;  // all inside or all outside
    }
}

// Covers the inside part of one flat lattice triangle: all of it, a corner cut off by two
// crossings, or a four-sided rest split in two.
void lattice_sweep::lattice_triangle_triangles(int a, int b, int c, const std::array<std::int32_t, 3>& nodes,
                                               const std::array<std::int32_t, 3>& edges, bool reverse)
{
    const std::int32_t A = nodes[0], B = nodes[1], C = nodes[2];
    const std::int32_t AB = edges[0], BC = edges[1], AC = edges[2];
    const auto two = [&](std::array<std::int32_t, 3> first, std::array<std::int32_t, 3> second) {
        add_triangle(first, triangle_cap, reverse);
        add_triangle(second, triangle_cap, !reverse);
    };
    switch ((a >= 0) | (b >= 0) << 1 | (c >= 0) << 2) {
    case 0b111: add_triangle({A, B, C}, triangle_cap, reverse); break;
    case 0b001: add_triangle({A, AB, AC}, triangle_cap, reverse); break;
    case 0b010: add_triangle({B, BC, AB}, triangle_cap, reverse); break;
    case 0b100: add_triangle({C, AC, BC}, triangle_cap, reverse); break;
    // The split starts at the inside corner with the larger value: a = -5, b = 30, c = 10 cuts
    // from B to AC.
    case 0b110: c < b ? two({C, AC, B}, {AB, AC, B}) : two({B, C, AB}, {AC, C, AB}); break;
    case 0b101: c < a ? two({C, A, BC}, {AB, A, BC}) : two({A, AB, C}, {BC, AB, C}); break;
    case 0b011: a < b ? two({A, B, AC}, {BC, B, AC}) : two({B, BC, A}, {AC, BC, A}); break;
    default: break;
    }
}

// Handles the cells around the edge from A, in the layer just completed, to D, in the layer before
// that. D was already overwritten or moved aside in this pass, so its older value is in
// previous_value.
void lattice_sweep::layer_triangles(int j, int i)
{
    if (i < 2)
        return;
    lattice_node& A = node(i - 1, j);
    if (A.value == outside_node_value)
        return;
    lattice_node& D = node(i - 2, j);
    for (const lattice_tetrahedron& t : lattice_tetrahedra) {
        if ((t.needs_right && j >= width_ - 1) || (t.needs_left && j <= 0) || (t.needs_row_above_two && i <= 2) ||
            (t.needs_row_below && i >= height_))
            continue;
        lattice_node& B = node(i + t.b.row, j + t.b.column);
        lattice_node& C = node(i + t.c.row, j + t.c.column);
        const std::array<lattice_node*, 3> corner = {&A, &B, &C};
        std::array<std::int32_t, 6> edges{};
        // Slots of uncrossed edges may hold a meaningless index; the sign cases use only edges
        // whose ends differ in sign.
        for (std::size_t e = 0; e < 6; ++e)
            edges[e] = corner[t.edges[e].corner]->edge_vertex[t.edges[e].slot];
        int sides = 0;
        for (std::size_t k = 0; k < 3; ++k)
            if (t.reverse_corners & (1u << k))
                sides += corner[k]->side;
        // The sides of the corners named in the table are summed, and only a negative sum reverses
        // the winding; a sum of zero keeps it.
        tetrahedron_triangles(A.value, t.b.earlier ? B.previous_value : B.value,
                              t.c.earlier ? C.previous_value : C.value, D.previous_value, edges, sides < 0);
    }
}

// Fills the two triangles on either side of the in-layer edge from (i - 1, j) to (i - 3, j), which
// is why three rows must exist above row i.
void lattice_sweep::cap_triangles(int j, int i, int mode)
{
    if (i < 3)
        return;
    lattice_node& A = node(i - 1, j);
    // On the first plane A's own side is the fixed -1 of a plane without a partner. Node (i - 2,
    // j) belongs to the layer being evaluated and knows which way the next plane lies. The
    // opposite tests turn the two caps to face away from each other.
    const bool reverse = mode == first_plane_layer ? node(i - 2, j).side > 0 : A.side < 0;
    if (j < width_ - 1) {
        lattice_node& B = node(i - 3, j);
        lattice_node& C = node(i - 2, j + 1);
        // The + 1 takes the point stored right after the edge's surface vertex, so the cap does
        // not share its rim points with the surface. place_vertices has to keep the two next to
        // each other.
        lattice_triangle_triangles(A.value, B.value, C.value, {A.node_vertex, B.node_vertex, C.node_vertex},
                                   {A.edge_vertex[1] + 1, C.edge_vertex[2] + 1, A.edge_vertex[0] + 1}, reverse);
    }
    if (j > 0) {
        lattice_node& B = node(i - 2, j - 1);
        lattice_node& C = node(i - 3, j);
        lattice_triangle_triangles(A.value, B.value, C.value, {A.node_vertex, B.node_vertex, C.node_vertex},
                                   {A.edge_vertex[2] + 1, B.edge_vertex[0] + 1, A.edge_vertex[1] + 1}, reverse);
    }
}
