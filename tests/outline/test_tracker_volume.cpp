// The tracker's measuring volume as line work and extent points, and the size of markers.
#include "outline/tracker_volume.h"
#include "positions/pos_stat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The three optional values go into the first three parameters, which the dome row uses as its
// centre.
sensor_volume_t volume(int kind, double size, double shape, double x = 0, double y = 0, double z = 0)
{
    sensor_volume_t v;
    v.kind = kind;
    v.size = size;
    v.shape = shape;
    v.parameters[0] = x;
    v.parameters[1] = y;
    v.parameters[2] = z;
    return v;
}

// Searches with a tolerance of 1e-9 on each coordinate, because the points come from sines and
// cosines.
bool holds(const std::vector<point3>& points, const point3& p)
{
    return std::any_of(points.begin(), points.end(), [&](const point3& q) {
        return std::fabs(q.x - p.x) < 1e-9 && std::fabs(q.y - p.y) < 1e-9 && std::fabs(q.z - p.z) < 1e-9;
    });
}

std::size_t loops(const volume_outline& outline)
{
    return std::count_if(outline.lines.begin(), outline.lines.end(), [](const volume_line& l) { return l.loop; });
}

TEST(arc_points, run_in_whole_degrees_and_end_exactly_at_the_angle)
{
    // The steps 0 to 178 are 179 points and the end angle is the last one. The step at 179 is left
    // out.
    const auto half = arc_points({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 180);
    ASSERT_EQ(half.size(), 180u);  // 0 .. 178, then 180
    EXPECT_NEAR(half[1].y, 2 * std::sin(M_PI / 180), 1e-12);
    EXPECT_NEAR(half.back().x, -2, 1e-12);
    // The arc is shorter than one step, so even the start point is missing. Here the second axis
    // is z and the centre is not the origin.
    const auto short_arc = arc_points({1, 1, 1}, {1, 0, 0}, {0, 0, 1}, 1, 0.5);
    ASSERT_EQ(short_arc.size(), 1u) << "only the end";
    EXPECT_NEAR(short_arc[0].x, 1 + std::cos(0.5 * M_PI / 180), 1e-12);
}

TEST(tracker_volume_outline, shapes_by_tracker_kind)
{
    // Lines are written as sums of their parts and extent points as corners or arc points. The 240
    // pyramid has 3 rectangles, 4 edges and 4 dashes, and its 3 * 4 corners form the extent; at
    // -300 there are 4 rectangles and so 16 corners. A hemisphere is one full circle of 360 points
    // and two half circles of 180. The dome of radius 5 about (1, 2, -20) reaches up to z = -15
    // and down to a second circle at z = -25.
    const struct {
        const char* name;
        sensor_volume_t volume;
        std::size_t lines, loops, stippled;
        std::vector<point3> extent_holds;
        std::size_t extent_points;
    } cases[] = {
        {"none", volume(0, 50, 0), 0, 0, 0, {}, 0},
        {"Fastrak hemisphere", volume(1, 50, 0), 3, 0, 0, {{0, 50, 0}, {0, 0, -50}, {50, 0, 0}, {0, -50, 0}}, 360 + 180 + 180},
        {"Liberty", volume(4, 30, 0), 3, 0, 0, {{30, 0, 0}}, 720},
        {"Polaris 240", volume(3, 0, 240), 3 + 4 + 4, 3, 4, {{64, 78, -240}, {-17.34, -27.07, -100}}, 12},
        {"Polaris -240", volume(3, 0, -240), 3 + 4, 3, 0, {{65.65, -78.3, -240}, {22.47, 24.06, -100}}, 12},
        {"Polaris -300: four rectangles", volume(3, 0, -300), 4 + 4, 4, 0, {{73.5, 84.71, -266.39}}, 16},
        {"Polaris compact", volume(3, 0, 10), 2 + 4 + 2, 2, 0,
         {{19.615, -24.535, -55.7}, {0, -46.911, -101.966}, {-44.377, 0, -126.015}}, 12},
        {"Polaris compact, negative", volume(3, 0, -10), 8, 2, 0, {{27.296, 38.06, -77.51}}, 12},
        {"Polaris dome of radius 5", volume(3, 0, 5, 1, 2, -20), 4 + 4, 0, 0, {{6, 2, -25}, {1, 7, -20}, {1, 2, -15}},
         360 * 2 + 180 * 2},
    };
    for (const auto& c : cases) {
        const volume_outline outline = tracker_volume_outline(c.volume);
        EXPECT_EQ(outline.lines.size(), c.lines) << c.name;
        EXPECT_EQ(loops(outline), c.loops) << c.name;
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(outline.lines.begin(), outline.lines.end(),
                                                          [](const volume_line& l) { return l.stippled; })),
                  c.stippled)
            << c.name;
        EXPECT_EQ(outline.extent_points.size(), c.extent_points) << c.name;
        // A few known points are looked up, since the counts alone would not notice a wrong sign
        // or scale.
        for (const point3& p : c.extent_holds)
            EXPECT_TRUE(holds(outline.extent_points, p)) << c.name << ": " << p.x << ", " << p.y << ", " << p.z;
    }
}

TEST(tracker_volume_outline, the_240_pyramid_dashes_from_its_nearest_corners_to_the_camera)
{
    const volume_outline outline = polaris_pyramid(240);
    // The dashes come last in the list, so this test depends on the order in which the lines are
    // appended.
    const volume_line& dash = outline.lines.back();
    ASSERT_TRUE(dash.stippled);
    // The dash starts on the rectangle at z = -100 and ends at -48, short of the origin.
    EXPECT_NEAR(dash.points[0].z, -100, 1e-12);
    EXPECT_NEAR(dash.points[1].z, -48, 1e-12);
    // The dome's joining lines are drawn but not added to the extent.
    const volume_outline dome = polaris_dome(5, 0, 0, 0);
    // This is the middle of a joining line, which runs from the circle at z = 0 to the one at z =
    // -5.
    EXPECT_FALSE(holds(dome.extent_points, {5, 0, -2.5}));
    EXPECT_TRUE(holds(dome.lines.back().points, {0, -5, -5}));
}

TEST(marker_unit, follows_the_font_height_and_shrinks_as_the_zoom_grows)
{
    // At zoom 1 and a pixel size of 0.01 the unit is a factor per font times 0.01: font 3 has 2.4
    // and font 4 has 1. Zoom divides it, so zoom 2 halves 0.01 to 0.005. The unknown font 99 gets
    // the factor 1.
    const struct {
        long font;
        double zoom;
        double unit;
    } cases[] = {{4, 1, 0.01}, {4, 2, 0.005}, {3, 1, 0.024}, {0, 1, 0.015}, {1, 1, 0.013}, {2, 1, 0.010}, {5, 1, 0.012},
                 {6, 1, 0.018}, {99, 1, 0.010}};
    for (const auto& c : cases)
        EXPECT_NEAR(marker_unit(c.font, 0.01, c.zoom), c.unit, 1e-15) << c.font << " at " << c.zoom;
    // The ratio of two fonts does not depend on the pixel size or the zoom.
    EXPECT_NEAR(marker_unit(3, 0.01, 1) / marker_unit(4, 0.01, 1), 2.4, 1e-12);
}

} // namespace
