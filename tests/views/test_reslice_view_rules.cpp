// The centre and corner views' rules without a window: which entry and whether the panorama is
// shown, the zoom that counts, centring, what each arrow key does and the plane it gives.
#include "reslice/reslice_info.h"
#include "views/reslice_view_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>

namespace {

// Angles in plane_step are in radians while key_settings takes degrees, so an expected 5 degree
// turn is written 5 * degree, about 0.0873.
constexpr double degree = std::numbers::pi / 180.0;

// Entries whose engine is present; the pointer only marks presence and is never used.
class entry_set {
public:
    // Each index must be below reslice_view_count, because it is used on the array without a
    // check. {0, 2} gives entries 0 and 2 an owner, and an empty list gives none.
    explicit entry_set(std::initializer_list<int> present)
    {
        for (int e : present)
            entries[e].owner = reinterpret_cast<reslice_internals*>(&marker);
    }
    ~entry_set()
    {
        // The entries are destroyed after this body has run, so clearing the owners here means
        // that no reslice_info is destroyed while it points at marker, which is only a char.
        for (reslice_info& entry : entries)
            entry.owner = nullptr;
    }
    reslice_info entries[reslice_view_count];

private:
    char marker = 0;
};

struct shown_case {
    // The cases are initialised as aggregates with braces, so the array behind each list lives as
    // long as the case that holds it.
    std::initializer_list<int> present;
    // Both results are entry indices, with -1 for no entry to show.
    int centre;
    int corner;
};

TEST(reslice_view_rules, shown_entry_is_the_first_present_of_0_3_4_2_and_the_corner_shows_entry_1_only)
{
    // The order is one of priority, not of index: {2, 3} gives 3 and {4, 2} gives 4, as 2 comes
    // last. Entry 1 never counts for the centre, so {1} alone gives -1 there and 1 in the corner.
    const shown_case cases[] = {
        {{}, -1, -1},       {{0, 2}, 0, -1},   {{2, 3}, 3, -1},    {{2}, 2, -1},
        {{4, 2}, 4, -1},    {{1, 2}, 2, 1},    {{1}, -1, 1},       {{0, 1, 2, 3, 4}, 0, 1},
    };
    for (const shown_case& c : cases) {
        // A new set for each case keeps the entries marked by one case from counting in the next.
        entry_set set(c.present);
        EXPECT_EQ(centre_shown_entry(set.entries), c.centre);
        EXPECT_EQ(corner_shown_entry(set.entries), c.corner);
    }
}

TEST(reslice_view_rules, panorama_is_shown_without_an_entry_or_when_panoramic)
{
    struct panorama_case {
        bool present;
        int entry;
        bool panoramic;
        bool shown;
    };
    // Without a panorama nothing is shown, even with the panoramic flag set. With one, either a
    // missing entry (-1) or the flag is enough, so only entry 4 without the flag hides it.
    for (const panorama_case& c : {panorama_case{false, -1, true, false}, panorama_case{true, -1, false, true},
                                   panorama_case{true, 4, false, false}, panorama_case{true, 4, true, true},
                                   panorama_case{false, 4, true, false}})
        EXPECT_EQ(panorama_is_shown(c.present, c.entry, c.panoramic), c.shown)
            << c.present << " " << c.entry << " " << c.panoramic;
}

TEST(reslice_view_rules, a_zoom_that_is_zero_negative_or_not_finite_counts_as_one)
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN needs its own case because each ordered comparison with it is false: a test for zoom <=
    // 0 alone would let it through.
    for (double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), inf, -inf})
        EXPECT_EQ(usable_zoom(bad), 1.0) << bad;
    EXPECT_EQ(usable_zoom(2.5), 2.5);
    // Small positive zooms pass unchanged, so the rule replaces unusable values and does not clamp
    // 0.01 to some larger minimum.
    EXPECT_EQ(usable_zoom(0.01), 0.01);
}

TEST(reslice_view_rules, finding_the_location_centres_only_content_larger_than_the_window)
{
    // The scroll is half of what does not fit: (1000 - 400) / 2 = 300.
    EXPECT_EQ(centred_scroll(1000, 400), 300);
    EXPECT_EQ(centred_scroll(800, 300), 250);
    EXPECT_EQ(centred_scroll(801, 300), 250);  // integer division
    // Content that exactly fills the window counts as fitting. The -1 says that there is nothing
    // to centre, which a 0 could not, being a valid scroll position.
    EXPECT_EQ(centred_scroll(300, 300), -1);
    EXPECT_EQ(centred_scroll(200, 300), -1);
}

