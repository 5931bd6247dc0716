// The virtual trackball: heights on the ball, drags to turns, products and their periodic
// renormalisation, turn matrices, and reslice planes turned in the 3-D view's eye frame.
#include "outline/trackball_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Sine and cosine of 45 degrees. A turn by 90 degrees stores the half angle, so its quaternion has
// this value in w and along the axis.
constexpr double s = std::numbers::sqrt2 / 2;

void expect_near(const point3& a, const point3& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Compares component by component. A quaternion and its negative describe the same turn but count
// as different here, so the sign convention is tested too.
void expect_near(const quaternion& a, const quaternion& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
    EXPECT_NEAR(a.w, b.w, 1e-12);
}

double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}

// Right-handed: x cross y gives z. Swapping the arguments flips the sign, which the axis checks
// below rely on.
point3 cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// v turned by `angle` about the unit axis a (right-handed), by Rodrigues' formula.
point3 rodrigues(const point3& v, const point3& a, double angle)
{
    // This is the part of v along the axis, weighted by 1 - cos. The axis must have length 1, or
    // this term and the sine term are scaled wrongly.
    const point3 along = point3_scale(point3_dot(a, v) * (1 - std::cos(angle)), a);
    return point3_add(point3_add(point3_scale(std::cos(angle), v), point3_scale(std::sin(angle), cross(a, v))),
                      along);
}

// The rotation rows of a transform applied to v as a row vector, or with the rows as columns.
point3 rows_times(const mtx& M, const point3& v)
{
    // Computes v times M. For a pure rotation this undoes columns_times, because the transpose of
    // a rotation is its inverse. The translation in row 3 is left out in both.
    return {v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0], v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1],
            v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2]};
}
point3 columns_times(const mtx& M, const point3& v)
{
    return {point3_dot(v, {M.m[0][0], M.m[0][1], M.m[0][2]}), point3_dot(v, {M.m[1][0], M.m[1][1], M.m[1][2]}),
            point3_dot(v, {M.m[2][0], M.m[2][1], M.m[2][2]})};
}

// Brings the shared product counter back to 0 through products that change nothing.
void restart_product_count()
{
    // The loop multiplies first and tests afterwards, so a counter that already stands at 0 goes
    // through one full round and ends at 0 again. The default quaternion is the identity.
    do
        quaternion_multiply({}, {});
    while (quaternion_product_count() != 0);
}

TEST(trackball_height, ball_inside_and_hyperbolic_sheet_outside)
{
    struct row {
        double x, y, height;
    };
    // For radius 10 the ball is used near the middle: at distance 5 the height is sqrt(100 - 25).
    // Farther out the height is 50 / distance, for example 5 at distance 10, and depends on the
    // distance alone, so (10, 0) and (6, 8) agree. Both surfaces meet at distance 10 / sqrt(2),
    // where each is about 7.07 high.
    const row rows[] = {
        {0, 0, 10},
        {5, 0, std::sqrt(75.0)},
        {3, 4, std::sqrt(75.0)},
        {0, -5, std::sqrt(75.0)},
        {10, 0, 49.99999999999999 / 10},
        {6, 8, 49.99999999999999 / 10},
        {7.0710678118654755, 0, 49.99999999999999 / 7.0710678118654755},
        {20, 0, 49.99999999999999 / 20},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
        EXPECT_DOUBLE_EQ(project_to_trackball(10, r.x, r.y), r.height);
    }
    // Repeats one point with exact equality, since EXPECT_DOUBLE_EQ lets the last few bits differ.
    EXPECT_EQ(project_to_trackball(10, 10, 0), 49.99999999999999 / 10);
}

TEST(trackball_drag, no_motion_is_the_identity)
{
    const quaternion q = quaternion_from_drag(3.5, -2.25, 3.5, -2.25);
    // Exact comparisons: equal end points must give the identity itself, without a division by a
    // zero-length axis.
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 0);
    EXPECT_EQ(q.w, 1);
}

