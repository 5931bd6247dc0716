// Vertices at lattice nodes: one clustered vertex for one group of crossing edges, one per edge
// when all cross or the node lies on the planes' crossing, the crossing at the neighbour for
// equal values, cap vertices and rim pairs, the cap normal's side in column 0; and the value
// between two planes kept storable.
#include "surfaces/lattice_sweep.h"
#include "surfaces/lattice_tables.h"

#include "segmentation/contour_object.h"
#include "surfaces/distance_field.h"
#include "surfaces/surface_plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A lattice over one plane, every node placed as in a layer between two others: nodes of
// the centre node's parity at z = 0, the others at z = +1 now and at z = -1 before.
constexpr int ci = 8, cj = 8;  // the node under test

struct node_lattice {
    node_lattice()
    {
        contours.grid_width = contours.grid_height = 20;
        surface_plane plane;
        plane.contours = &contours;
        plane.transform = mtx_identity();
        planes.push_back(plane);
        EXPECT_TRUE(sweep.start(planes, 0));
        for (int i = 0; i < sweep.height(); ++i)
            for (int j = 0; j < sweep.width(); ++j) {
                lattice_node& n = sweep.node(i, j);
                const bool same = (i + j) % 2 == (ci + cj) % 2;
                n.position = {double(j), i / std::sqrt(2.0), same ? 0.0 : 1.0};
                n.previous_position = {double(j), i / std::sqrt(2.0), same ? 0.0 : -1.0};
                n.value = n.previous_value = -100;
                n.side = n.previous_side = 1;
            }
        centre().value = 60;
    }
    lattice_node& centre() { return sweep.node(ci, cj); }
    lattice_node& toward(int k)
    {
        return sweep.node(ci + lattice_offsets[static_cast<std::size_t>(k)].row,
                          cj + lattice_offsets[static_cast<std::size_t>(k)].column);
    }
    std::int32_t slot(int k)
    {
        return k < 7 ? centre().edge_vertex[static_cast<std::size_t>(k)] : toward(k).edge_vertex[static_cast<std::size_t>(k - 7)];
    }
    // The centre node inside, the given directions' neighbours outside and owned by it.
    void cross_toward(std::uint16_t directions)
    {
        for (int k = 0; k < lattice_direction_count; ++k) {
            const bool crossing = (directions >> k) & 1u;
            lattice_node& n = toward(k);
            (k >= 3 && k <= 6 ? n.previous_value : n.value) = static_cast<std::int16_t>(crossing ? -100 : 100);
        }
        centre().flags = directions;
    }

    frame_contours contours;
    std::vector<surface_plane> planes;
    lattice_sweep sweep{{1, 0.01, 0.01}, 0};
};

TEST(lattice_vertices, one_group_of_crossings_gets_one_vertex_in_every_slot)
{
    node_lattice f;
    f.cross_toward((1u << 0) | (1u << 1) | (1u << 4) | (1u << 13));  // a connected patch
    f.sweep.place_vertices(ci, cj, inner_layer, {0, 0, 1});
    ASSERT_EQ(f.sweep.point_count(), 1);
    for (int k : {0, 1, 4, 13})
        EXPECT_EQ(f.slot(k), 0) << k;
    EXPECT_EQ(f.sweep.point(0).state, vertex_ordinary);
}

TEST(lattice_vertices, all_fourteen_crossings_or_a_node_on_the_crossing_line_get_a_vertex_per_edge)
{
    const struct {
        std::uint16_t directions;
        int side;
        int vertices;
    } cases[] = {{all_lattice_directions, 1, 14}, {(1u << 0) | (1u << 1) | (1u << 4), 0, 3}};
    for (const auto& c : cases) {
        node_lattice fresh;
        fresh.cross_toward(c.directions);
        fresh.centre().side = static_cast<std::int8_t>(c.side);
        fresh.sweep.place_vertices(ci, cj, inner_layer, {0, 0, 1});
        EXPECT_EQ(fresh.sweep.point_count(), c.vertices) << c.side;
        int k_seen = 0;
        for (int k = 0; k < lattice_direction_count; ++k)
            if ((c.directions >> k) & 1u) {
                EXPECT_EQ(fresh.slot(k), k_seen++) << k;
            }
    }
}