struct step_case {
    const char* what;
    bool corner;
    int entry;
    plane_arrow key;
    // Used by the centre view only, as corner_arrow_step takes no shift argument.
    bool shift;
    // Zero stands for images without a slice spacing, for which up and down fall back to moving by
    // pixel sizes.
    double dicom_spacing;
    plane_step want;
};

TEST(reslice_view_rules, arrow_keys_turn_entry_0_move_the_others_and_step_frames_without_a_plane)
{
    const double rho = 5 * degree;
    // The helpers fill plane_step in the order a, t, q, move, frame_step and leave the other parts
    // at zero, so a case also fails when a key changes a part it should not.
    auto turn = [](double a, double t, double q) { return plane_step{a, t, q, 0.0, 0}; };
    auto move = [](double c) { return plane_step{0.0, 0.0, 0.0, c, 0}; };
    auto frames = [](int s) { return plane_step{0.0, 0.0, 0.0, 0.0, s}; };
    // With the settings below, a centre move is 5 pixels * 0.01 = 0.05, while the corner ignores
    // movement_pixels and moves one pixel size, 0.01. A slice spacing replaces that distance for
    // up and down only, so left still moves -0.05 with a spacing of 0.2.
    const step_case cases[] = {
        {"left turns about up", false, 0, plane_arrow::left, false, 0.0, turn(-rho, 0, 0)},
        {"right turns about up", false, 0, plane_arrow::right, false, 0.0, turn(rho, 0, 0)},
        {"up tilts", false, 0, plane_arrow::up, false, 0.0, turn(0, rho, 0)},
        {"down tilts", false, 0, plane_arrow::down, false, 0.0, turn(0, -rho, 0)},
        {"shift left turns in plane", false, 0, plane_arrow::left, true, 0.0, turn(0, 0, rho)},
        {"shift down turns in plane", false, 0, plane_arrow::down, true, 0.0, turn(0, 0, rho)},
        {"shift right turns in plane", false, 0, plane_arrow::right, true, 0.0, turn(0, 0, -rho)},
        {"shift up turns in plane", false, 0, plane_arrow::up, true, 0.0, turn(0, 0, -rho)},
        {"ortho left moves 5 pixel sizes back", false, 2, plane_arrow::left, false, 0.0, move(-0.05)},
        {"isocentre right moves forward", false, 3, plane_arrow::right, false, 0.0, move(0.05)},
        {"pressure up moves forward", false, 4, plane_arrow::up, false, 0.0, move(0.05)},
        {"imported up moves by the slice spacing", false, 2, plane_arrow::up, false, 0.2, move(0.2)},
        {"imported down moves back by it", false, 2, plane_arrow::down, false, 0.2, move(-0.2)},
        {"imported left still moves pixel sizes", false, 2, plane_arrow::left, false, 0.2, move(-0.05)},
        {"no plane: left steps back", false, -1, plane_arrow::left, false, 0.0, frames(-1)},
        {"no plane: down steps back", false, -1, plane_arrow::down, false, 0.0, frames(-1)},
        {"no plane: up steps on", false, -1, plane_arrow::up, false, 0.0, frames(1)},
        {"corner right moves one pixel size", true, 1, plane_arrow::right, false, 0.0, move(0.01)},
        {"corner shift left still moves", true, 1, plane_arrow::left, true, 0.0, move(-0.01)},
        {"corner imported up", true, 1, plane_arrow::up, false, 0.3, move(0.3)},
        {"corner without entry 1 steps", true, -1, plane_arrow::right, false, 0.0, frames(1)},
    };
    for (const step_case& c : cases) {
        key_settings settings;
        settings.rotation_degrees = 5.0;
        settings.movement_pixels = 5.0;
        settings.mean_pixel_size = 0.01;
        settings.dicom_slice_spacing = c.dicom_spacing;
        const plane_step got = c.corner ? corner_arrow_step(c.entry, c.key, settings)
                                        : centre_arrow_step(c.entry, c.key, c.shift, settings);
        // The angles and the move are results of floating point arithmetic and get a tolerance.
        // The frame step is an integer and must match exactly.
        EXPECT_NEAR(got.a, c.want.a, 1e-12) << c.what;
        EXPECT_NEAR(got.t, c.want.t, 1e-12) << c.what;
        EXPECT_NEAR(got.q, c.want.q, 1e-12) << c.what;
        EXPECT_NEAR(got.move, c.want.move, 1e-12) << c.what;
        EXPECT_EQ(got.frame_step, c.want.frame_step) << c.what;
    }
}