TEST(trackball_drag, lifted_points_twenty_apart_turn_half_way_round)
{
    struct row {
        double x1, y1, x2, y2;
    };
    // The two ends of each drag are equally far from the middle and so equally high, which makes
    // their distance the flat one: 30, 22, 22 and about 31. Half of that over the radius exceeds
    // 1, outside the domain of the arc sine, so it has to be limited to 1, which means half a
    // turn.
    const row rows[] = {{-15, 0, 15, 0}, {-11, 0, 11, 0}, {0, 11, 0, -11}, {-11, -11, 11, 11}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x1 << ", " << r.y1 << " to " << r.x2 << ", " << r.y2);
        const quaternion q = quaternion_from_drag(r.x1, r.y1, r.x2, r.y2);
        EXPECT_NEAR(q.w, 0, 1e-15);  // 180 degrees
        // With w at 0, the vector part alone must have unit length.
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z, 1, 1e-12);
    }
}

TEST(trackball_drag, small_drags_turn_about_the_normal_of_the_lifted_points)
{
    struct row {
        double x1, y1, x2, y2;
    };
    // The rows cover both surfaces: the first three stay on the ball and the last two lie on the
    // outer sheet.
    const row rows[] = {{0, 0, 1, 0}, {0, 0, 0, 2}, {2, 3, -1, 4}, {8, 1, 9, 1}, {-9, -9, -8, -9.5}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x1 << ", " << r.y1 << " to " << r.x2 << ", " << r.y2);
        const point3 P1{r.x1, r.y1, project_to_trackball(10, r.x1, r.y1)};
        const point3 P2{r.x2, r.y2, project_to_trackball(10, r.x2, r.y2)};
        // The lifted points are treated as the ends of a chord of a circle of radius 10. From (0,
        // 0) to (1, 0) the chord is about 1.001, which gives about 5.7 degrees.
        const double angle = 2 * std::asin(length(point3_sub(P1, P2)) / 20);
        const quaternion q = quaternion_from_drag(r.x1, r.y1, r.x2, r.y2);
        EXPECT_NEAR(q.w, std::cos(angle / 2), 1e-12);
        // The vector part is the unit axis times the sine of the half angle, so dividing by that
        // sine recovers the axis.
        const point3 axis = point3_scale(1 / std::sin(angle / 2), {q.x, q.y, q.z});
        // The order is P2 cross P1. A drag from the middle towards +x therefore turns about -y.
        expect_near(axis, point3_unit(cross(P2, P1)), 1e-12);
    }
}

TEST(quaternion_product, is_the_turn_current_followed_by_increment)
{
    struct row {
        const char* name;
        quaternion increment, current, expected;
    };
    // The last two rows swap the same two turns and differ only in the sign of z, so exchanged
    // arguments would be noticed. Two quarter turns about z add up to a half turn, with w at 0.
    const row rows[] = {
        {"identity increment", {}, {0.5, 0.5, -0.5, 0.5}, {0.5, 0.5, -0.5, 0.5}},
        {"identity current", {0, s, 0, s}, {}, {0, s, 0, s}},
        {"twice 90 about z", {0, 0, s, s}, {0, 0, s, s}, {0, 0, 1, 0}},
        {"x after y", {s, 0, 0, s}, {0, s, 0, s}, {0.5, 0.5, -0.5, 0.5}},
        {"y after x", {0, s, 0, s}, {s, 0, 0, s}, {0.5, 0.5, 0.5, 0.5}},
    };
    // Starting from 0 keeps the periodic division away from these five products.
    restart_product_count();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        expect_near(quaternion_multiply(r.increment, r.current), r.expected);
    }
}

TEST(quaternion_product, every_98th_product_is_divided_by_its_sum_of_squares)
{
    restart_product_count();
    // This is deliberately not a unit quaternion: its sum of squares is 4, so a division shows up
    // in the result, which it would not for a unit one.
    const quaternion doubled{0, 0, 0, 2};
    for (int i = 1; i <= 97; ++i) {
        // Each product starts again from the same operands, so w stays 2 until the division
        // happens.
        EXPECT_EQ(quaternion_multiply(doubled, {}).w, 2) << "product " << i;
        EXPECT_EQ(quaternion_product_count(), i);
    }
    EXPECT_EQ(quaternion_multiply(doubled, {}).w, 0.5);  // 2 / 4: by the sum itself, not its root
    EXPECT_EQ(quaternion_product_count(), 0);
    // Brings the counter to 97 again, so that the next product is the one divided.
    for (int i = 1; i <= 97; ++i)
        quaternion_multiply({}, {});
    const quaternion q = quaternion_multiply({0, 0, 1, 1}, {});
    // The sum of squares is 2, so both components become 1 / 2. Division by the root would give
    // about 0.707.
    EXPECT_EQ(q.z, 0.5);
    EXPECT_EQ(q.w, 0.5);
}

