// The lattice's constant tables against the geometry of the body-centred cubic lattice: two
// directions neighbour each other exactly when the difference of their offsets is a direction;
// faces, rings and tetrahedra follow from that.
#include "surfaces/lattice_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>

namespace {

struct offset3 {
    int row, column, layer;
    // Needed by the table search in direction_between and by the direct comparison of reversed
    // offsets.
    bool operator==(const offset3&) const = default;
};

offset3 offset_of(int k)
{
    const lattice_offset& o = lattice_offsets[static_cast<std::size_t>(k)];
    return {o.row, o.column, o.layer};
}

// Finds the direction by searching the offset table. A zero difference, or one that reaches past
// the neighbours, matches no entry and gives nullopt.
std::optional<int> direction_between(const offset3& from, const offset3& to)
{
    const offset3 d{to.row - from.row, to.column - from.column, to.layer - from.layer};
    for (int k = 0; k < lattice_direction_count; ++k)
        if (offset_of(k) == d)
            return k;
    return std::nullopt;
}

// Each entry of the adjacency table is a bit mask in which bit b says that direction b neighbours
// direction a.
bool adjacent(int a, int b)
{
    return (lattice_adjacency[static_cast<std::size_t>(a)] >> b) & 1u;
}

TEST(lattice_tables, directions_come_in_reverse_pairs_and_the_same_layer_mask_matches)
{
    // Direction k + 7 is the reverse of k, so seven directions are enough to name every edge once,
    // from one of its two ends.
    for (int k = 0; k < 7; ++k) {
        const offset3 o = offset_of(k), r = offset_of(k + 7);
        EXPECT_EQ(r, (offset3{-o.row, -o.column, -o.layer})) << k;
        EXPECT_EQ((same_layer_directions >> k) & 1u, o.layer == 0 ? 1u : 0u) << k;
        // Neighbours in other layers have the other checkerboard parity; in the same layer the same.
        EXPECT_EQ((o.row + o.column) % 2 != 0, o.layer != 0) << k;
    }
}

TEST(lattice_tables, adjacency_is_the_lattice_neighbourhood_of_the_neighbours)
{
    int pairs = 0;
    for (int a = 0; a < lattice_direction_count; ++a)
        for (int b = 0; b < lattice_direction_count; ++b) {
            // The full square is compared, so symmetry is covered as well. For a == b the offsets
            // differ by zero, which is no direction, so a direction must not neighbour itself.
            EXPECT_EQ(adjacent(a, b), direction_between(offset_of(a), offset_of(b)).has_value()) << a << " " << b;
            pairs += a < b && adjacent(a, b);
        }
    // Six axial directions with 4 neighbours and eight others with 6 give 24 + 48 = 72 ends, hence
    // 36 pairs.
    EXPECT_EQ(pairs, 36);
    for (int k = 0; k < lattice_direction_count; ++k)
        EXPECT_EQ(std::popcount(lattice_adjacency[static_cast<std::size_t>(k)]), is_axial_direction(k) ? 4 : 6) << k;
}

TEST(lattice_tables, faces_list_each_adjacent_pair_once_in_order_with_their_two_common_neighbours)
{
    // Walks the face table in step with the pairs a < b, so the table must be sorted by d1, then
    // d2.
    std::size_t next = 0;
    for (int a = 0; a < lattice_direction_count; ++a)
        for (int b = a + 1; b < lattice_direction_count; ++b) {
            if (!adjacent(a, b))
                continue;
            // Stops the test before the index can run past the table if adjacency yields more
            // pairs than there are faces.
            ASSERT_LT(next, lattice_faces.size());
            const lattice_face& f = lattice_faces[next++];
            EXPECT_EQ(f.d1, a);
            EXPECT_EQ(f.d2, b);
            const auto common = lattice_adjacency[static_cast<std::size_t>(a)] & lattice_adjacency[static_cast<std::size_t>(b)];
            // Equality of the whole masks proves that the pair shares these two neighbours and no
            // others.
            EXPECT_EQ(common, (1u << f.d3) | (1u << f.d4)) << a << " " << b;
            EXPECT_LT(f.d3, f.d4);
        }
    // Catches surplus entries at the end of the table, which the loop would never visit.
    EXPECT_EQ(next, lattice_faces.size());
}

TEST(lattice_tables, ring_pairs_are_opposite_neighbours_round_each_edge)
{
    for (int k = 0; k < lattice_direction_count; ++k) {
        const edge_ring& ring = edge_rings[static_cast<std::size_t>(k)];
        // Collects the members of all pairs; the ring must take in exactly the neighbours of k, 4
        // for an axial direction and 6 for the others.
        std::uint16_t covered = 0;
        for (int p = 0; p < ring.count; ++p) {
            const int g = ring.pairs[static_cast<std::size_t>(p)].g, f = ring.pairs[static_cast<std::size_t>(p)].f;
            EXPECT_TRUE(adjacent(k, g) && adjacent(k, f)) << k;
            EXPECT_FALSE(adjacent(g, f)) << "opposite members round " << k;
            covered = static_cast<std::uint16_t>(covered | (1u << g) | (1u << f));
        }
        EXPECT_EQ(covered, lattice_adjacency[static_cast<std::size_t>(k)]) << k;
    }
}

TEST(lattice_tables, each_tetrahedron_edge_leads_from_its_slot_node_to_the_other_corner)
{
    // Corners relative to (i, j): A in layer a-1, D in layer a-2.
    for (std::size_t n = 0; n < lattice_tetrahedra.size(); ++n) {
        const lattice_tetrahedron& t = lattice_tetrahedra[n];
        // Layer 1 stands for a-1 and layer 0 for a-2, so a corner marked earlier gets 0. Only
        // differences between corners are used, so the origin does not matter.
        const offset3 corners[4] = {{-1, 0, 1},
                                    {t.b.row, t.b.column, t.b.earlier ? 0 : 1},
                                    {t.c.row, t.c.column, t.c.earlier ? 0 : 1},
                                    {-2, 0, 0}};
        const int ends[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};  // AB BC AC AD BD CD
        for (int e = 0; e < 6; ++e) {
            const edge_slot& slot = t.edges[static_cast<std::size_t>(e)];
            // A node stores only the first seven directions; an edge in one of the other seven is
            // kept at its far end as slot - 7.
            ASSERT_LT(slot.slot, 7);
            // The slot names the corner that owns the edge, which may be either end. From A to D
            // the difference is (-1, 0, -1), from D to A its reverse, and just one of the two has
            // a direction below 7.
            const int from = slot.corner;
            ASSERT_TRUE(from == ends[e][0] || from == ends[e][1]) << n << " " << e;
            const int to = from == ends[e][0] ? ends[e][1] : ends[e][0];
            EXPECT_EQ(direction_between(corners[from], corners[to]), std::optional<int>(slot.slot)) << n << " " << e;
        }
        // The winding follows the sides of the corners in layer a-1 only.
        for (int c = 0; c < 3; ++c)
            if ((t.reverse_corners >> c) & 1u) {
                // The loop covers A, B and C; D is always in the earlier layer, so it has no bit
                // to check here.
                EXPECT_EQ(corners[c].layer, 1) << n;
            }
    }
}

} // namespace