TEST(lattice_vertices, a_crossing_between_equal_values_sits_at_the_neighbour)
{
    node_lattice f;
    f.cross_toward(1u << 1);
    f.toward(1).value = 60;  // marked as crossing, yet equal
    f.centre().side = 0;     // no clustering: the edge's own crossing point
    f.sweep.place_vertices(ci, cj, inner_layer, {0, 0, 1});
    ASSERT_EQ(f.sweep.point_count(), 1);
    EXPECT_DOUBLE_EQ(f.sweep.point(0).x, f.toward(1).position.x);
    EXPECT_DOUBLE_EQ(f.sweep.point(0).y, f.toward(1).position.y);
}

TEST(lattice_vertices, on_a_cap_an_inside_node_gets_its_own_vertex_and_rim_vertices_come_in_pairs)
{
    node_lattice f;
    f.centre().flags = 0;
    f.sweep.place_vertices(ci, cj, last_plane_layer, {0, 0, 1});
    ASSERT_EQ(f.sweep.point_count(), 1);
    EXPECT_EQ(f.sweep.point(0).state, vertex_cap);
    EXPECT_EQ(f.centre().node_vertex, 0);
    EXPECT_DOUBLE_EQ(f.sweep.point(0).nz, 1.0) << "beyond the last plane, whose side is +1";

    node_lattice rim;
    rim.cross_toward(1u << 1);  // a same-layer edge
    rim.centre().side = 0;
    rim.sweep.place_vertices(ci, cj, last_plane_layer, {0, 0, 1});
    ASSERT_EQ(rim.sweep.point_count(), 3);
    EXPECT_EQ(rim.sweep.point(0).state, vertex_rim);
    EXPECT_EQ(rim.sweep.point(1).state, vertex_cap);
    EXPECT_EQ(rim.sweep.point(1).x, rim.sweep.point(0).x);
    EXPECT_EQ(rim.sweep.point(1).y, rim.sweep.point(0).y);
    EXPECT_DOUBLE_EQ(rim.sweep.point(1).nz, -1.0) << "a node on the crossing line turns the cap normal";
    EXPECT_EQ(rim.sweep.point(2).state, vertex_cap);
    EXPECT_EQ(rim.centre().node_vertex, 2);
}

TEST(lattice_vertices, the_first_planes_cap_normal_in_column_0_follows_the_next_node_of_its_row)
{
    for (int side : {-1, 1}) {
        node_lattice fresh;
        const int i = 6;
        fresh.sweep.node(i, 0).value = 50;
        fresh.sweep.node(i, 0).flags = 0;
        fresh.sweep.node(i, 1).side = static_cast<std::int8_t>(side);
        fresh.sweep.place_vertices(i, 0, first_plane_layer, {0, 0, 1});
        ASSERT_EQ(fresh.sweep.point_count(), 1);
        EXPECT_DOUBLE_EQ(fresh.sweep.point(0).nz, side < 0 ? 1.0 : -1.0) << side;
    }
}

TEST(two_plane_value, lies_on_the_line_between_the_planes_and_stays_storable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double l, m, vp, vq;
        std::int32_t expected;
    } cases[] = {
        {1, -1, 100, 300, 200},           // half-way
        {0, -2, 100, 300, 300},           // on the current plane
        {3, 1, 100, 300, 0},              // beyond the previous plane the line goes on
        {2, 2, 100, 300, 200},            // both planes at one parameter: the mean
        {1, 1 - 1e-9, 30000, -30000, 32000},  // nearly along the planes: far beyond
        {1 - 1e-9, 1, 30000, -30000, -32000},
        {nan, 1, 100, 100, -32000},       // not formed: outside
    };
    for (const auto& c : cases)
        EXPECT_EQ(two_plane_value(c.l, c.m, c.vp, c.vq), c.expected) << c.l << " " << c.m;
}

} // namespace