TEST(quaternion_matrix, rows_follow_the_row_vector_convention)
{
    const mtx M = quaternion_to_matrix({0, 0, s, s});  // 90 degrees about z
    // A row vector (1, 0, 0) times this matrix gives (0, -1, 0). Taking the rows as columns gives
    // (0, 1, 0), the usual right-handed quarter turn.
    const double expected[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(M.m[r][c], expected[r][c], 1e-15) << r << ", " << c;

    const quaternion q = quaternion_from_drag(1, 2, 4, -3);
    const mtx R = quaternion_to_matrix(q);
    // The quaternion is split back into angle and axis, so the matrix is checked against a formula
    // that uses no quaternions.
    const double angle = 2 * std::acos(q.w);
    const point3 axis = point3_unit({q.x, q.y, q.z});
    // The last vector is neither an axis nor of unit length, so errors in mixed terms or in scale
    // are caught as well.
    for (const point3& v : {point3{1, 0, 0}, point3{0, 1, 0}, point3{0.3, -2, 5}})
        expect_near(columns_times(R, v), rodrigues(v, axis, angle), 1e-12);
}

// The 3-D view's modelview in GL column order: a turn and a translation that must not count.
struct view_rotation {
    double gl[16];
    mtx turn;
};

view_rotation make_view(double azimuth, double elevation, double roll)
{
    view_rotation view{};
    // The turn is kept without the shift, so that the expected results can be computed from the
    // rotation alone.
    view.turn = mtx_from_pose(0, 0, 0, azimuth, elevation, roll);
    mtx with_shift = view.turn;
    with_shift.m[3][0] = 5;
    with_shift.m[3][1] = -6;
    with_shift.m[3][2] = 70;
    // Rows of a row-vector matrix are the columns of a GL matrix, so copying row after row gives
    // GL column order. The shift ends up in elements 12 to 14.
    for (int i = 0; i < 16; ++i)
        view.gl[i] = with_shift.m[i / 4][i % 4];
    return view;
}

TEST(plane_turn, turns_the_normal_as_the_eye_frame_turns_about_the_fixed_centre)
{
    struct row {
        const char* name;
        double azimuth, elevation, roll;
        quaternion q;
    };
    // The views range from unturned to turned about several axes, and the turns from small to half
    // a circle. Dereferencing the key turn is allowed because its angle, 5 degrees, is not 0.
    const row rows[] = {
        {"plain view, small drag", 0, 0, 0, quaternion_from_drag(1, 2, 3, -1)},
        {"turned view, small drag", 30, 20, 10, quaternion_from_drag(1, 2, 3, -1)},
        {"turned view, half turn", -120, 45, 75, quaternion_from_drag(-11, 0, 11, 0)},
        {"turned view, key turn", 60, -30, 0, *arrow_key_turn(arrow_key::left, false, 5)},
    };
    const point3 n = point3_unit({1, 2, 2});
    const point3 centre{3, -4, 12};
    // The up direction (2, -1, 0) is perpendicular to the normal (1, 2, 2), since 2 - 2 = 0. The
    // point starts 3 away from the centre, so the length check below shows that it is brought to
    // 1.
    const point3 up_point = point3_add(centre, point3_scale(3, point3_unit({2, -1, 0})));
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const view_rotation view = make_view(r.azimuth, r.elevation, r.roll);
        const std::optional<plane_values> out = turn_plane(r.q, view.gl, n, centre, up_point);
        ASSERT_TRUE(out);
        // Into the eye frame, turned as the quaternion's matrix turns row vectors, and back.
        const point3 eye = rows_times(view.turn, n);
        // The angle is negative because row vectors turn the opposite way from the column form
        // that rodrigues matches.
        const point3 turned = rodrigues(eye, point3_unit({r.q.x, r.q.y, r.q.z}), -2 * std::acos(r.q.w));
        expect_near(out->normal, columns_times(view.turn, turned));
        expect_near(out->centre, centre, 0);
        // The plane satisfies normal · p + constant = 0, and the centre must lie on it after the
        // turn.
        EXPECT_NEAR(out->constant, -point3_dot(centre, out->normal), 1e-12);
        const point3 up = point3_sub(out->up_point, centre);
        EXPECT_NEAR(length(up), 1, 1e-12);
        // The up vector has to stay within the turned plane.
        EXPECT_NEAR(point3_dot(up, out->normal), 0, 1e-12);
    }
}

