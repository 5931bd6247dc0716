// Arrow keys and the centre and orientation dialogs of the outline view.
#include "tests/support/captured_log.h"
#include "outline/view_vectors.h"

#include <gtest/gtest.h>

namespace {

void expect_near(const point3& a, const point3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
}

// Each row carries both an angle and a step, although a key uses just one of them, depending on
// the modifier.
struct arrow_case {
    const char* name;
    arrow_key key;
    arrow_modifier modifier;
    double degrees, step;
    view_vectors expected;
    point3 cog;
};

class arrow_keys : public testing::TestWithParam<arrow_case> {};

// Start: right +x, front +z, so up (front x right) is +y; the centre at the origin.
TEST_P(arrow_keys, turn_roll_and_pan_the_view)
{
    const arrow_case& c = GetParam();
    // The function changes nothing in place. It returns the new view and centre, and callers have
    // to store them.
    const arrow_result out = apply_arrow_key(c.key, c.modifier, c.degrees, c.step, view_vectors{}, point3{});
    expect_near(out.view.right, c.expected.right);
    expect_near(out.view.front, c.expected.front);
    expect_near(out.cog, c.cog);
}

// Turning by 90 degrees maps axes onto axes, so results can be read off: yawing right takes right
// from +x to +z and front from +z to -x. Panning moves the centre against the key, so Right with
// step 2 gives x = -2, and it ignores the 90 degrees. The last two rows have a zero in the value
// that counts and leave everything as it was.
INSTANTIATE_TEST_SUITE_P(
    cases, arrow_keys,
    testing::Values(
        arrow_case{"yaw_right", arrow_key::right, arrow_modifier::none, 90, 1, {{0, 0, 1}, {-1, 0, 0}}, {}},
        arrow_case{"yaw_left", arrow_key::left, arrow_modifier::none, 90, 1, {{0, 0, -1}, {1, 0, 0}}, {}},
        arrow_case{"pitch_up", arrow_key::up, arrow_modifier::none, 90, 1, {{1, 0, 0}, {0, -1, 0}}, {}},
        arrow_case{"pitch_down", arrow_key::down, arrow_modifier::none, 90, 1, {{1, 0, 0}, {0, 1, 0}}, {}},
        arrow_case{"roll_right", arrow_key::right, arrow_modifier::shift, 90, 1, {{0, 1, 0}, {0, 0, 1}}, {}},
        arrow_case{"roll_down", arrow_key::down, arrow_modifier::shift, 90, 1, {{0, -1, 0}, {0, 0, 1}}, {}},
        arrow_case{"pan_right", arrow_key::right, arrow_modifier::ctrl, 90, 2, {}, {-2, 0, 0}},
        arrow_case{"pan_down", arrow_key::down, arrow_modifier::ctrl, 90, 2, {}, {0, 2, 0}},
        arrow_case{"zero_angle", arrow_key::right, arrow_modifier::none, 0, 2, {}, {}},
        arrow_case{"zero_movement", arrow_key::up, arrow_modifier::ctrl, 90, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(arrow_keys, a_zero_step_reports_no_change)
{
    // Without a modifier the angle decides, with Ctrl the step.
    EXPECT_FALSE(apply_arrow_key(arrow_key::left, arrow_modifier::none, 0, 1, {}, {}).changed);
    EXPECT_FALSE(apply_arrow_key(arrow_key::left, arrow_modifier::ctrl, 5, 0, {}, {}).changed);
    // Shift rolls by the angle, so a step of 0 does not matter.
    EXPECT_TRUE(apply_arrow_key(arrow_key::left, arrow_modifier::shift, 5, 0, {}, {}).changed);
}

TEST(arrow_keys, many_turns_keep_the_view_vectors_perpendicular_and_unit)
{
    // Each result is fed into the next call, 111 turns in all, so rounding errors or a lost right
    // angle would build up.
    view_vectors view;
    for (int i = 0; i < 37; ++i) {
        view = apply_arrow_key(arrow_key::right, arrow_modifier::none, 10, 0, view, {}).view;
        view = apply_arrow_key(arrow_key::up, arrow_modifier::none, 7, 0, view, {}).view;
        view = apply_arrow_key(arrow_key::left, arrow_modifier::shift, 3, 0, view, {}).view;
    }
    EXPECT_NEAR(point3_dot(view.right, view.front), 0, 1e-9);
    EXPECT_NEAR(point3_dot(view.right, view.right), 1, 1e-9);
    EXPECT_NEAR(point3_dot(view.front, view.front), 1, 1e-9);
}

// For refused texts the expected vectors are left at their defaults and are not compared.
struct vectors_text_case {
    const char* name;
    const char* text;
    bool accepted;
    view_vectors expected;
};

class orientation_dialog : public testing::TestWithParam<vectors_text_case> {};

// The current view: right (0, 1, 0), front (1, 0, 0).
TEST_P(orientation_dialog, reads_right_then_front)
{
    const vectors_text_case& c = GetParam();
    // Refused rows may log a warning, which is captured here.
    captured_log log;
    const auto out = parse_view_vectors_text(c.text, view_vectors{{0, 1, 0}, {1, 0, 0}});
    // An assertion rather than an expectation, so that a wrong outcome ends the test before any
    // vectors are compared.
    ASSERT_EQ(out.has_value(), c.accepted);
    if (out) {
        expect_near(out->right, c.expected.right);
        expect_near(out->front, c.expected.front);
    }
}

// Any run of blanks, commas, semicolons, tabs or line ends separates tokens, and there must be
// exactly six. In "non_number_keeps_component" the x leaves the current right.y of 1, which gives
// (1, 1, 0); the vector is returned without being scaled to unit length. Opposite directions, as
// in "parallel", are refused like equal ones.
INSTANTIATE_TEST_SUITE_P(
    cases, orientation_dialog,
    testing::Values(vectors_text_case{"plain", "1 0 0 0 0 1", true, {{1, 0, 0}, {0, 0, 1}}},
                    vectors_text_case{"mixed_separators", " 1,0;0\t0\r\n0  1 ", true, {{1, 0, 0}, {0, 0, 1}}},
                    vectors_text_case{"non_number_keeps_component", "1 x 0 0 0 1", true, {{1, 1, 0}, {0, 0, 1}}},
                    vectors_text_case{"five_tokens", "1 0 0 0 0", false, {}},
                    vectors_text_case{"seven_tokens", "1 0 0 0 0 1 0", false, {}},
                    vectors_text_case{"zero_right", "0 0 0 0 0 1", false, {}},
                    vectors_text_case{"parallel", "1 0 0 -2 0 0", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(orientation_dialog, refusing_a_degenerate_orientation_warns)
{
    captured_log log;
    // Both vectors are valid on their own, but (0, 0, 3) is a multiple of (0, 0, 1) and leaves no
    // up direction.
    EXPECT_FALSE(parse_view_vectors_text("0 0 1 0 0 3", {}));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "not parallel"));
}

TEST(orientation_dialog, initial_texts_round_trip)
{
    const view_vectors view{{0.6, 0.8, 0}, {0, 0, -1}};
    // The text lists right before front, the order the parser reads, with three decimals.
    EXPECT_EQ(view_vectors_text(view), "0.600 0.800 0.000 0.000 0.000 -1.000");
    // 0.0004 is lost in the rounding, so a centre read back from its text may differ slightly.
    EXPECT_EQ(centre_text({1.5, -2, 0.0004}), "1.500 -2.000 0.000");
}

TEST(centre_dialog, needs_exactly_three_tokens_and_keeps_non_numbers)
{
    const point3 current{7, 8, 9};
    expect_near(*parse_centre_text("1 2 3", current), {1, 2, 3});
    // The double semicolon makes no empty token, so there are still three. The word in second
    // place keeps the current y of 8.
    expect_near(*parse_centre_text("1;;oops,3", current), {1, 8, 3});
    EXPECT_FALSE(parse_centre_text("1 2", current));
    // An empty text has no tokens and is refused; it does not mean "keep the current centre".
    EXPECT_FALSE(parse_centre_text("", current));
    EXPECT_FALSE(parse_centre_text("1 2 3 4", current));
}

} // namespace
