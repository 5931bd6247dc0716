// The grid manipulators' arithmetic: the drawn lines, in-plane slides by drag and by key, and
// moves along the normal.
#include "outline/grid_moves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expect_near(const point3& a, const point3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}

// 512 x 512 pixels of 0.01 cm facing +z, up along +y: up x n is +x.
grid_plane square_plane()
{
    // The up point lies 5 from the centre, so results that depend on the up vector's length differ
    // from those using its direction alone.
    return {{0, 0, 1}, {1, 2, 3}, {1, 7, 3}, 512, 512, 0.01};
}

TEST(grid_lines, whole_units_from_the_offset_within_the_box)
{
    struct row {
        double offset;
        std::vector<double> lines;
    };
    // Only the offset's fraction matters, so 1.25 and 0.25 give the same lines. Both ends of -4 to
    // 4 count, hence nine lines for whole offsets and eight otherwise.
    const row rows[] = {
        {0.25, {-3.75, -2.75, -1.75, -0.75, 0.25, 1.25, 2.25, 3.25}},
        {-0.25, {-3.25, -2.25, -1.25, -0.25, 0.75, 1.75, 2.75, 3.75}},
        {0, {-4, -3, -2, -1, 0, 1, 2, 3, 4}},
        {4, {-4, -3, -2, -1, 0, 1, 2, 3, 4}},
        {-7.5, {-3.5, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5, 3.5}},
        {1.25, {-3.75, -2.75, -1.75, -0.75, 0.25, 1.25, 2.25, 3.25}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.offset);
        const std::vector<double> lines = grid_lines(r.offset);
        // Stops the test on a length mismatch, before the loop could index past the shorter list.
        ASSERT_EQ(lines.size(), r.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_DOUBLE_EQ(lines[i], r.lines[i]);
    }
}

TEST(in_plane_slide, drags_move_the_centre_by_half_the_plane_per_widget)
{
    struct row {
        const char* name;
        double dx, dy;
        point3 centre;
    };
    // Half the plane is 512 * 0.01 / 2 = 2.56, so a drag of 0.1 moves the centre by 0.256. A
    // positive dy moves it against the up direction.
    const row rows[] = {
        {"10 of 100 pixels right", 0.1, 0, {1.256, 2, 3}},
        {"whole width left", -1, 0, {1 - 2.56, 2, 3}},
        {"half height up, against the up direction", 0, 0.5, {1, 2 - 1.28, 3}},
        {"both", 0.25, -0.25, {1 + 0.64, 2 + 0.64, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::optional<plane_values> out = slide_in_plane(square_plane(), r.dx, r.dy);
        ASSERT_TRUE(out);
        expect_near(out->centre, r.centre);
        expect_near(out->normal, {0, 0, 1});
        expect_near(out->up_point, point3_add(r.centre, {0, 2.56, 0}));  // half the height up
        // The constant is minus the normal's dot product with the centre, which a move within the
        // plane leaves at -3.
        EXPECT_NEAR(out->constant, -3, 1e-12);
    }
    // Unequal sides show which extent each direction uses: 0.5 * 5.12 = 2.56 across and 0.5 * 1.28
    // = 0.64 along up.
    grid_plane wide = square_plane();
    wide.width = 1024;
    wide.height = 256;
    const std::optional<plane_values> out = slide_in_plane(wide, 0.5, 0.5);
    ASSERT_TRUE(out);
    expect_near(out->centre, {1 + 2.56, 2 - 0.64, 3});  // both extents use the x scale
}

TEST(in_plane_slide, key_steps_move_across_and_against_the_unit_up)
{
    // Cursor movement 5 pixels of 0.01 cm: Left, Right, Up, Down.
    struct row {
        const char* name;
        double across, against_up;
        point3 centre;
    };
    // Steps are distances in cm, not fractions of the plane, so 0.05 moves the centre by exactly
    // 0.05.
    const row rows[] = {
        {"Left", -0.05, 0, {0.95, 2, 3}},
        {"Right", 0.05, 0, {1.05, 2, 3}},
        {"Up", 0, 0.05, {1, 1.95, 3}},
        {"Down", 0, -0.05, {1, 2.05, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::optional<plane_values> out = step_in_plane(square_plane(), r.across, r.against_up);
        ASSERT_TRUE(out);
        expect_near(out->centre, r.centre);
        // A step leaves the up point one unit from the centre, where a slide leaves it half the
        // height away.
        expect_near(out->up_point, point3_add(r.centre, {0, 1, 0}));
        EXPECT_NEAR(out->constant, -3, 1e-12);
    }
    // The step as a fraction of the extent, times 16: -0.05 / 5.12 * 16 = -0.15625.
    EXPECT_DOUBLE_EQ(grid_units_for_step(-0.05, 512 * 0.01), -0.15625);
}

TEST(in_plane_slide, an_up_vector_of_no_length_or_along_the_normal_moves_no_plane)
{
    // With the up point on the centre there is no up direction to follow.
    grid_plane flat = square_plane();
    flat.up_point = flat.centre;
    EXPECT_FALSE(slide_in_plane(flat, 0.1, 0.1));
    EXPECT_FALSE(step_in_plane(flat, 0.05, 0));
    grid_plane along = square_plane();
    // Here up is (0, 0, 2), parallel to the normal, so their cross product gives no direction
    // across.
    along.up_point = {1, 2, 5};
    EXPECT_FALSE(slide_in_plane(along, 0.1, 0));
    EXPECT_FALSE(step_in_plane(along, 0, 0.05));
}

TEST(normal_move, a_whole_widget_drag_moves_half_the_width_plus_height)
{
    grid_plane plane = square_plane();
    plane.normal = {0, 0, 2};  // not of unit length
    plane.height = 256;
    // (512 + 256) * 0.01 / 2 = 3.84 along the unit normal; using the normal's length of 2 would
    // double it.
    const std::optional<point3> step = normal_drag_step(plane);
    ASSERT_TRUE(step);
    expect_near(*step, {0, 0, 3.84});
    // A zero normal has no direction, so no step is returned.
    plane.normal = {};
    EXPECT_FALSE(normal_drag_step(plane));
}

TEST(normal_move, shifting_keeps_the_normal_and_the_up_vector)
{
    // Centre and up point shift together, so the up vector keeps its length of 5, unlike after a
    // slide or key step.
    const plane_values out = shift_plane(square_plane(), {0, 0, 0.1});
    expect_near(out.centre, {1, 2, 3.1});
    expect_near(out.up_point, {1, 7, 3.1});
    expect_near(out.normal, {0, 0, 1});
    EXPECT_NEAR(out.constant, -3.1, 1e-12);
    EXPECT_DOUBLE_EQ(grid_units_for_step(0.1, 1024 * 0.01), 0.15625);
}

} // namespace