TEST(plane_turn, no_motion_keeps_the_plane_but_puts_the_up_point_one_centimetre_out)
{
    const view_rotation view = make_view(10, 20, 30);
    const std::optional<plane_values> out = turn_plane({}, view.gl, {0, 0, 1}, {1, 1, 1}, {1, 5, 1});
    ASSERT_TRUE(out);
    expect_near(out->normal, {0, 0, 1});
    expect_near(out->centre, {1, 1, 1});
    // The up point was 4 away along y and keeps its direction but not its distance.
    expect_near(out->up_point, {1, 2, 1});
    // The constant is -(0 * 1 + 0 * 1 + 1 * 1).
    EXPECT_NEAR(out->constant, -1, 1e-12);
}

TEST(plane_turn, an_up_vector_with_no_length_in_the_plane_is_refused)
{
    const view_rotation view = make_view(0, 0, 0);
    const quaternion q = quaternion_from_drag(0, 0, 1, 1);
    // Neither up vector has a part lying in the plane, so no direction could be normalised and an
    // empty result is returned.
    EXPECT_FALSE(turn_plane(q, view.gl, {0, 0, 1}, {1, 1, 1}, {1, 1, 1}));  // up point on the centre
    EXPECT_FALSE(turn_plane(q, view.gl, {0, 0, 1}, {1, 1, 1}, {1, 1, 4}));  // up along the normal
}

TEST(arrow_turns, keys_turn_about_the_eye_axes_by_the_cursor_rotation)
{
    struct row {
        arrow_key key;
        bool shift;
        point3 axis;
        double degrees;
    };
    // Without Shift, Left and Right turn about y, Up and Down about x. With Shift all four turn
    // about z, and there Left and Up share one sign, Right and Down the other.
    const row rows[] = {
        {arrow_key::left, false, {0, 1, 0}, 5},  {arrow_key::right, false, {0, 1, 0}, -5},
        {arrow_key::up, false, {1, 0, 0}, 5},    {arrow_key::down, false, {1, 0, 0}, -5},
        {arrow_key::left, true, {0, 0, 1}, -5},  {arrow_key::right, true, {0, 0, 1}, 5},
        {arrow_key::up, true, {0, 0, 1}, -5},    {arrow_key::down, true, {0, 0, 1}, 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(r.key) << (r.shift ? " with Shift" : ""));
        const std::optional<quaternion> q = arrow_key_turn(r.key, r.shift, 5);
        ASSERT_TRUE(q);
        // Half the angle in radians, hence 360 and not 180 in the divisor.
        const double half = r.degrees * std::numbers::pi / 360;
        expect_near(*q, {r.axis.x * std::sin(half), r.axis.y * std::sin(half), r.axis.z * std::sin(half),
                         std::cos(half)});
    }
    // A step of 0 gives no turn at all rather than an identity quaternion, so callers must test
    // the result before using it.
    EXPECT_FALSE(arrow_key_turn(arrow_key::left, false, 0));
    EXPECT_FALSE(arrow_key_turn(arrow_key::down, true, 0));
}

TEST(arrow_turns, left_turns_a_plane_five_degrees_about_the_view_vertical)
{
    const view_rotation view = make_view(0, 0, 0);
    // The normal is perpendicular to both axes used, y and z, so it swings by the full 5 degrees.
    // A normal along the axis would not move.
    const point3 n{1, 0, 0};
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "Shift+Left" : "Left");
        const std::optional<plane_values> out =
            turn_plane(*arrow_key_turn(arrow_key::left, shift, 5), view.gl, n, {}, {0, 0.5, 0.5});
        ASSERT_TRUE(out);
        EXPECT_NEAR(std::acos(point3_dot(out->normal, n)) * 180 / std::numbers::pi, 5, 1e-9);
        // Left turns about y and leaves the normal's y at 0; with Shift the turn is about z and
        // its z stays 0.
        EXPECT_NEAR(shift ? out->normal.z : out->normal.y, 0, 1e-15);  // the axis stays put
    }
}

} // namespace
