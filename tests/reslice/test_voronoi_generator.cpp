// The Voronoi generator against the definition: every point of every edge is equally far
// from its two nearest sites, and no site is nearer.
#include "reslice/voronoi_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Runs the generator on random, regular and very small site sets and checks its edges by geometry,
// not against stored output. Sites are kept as two parallel float arrays because generate takes
// separate x and y pointers with a count. check_edges samples each edge and asks two_nearest for
// the closest sites there; the number of distinct edges it returns lets a test also bound or fix
// how many there are. The generate calls pass the box as two pairs of limits, then a minimum
// distance that is 0 except where close pairs are tested.
struct sites {
    std::vector<float> x, y;
    void add(float px, float py)
    {
        x.push_back(px);
        y.push_back(py);
    }
    int size() const { return static_cast<int>(x.size()); }
};

// The two smallest distances from (px, py) to the sites.
std::pair<double, double> two_nearest(const sites& s, double px, double py)
{
    std::vector<double> d;
    for (int i = 0; i < s.size(); ++i)
        d.push_back(std::hypot(px - s.x[i], py - s.y[i]));
    // Needs two sites or more, as d.begin() + 2 must lie within the vector. The order of the
    // remaining distances does not matter.
    std::partial_sort(d.begin(), d.begin() + 2, d.end());
    return {d[0], d[1]};
}

// Checks points along every edge; returns the number of distinct edges.
int check_edges(const sites& s, const voronoi_generator& g, float box_min, float box_max, double tolerance)
{
    // An edge listed twice with the same ends counts once. Listed again with its ends swapped it
    // would count twice, as the ends are stored in the order given.
    std::set<std::tuple<float, float, float, float>> distinct;
    for (const voronoi_edge& e : g.edges()) {
        distinct.insert({e.x1, e.y1, e.x2, e.y2});
        // The ends are sampled too: at a vertex three or more sites tie, which still leaves the
        // two smallest distances equal.
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const double px = e.x1 + t * (e.x2 - e.x1);
            const double py = e.y1 + t * (e.y2 - e.y1);
            EXPECT_GE(px, box_min - 1e-3);
            EXPECT_LE(px, box_max + 1e-3);
            EXPECT_GE(py, box_min - 1e-3);
            EXPECT_LE(py, box_max + 1e-3);
            // first is the smallest distance of all, so a site nearer than the edge's own pair
            // would show up as a gap between first and second. The tolerance grows with the
            // distance above 1 and is absolute below: 1e-3 at a distance of 40 allows 0.04.
            const auto [first, second] = two_nearest(s, px, py);
            EXPECT_NEAR(first, second, tolerance * std::max(1.0, second))
                << "edge (" << e.x1 << ", " << e.y1 << ") - (" << e.x2 << ", " << e.y2 << ") at " << t;
        }
    }
    return static_cast<int>(distinct.size());
}

TEST(voronoi_generator, random_sets_give_equidistant_edges)
{
    // The fixed seed lets a failure be repeated with the same build.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(5, 95);
    for (int n : {4, 10, 50, 200}) {
        SCOPED_TRACE(n);
        sites s;
        for (int i = 0; i < n; ++i)
            s.add(coordinate(random), coordinate(random));
        voronoi_generator g;
        ASSERT_TRUE(g.generate(s.x.data(), s.y.data(), n, 0, 100, 0, 100, 0));
        const int edges = check_edges(s, g, 0, 100, 1e-3);
        // A planar diagram of n sites has at most 3n - 6 edges and, for sites in general
        // position, at least n - 1.
        EXPECT_GE(edges, n - 1);
        EXPECT_LE(edges, 3 * n - 6);
    }
}