TEST(reslice_view_rules, a_turn_or_move_of_zero_is_nothing)
{
    key_settings settings;
    settings.rotation_degrees = 0.0;
    settings.movement_pixels = 0.0;
    EXPECT_TRUE(centre_arrow_step(0, plane_arrow::left, false, settings).is_nothing());
    EXPECT_TRUE(centre_arrow_step(2, plane_arrow::left, false, settings).is_nothing());
    // The corner does not use movement_pixels, so its move becomes zero only when the pixel size
    // does.
    settings.mean_pixel_size = 0.0;
    EXPECT_TRUE(corner_arrow_step(1, plane_arrow::right, settings).is_nothing());
}

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void expect_vector(const std::array<double, 3>& got, const std::array<double, 3>& want, const char* what)
{
    // The tolerance is absolute, which suits the small coordinates used here, none larger than
    // about 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12) << what << " component " << i;
}

// Faces the plane +z through (1, 2, 3) with its up direction +y.
void face_z(reslice_info& entry)
{
    entry.normal = {0, 0, 1};
    entry.centre = {1, 2, 3};
    // This is a point and not a direction: the centre (1, 2, 3) plus the up direction (0, 1, 0).
    entry.up_point = {1, 3, 3};
    // The constant is minus the dot product of normal and centre: -(0 * 1 + 0 * 2 + 1 * 3) = -3.
    // The tests below expect the same relation after a step.
    entry.plane_constant = -3;
}

TEST(reslice_view_rules, stepped_planes_turn_about_up_tilt_about_the_horizontal_turn_in_plane_and_move)
{
    reslice_info entry;
    face_z(entry);
    const double a = 5 * degree;
    const std::array<double, 3> centre = {1, 2, 3};

    // A positive turn takes the normal from +z towards -x. The axis runs through the centre and
    // the up point, so the up point stays where it is.
    const plane_pose about_up = stepped_plane(entry, plane_step{a, 0, 0, 0, 0});
    expect_vector(about_up.normal, {-std::sin(a), 0, std::cos(a)}, "about up: normal");
    expect_vector(about_up.up_point, {1, 3, 3}, "about up: up point kept");
    EXPECT_NEAR(about_up.plane_constant, -dot(about_up.normal, centre), 1e-12);

    // A positive tilt takes the normal towards +y. The up point has to turn with it, and the dot
    // product checks that the up direction still lies in the plane.
    const plane_pose tilted = stepped_plane(entry, plane_step{0, a, 0, 0, 0});
    expect_vector(tilted.normal, {0, std::sin(a), std::cos(a)}, "tilt: normal");
    EXPECT_NEAR(dot(tilted.normal, {tilted.up_point[0] - 1, tilted.up_point[1] - 2, tilted.up_point[2] - 3}), 0.0,
                1e-12);

    // Turning about the normal leaves the plane itself alone and takes the up direction from +y
    // towards -x.
    const plane_pose in_plane = stepped_plane(entry, plane_step{0, 0, a, 0, 0});
    expect_vector(in_plane.normal, {0, 0, 1}, "in plane: normal kept");
    expect_vector(in_plane.up_point, {1 - std::sin(a), 2 + std::cos(a), 3}, "in plane: up turned");

    // The move runs along the normal, so only z changes, from 3 to 3.05. Centre, up point and
    // constant must shift together or the pose would contradict itself.
    const plane_pose moved = stepped_plane(entry, plane_step{0, 0, 0, 0.05, 0});
    expect_vector(moved.normal, {0, 0, 1}, "move: normal kept");
    expect_vector(moved.centre, {1, 2, 3.05}, "move: centre");
    expect_vector(moved.up_point, {1, 3, 3.05}, "move: up point follows");
    EXPECT_NEAR(moved.plane_constant, -3.05, 1e-12);
}

TEST(reslice_view_rules, a_degenerate_plane_gives_finite_numbers)
{
    reslice_info entry;  // normal, centre and up point all zero
    // Scaling a zero normal or up direction to unit length would divide by zero, and the NaN would
    // spread to every number derived from it.
    const plane_pose pose = stepped_plane(entry, plane_step{5 * degree, 0, 0, 0, 0});
    for (double v : {pose.normal[0], pose.normal[1], pose.normal[2], pose.plane_constant, pose.up_point[0]})
        EXPECT_TRUE(std::isfinite(v));
}

TEST(reslice_view_rules, frame_steps_stay_within_the_recorded_frames)
{
    struct frame_case {
        long current, frames;
        int step;
        long want;
    };
    // Frames count from 0, so 9 is the last of 10. A step past either end gives -1 and does not
    // wrap, and an empty recording has no valid step.
    for (const frame_case& c : {frame_case{5, 10, 1, 6}, frame_case{5, 10, -1, 4}, frame_case{9, 10, 1, -1},
                                frame_case{0, 10, -1, -1}, frame_case{0, 0, 1, -1}, frame_case{0, 1, 1, -1}})
        EXPECT_EQ(stepped_frame(c.current, c.frames, c.step), c.want) << c.current << " of " << c.frames;
}

} // namespace