TEST(voronoi_generator, small_and_regular_sets)
{
    struct row {
        const char* name;
        std::vector<std::pair<float, float>> points;
        int edges;
    };
    // In a row or column the bisectors are parallel and never meet, so n sites give n - 1 edges:
    // sites at 10, 30, 50 and 70 give lines at 20, 40 and 60.
    const row rows[] = {
        {"two sites: their bisector", {{30, 50}, {70, 50}}, 1},
        {"two sites one above the other", {{50, 30}, {50, 60}}, 1},
        {"three sites: three edges", {{20, 20}, {80, 30}, {40, 80}}, 3},
        {"a horizontal row: parallel bisectors", {{10, 50}, {30, 50}, {50, 50}, {70, 50}}, 3},
        {"a vertical column", {{50, 10}, {50, 30}, {50, 50}, {50, 70}}, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sites s;
        for (auto [x, y] : r.points)
            s.add(x, y);
        voronoi_generator g;
        ASSERT_TRUE(g.generate(s.x.data(), s.y.data(), s.size(), 0, 100, 0, 100, 0));
        EXPECT_EQ(check_edges(s, g, 0, 100, 1e-4), r.edges);
    }
}

TEST(voronoi_generator, a_row_gives_vertical_bisectors_from_bottom_to_top)
{
    sites s;
    for (float x : {10.f, 30.f, 50.f})
        s.add(x, 50);
    voronoi_generator g;
    ASSERT_TRUE(g.generate(s.x.data(), s.y.data(), s.size(), 0, 100, 0, 100, 0));
    ASSERT_FALSE(g.edges().empty());
    // The bisectors lie at x = 20 and x = 40 and span the whole box. min and max accept an edge
    // running either way.
    for (const voronoi_edge& e : g.edges()) {
        EXPECT_FLOAT_EQ(e.x1, e.x2);
        EXPECT_FLOAT_EQ(std::min(e.y1, e.y2), 0);
        EXPECT_FLOAT_EQ(std::max(e.y1, e.y2), 100);
    }
}

TEST(voronoi_generator, three_sites_meet_at_the_circumcentre)
{
    sites s;
    s.add(20, 20);
    s.add(80, 20);
    s.add(50, 80);
    voronoi_generator g;
    ASSERT_TRUE(g.generate(s.x.data(), s.y.data(), 3, 0, 100, 0, 100, 0));
    // Circumcentre: x = 50, and equally far from (20, 20) and (50, 80): y = 42.5.
    int meeting = 0;
    // Both ends are tested, as an edge may start or finish at the centre. Each bisector stops
    // where the third site becomes as near, so three ends fall on this point.
    for (const voronoi_edge& e : g.edges())
        for (auto [x, y] : {std::pair{e.x1, e.y1}, std::pair{e.x2, e.y2}})
            if (std::hypot(x - 50, y - 42.5) < 1e-3)
                ++meeting;
    EXPECT_GE(meeting, 3);
}

TEST(voronoi_generator, a_swapped_box_is_the_ordered_box)
{
    sites s;
    for (auto [x, y] : {std::pair{20.f, 30.f}, {70.f, 40.f}, {45.f, 75.f}, {60.f, 10.f}})
        s.add(x, y);
    voronoi_generator ordered, swapped;
    ASSERT_TRUE(ordered.generate(s.x.data(), s.y.data(), s.size(), 0, 100, 0, 100, 0));
    ASSERT_TRUE(swapped.generate(s.x.data(), s.y.data(), s.size(), 100, 0, 100, 0, 0));
    ASSERT_EQ(ordered.edges().size(), swapped.edges().size());
    // Compared exactly and index by index: swapping the limits must change neither the order of
    // the edges nor a rounding.
    for (std::size_t i = 0; i < ordered.edges().size(); ++i) {
        EXPECT_EQ(ordered.edges()[i].x1, swapped.edges()[i].x1);
        EXPECT_EQ(ordered.edges()[i].y2, swapped.edges()[i].y2);
    }
}

TEST(voronoi_generator, a_minimum_distance_leaves_out_close_pairs)
{
    sites s;
    for (auto [x, y] : {std::pair{20.f, 50.f}, {40.f, 50.f}, {30.f, 80.f}})
        s.add(x, y);
    voronoi_generator g;
    // The pairs lie 20, 31.6 and 31.6 apart, all under 100, so no edge remains, yet the run
    // reports success.
    ASSERT_TRUE(g.generate(s.x.data(), s.y.data(), s.size(), 0, 100, 0, 100, 100));
    EXPECT_TRUE(g.edges().empty());
    // Only the pair 20 apart is closer than 25: the two others remain.
    ASSERT_TRUE(g.generate(s.x.data(), s.y.data(), s.size(), 0, 100, 0, 100, 25));
    EXPECT_EQ(check_edges(s, g, 0, 100, 1e-4), 2);
}

TEST(voronoi_generator, a_new_run_replaces_the_last_one)
{
    sites s;
    s.add(30, 50);
    s.add(70, 50);
    voronoi_generator g;
    ASSERT_TRUE(g.generate(s.x.data(), s.y.data(), 2, 0, 100, 0, 100, 0));
    const std::size_t first = g.edges().size();
    ASSERT_TRUE(g.generate(s.x.data(), s.y.data(), 2, 0, 100, 0, 100, 0));
    EXPECT_EQ(g.edges().size(), first);
    // A lone site has no neighbour to share an edge with. The run succeeds and must not leave the
    // earlier edge in the list.
    ASSERT_TRUE(g.generate(s.x.data(), s.y.data(), 1, 0, 100, 0, 100, 0));
    EXPECT_TRUE(g.edges().empty());
}

} // namespace
