// The review view's tools on the image: landmarks placed, dragged and erased, fit-model target
// points added and gathered, the thickness probe, the RF region of the strain display and the
// contour tools' share of the dispatch.
#include "review_mouse_test.h"

#include "strain/probe_definition.h"
#include "surfaces/fit_model.h"
#include "thickness/thickness_measure.h"
#include "views/review_page_values.h"

namespace {

// The tests write these numbers to res->current_task_page to choose which task page's handling a
// press gets.
constexpr long fit_model_page = 11;
constexpr long spine_page = 13;
constexpr long thickness_page = 10;

class review_tools_test : public review_mouse_test {
protected:
    // At zoom 1.0 the coordinates given to press, drag and release are image pixels, which every
    // expected position here relies on: a click at (30, 40) is worth 0.30, 0.40 cm. Landmarks are
    // shown because the Mark tool ignores clicks while they are hidden.
    review_tools_test()
    {
        set_zoom(1.0);
        res->see_mark->write(1);
        page_values = review_page_values{};
    }
    // The refit, the measurement, page_values and rf_probe live outside the fixture and would
    // carry over into the next test. The installed lambdas also capture test locals or the fixture
    // by reference, so leaving them in place would let a later test call into dead objects.
    ~review_tools_test() override
    {
        install_target_refit(nullptr);
        installed_thickness_measurement() = nullptr;
        page_values = review_page_values{};
        rf_probe = probe_definition{};
    }

    // Shows a frame whose pose is the world's axes, raised by `height` cm: image pixel (x, y)
    // lies at world (x, y) times the pixel size of 0.01 cm.
    void show_posed_frame(float height = 0.0f)
    {
        // A new buffer and a frame count of zero drop whatever was recorded before, so a test can
        // switch from frames without a pose to a posed one halfway through.
        delete frame_buffer;
        frame_buffer = new dynabuf;
        res->buf_frames->write(0);
        record(grey_frame(frame_width, frame_height, 100), pose(0, 0, height, 0, 0, 0));
        pose_handle shown;
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on
        // without a posed frame.
        ASSERT_TRUE(state->displayed_image(shown));
    }

    // Both accessors return the live record, so a test that clears or shrinks it changes what the
    // next mouse event finds.
    landmarks& list() { return *res->landmarks->read(); }
    fit_model& model() { return *res->fit_model->read(); }
    void click(int x, int y)
    {
        press(x, y);
        release(x, y);
    }
};

// The tolerance absorbs the rounding of pixel times 0.01 cm, which need not give exactly the
// decimal written in the test.
void expect_position(const landmark& mark, std::array<double, 3> want)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(mark.position[i], want[i], 1e-9) << mark.name << " coordinate " << i;
}

// The same kind of click is tried in three states: landmarks hidden, shown without a pose, and
// shown with one. The pose alone decides between an in-frame and a world landmark.
TEST_F(review_tools_test, mark_clicks_place_world_landmarks_with_a_pose_and_in_frame_ones_without)
{
    res->tool->write(tool_mark);
    res->see_mark->write(0);
    click(30, 40);
    EXPECT_TRUE(list().entries.empty()) << "the Mark tool does nothing while landmarks are hidden";

    res->see_mark->write(1);
    res->buf_current_frame->write(0);
    // Raise counts are compared with a reading taken just before the action, so raises during the
    // set-up do not matter.
    const std::uint32_t raised = res->landmark->raise_count_value();
    click(30, 40);
    ASSERT_EQ(list().entries.size(), 1u);
    EXPECT_EQ(list().entries[0].type, landmark_in_frame);
    EXPECT_EQ(list().entries[0].name, "Landmark 1");
    expect_position(list().entries[0], {0.30, 0.40, 0.0});
    EXPECT_EQ(res->landmark->raise_count_value(), raised + 1);

    show_posed_frame();
    click(60, 20);
    ASSERT_EQ(list().entries.size(), 2u);
    EXPECT_EQ(list().entries[1].type, landmark_3d);
    // In-frame and world landmarks share one numbering, so the second one is 2 although it is the
    // first of its type.
    EXPECT_EQ(list().entries[1].name, "Landmark 2");
    expect_position(list().entries[1], {0.60, 0.20, 0.0});
}

// Each kind must raise its own resource and leave the other alone: a fiducial raises
// res->fiducial, a world landmark res->landmark. The press picks the landmark, the drag only moves
// a point in the gesture state, and the release writes the position.
TEST_F(review_tools_test, a_landmark_is_dragged_to_the_release_point_and_announced_by_its_kind)
{
    struct drag_case {
        std::int32_t type;
        bool fiducial_raised;
    };
    show_posed_frame();
    res->tool->write(tool_mark);
    for (const drag_case& c : {drag_case{landmark_3d, false}, drag_case{landmark_fiducial, true}}) {
        list().entries.clear();
        list().add_landmark({0.30, 0.40, 0.0}, c.type);
        const std::uint32_t fiducials = res->fiducial->raise_count_value();
        const std::uint32_t landmarks_raised = res->landmark->raise_count_value();
        // The press is 2 pixels across and 1 down from the landmark, about 2.2 pixels away. That
        // offset is not kept: the landmark ends exactly on the release point.
        press(32, 41);  // within the pick tolerance of 5 pixels
        EXPECT_TRUE(state->gestures.landmark_drag);
        drag(60, 70);
        EXPECT_DOUBLE_EQ(state->gestures.landmark_drag_point.x, 60.0);
        expect_position(list().entries[0], {0.30, 0.40, 0.0});  // not written during the drag
        release(60, 70);
        EXPECT_FALSE(state->gestures.landmark_drag);
        ASSERT_EQ(list().entries.size(), 1u);
        expect_position(list().entries[0], {0.60, 0.70, 0.0});
        EXPECT_EQ(res->fiducial->raise_count_value(), fiducials + (c.fiducial_raised ? 1 : 0));
        EXPECT_EQ(res->landmark->raise_count_value(), landmarks_raised + (c.fiducial_raised ? 0 : 1));
    }
}

// The two refusals differ in what the press does next. Without a pose it is swallowed, while a
// landmark off the plane is not hit at all, so the press places a new one on top of it in the
// image.
TEST_F(review_tools_test, landmarks_off_the_plane_or_world_landmarks_without_a_pose_are_not_dragged)
{
    res->tool->write(tool_mark);
    list().add_landmark({0.30, 0.40, 0.0}, landmark_3d);  // a world landmark, no pose shown
    press(30, 40);
    EXPECT_FALSE(state->gestures.landmark_drag);
    EXPECT_EQ(list().entries.size(), 1u) << "the press on it places nothing either";

    show_posed_frame();
    list().entries.clear();
    // Half a pixel is 0.005 cm here, so a height of 0.006 cm is just too far.
    list().add_landmark({0.30, 0.40, 0.006}, landmark_3d);  // more than half a pixel off the plane
    press(30, 40);
    EXPECT_FALSE(state->gestures.landmark_drag);
    EXPECT_EQ(list().entries.size(), 2u) << "a new landmark is placed instead";
}

// An in-frame landmark holds image centimetres and its frame number, not a world point. With the
// frame raised by 5 cm, treating its third coordinate as a height would put it far off the plane,
// and the press would miss it.
TEST_F(review_tools_test, an_in_frame_landmark_is_hit_where_it_is_drawn_and_stays_in_its_frame_on_a_posed_frame)
{
    show_posed_frame(5.0f);
    res->tool->write(tool_mark);
    res->buf_current_frame->write(0);
    list().add_landmark({0.30, 0.40, 0.0}, landmark_in_frame);
    press(30, 40);
    EXPECT_TRUE(state->gestures.landmark_drag);
    // There is no drag event in between: the release alone carries the landmark to its own point.
    release(60, 70);
    ASSERT_EQ(list().entries.size(), 1u);
    EXPECT_EQ(list().entries[0].type, landmark_in_frame);
    expect_position(list().entries[0], {0.60, 0.70, 0.0});  // frame 0, not the world height of 5 cm
}

// The list can change between press and release, so the release must check that the landmark it
// picked is still there before writing.
TEST_F(review_tools_test, a_landmark_drag_writes_nothing_when_its_record_went_away_meanwhile)
{
    show_posed_frame();
    res->tool->write(tool_mark);
    list().add_landmark({0.30, 0.40, 0.0}, landmark_3d);
    press(30, 40);
    ASSERT_TRUE(state->gestures.landmark_drag);
    list().entries.clear();  // a file load or script emptied the list
    // Index 0 exists again but holds another landmark, so a check of the index against the list
    // size would not be enough: it would move the wrong one to (60, 70).
    list().add_landmark({1.00, 1.00, 0.0}, landmark_3d);
    const std::uint32_t raised = res->landmark->raise_count_value();
    release(60, 70);
    EXPECT_FALSE(state->gestures.landmark_drag);
    expect_position(list().entries[0], {1.00, 1.00, 0.0});
    EXPECT_EQ(res->landmark->raise_count_value(), raised);

    // The replacement landmark at 1.00, 1.00 cm lies under this pixel, so a second drag starts on
    // it. The emptied list then leaves no entry at the remembered index.
    press(100, 100);  // drag a landmark, then the list shrinks below its index
    ASSERT_TRUE(state->gestures.landmark_drag);
    list().entries.clear();
    release(60, 70);
    EXPECT_TRUE(list().entries.empty());
}

// With one tool and one posed frame, the current page decides what a click makes: a spine
// landmark, a named model landmark or, once no name is left to place, a fit-model target.
TEST_F(review_tools_test, the_spine_and_fit_model_pages_place_their_own_landmarks)
{
    show_posed_frame();
    res->tool->write(tool_mark);
    res->current_task_page->write(spine_page);
    page_values.spine_pick_part = 0;
    page_values.spine_pick_vertebra = 14;  // L1
    click(30, 40);
    // This is 20 pixels from the first click, beyond the pick tolerance of 5, so it places a
    // landmark and does not drag the old one.
    click(50, 40);  // the same part and vertebra again: replaced
    ASSERT_EQ(list().entries.size(), 1u);
    EXPECT_EQ(list().entries[0].type, landmark_spine);
    EXPECT_EQ(list().entries[0].vertebra, 14);
    expect_position(list().entries[0], {0.50, 0.40, 0.0});

    list().entries.clear();
    res->current_task_page->write(fit_model_page);
    page_values.undefined_landmarks = "Femoral head";
    click(30, 40);
    ASSERT_EQ(list().entries.size(), 1u);
    EXPECT_EQ(list().entries[0].name, "Femoral head");
    EXPECT_EQ(list().entries[0].type, landmark_3d);

    int refits = 0;
    // The stub counts calls in place of a real refit, so the test sees that one added target asks
    // for exactly one.
    install_target_refit([&](fit_model&, int) { ++refits; });
    page_values.undefined_landmarks = "none";
    click(70, 20);
    EXPECT_EQ(list().entries.size(), 1u) << "a target point, not a landmark";
    ASSERT_EQ(model().target.count, 1);
    // Landmarks are kept in centimetres but targets in millimetres: pixel 70 is 0.70 cm, hence
    // 7.0.
    EXPECT_NEAR(model().target.loaded_vertices[0].x, 7.0, 1e-9);  // millimetres
    EXPECT_NEAR(model().target.loaded_vertices[0].y, 2.0, 1e-9);
    const point3 normal = model().target.normals[0];
    // A clicked target has no known surface direction, so its normal is zero. The extra
    // parentheses are needed because the preprocessor would split the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ((std::array{normal.x, normal.y, normal.z}), (std::array<double, 3>{0.0, 0.0, 0.0}));
    EXPECT_EQ(refits, 1);
}

// Without a pose the pixel has no place in the world, and the click does not fall back to an
// in-frame landmark as it does in the first test.
TEST_F(review_tools_test, a_target_click_without_a_pose_adds_nothing)
{
    res->tool->write(tool_mark);
    res->current_task_page->write(fit_model_page);
    click(70, 20);
    EXPECT_EQ(model().target.count, 0);
    EXPECT_TRUE(list().entries.empty());
}

// A press with the Erase tool goes to the landmarks first and reaches the contour hook only when
// none is hit. Each press must have one taker, or a single click would erase a landmark and a
// contour together.
TEST_F(review_tools_test, erase_removes_the_landmark_under_the_pointer_or_passes_the_press_on)
{
    show_posed_frame();
    res->tool->write(tool_erase);
    res->see_draw->write(1);
    int contour_presses = 0;
    mouse->contour_hooks.erase_press = [&](const mouse_input&, const image_point&, bool) { ++contour_presses; };
    list().add_landmark({0.30, 0.40, 0.0}, landmark_fiducial);
    list().add_landmark({0.90, 0.40, 0.0}, landmark_3d);
    const std::uint32_t fiducials = res->fiducial->raise_count_value();
    // One pixel off each way, so the hit need not be exact. The fiducial goes and the world
    // landmark at pixel (90, 40) stays.
    click(31, 39);
    ASSERT_EQ(list().entries.size(), 1u);
    EXPECT_EQ(list().entries[0].name, "Landmark 1");
    EXPECT_EQ(res->fiducial->raise_count_value(), fiducials + 1);
    EXPECT_EQ(contour_presses, 0);

    click(150, 100);  // nothing there: the contours get the press
    EXPECT_EQ(contour_presses, 1);
    res->see_mark->write(0);
    // The world landmark is still at this pixel, but a hidden one must not be erased unseen, so
    // the press passes to the contours as if nothing were there.
    click(90, 40);  // landmarks hidden: neither erased nor hit
    EXPECT_EQ(list().entries.size(), 1u);
    EXPECT_EQ(contour_presses, 2);
}

// World coordinates cannot be related to the image without a pose, even when their numbers match
// the click. In-frame ones can, since they are image positions already.
TEST_F(review_tools_test, without_a_pose_only_in_frame_landmarks_are_erased)
{
    res->tool->write(tool_erase);
    list().add_landmark({0.30, 0.40, 0.0}, landmark_3d);  // world coordinates that fall on the click
    list().add_landmark({0.60, 0.40, 0.0}, landmark_in_frame);
    click(30, 40);
    EXPECT_EQ(list().entries.size(), 2u);
    click(60, 40);
    ASSERT_EQ(list().entries.size(), 1u);
    EXPECT_EQ(list().entries[0].type, landmark_3d);
}

// Targets are in millimetres, so 1.0 is pixel 10. The fourth target shares pixel (20, 10) with the
// second but stands 1 mm, or 10 pixel widths, above the frame, so only the plane tolerance tells
// them apart.
class target_gathering_test : public review_tools_test {
protected:
    target_gathering_test()
    {
        show_posed_frame();
        res->tool->write(tool_erase);
        res->see_ssm->write(1);
        res->see_draw->write(1);
        install_target_refit([this](fit_model&, int) { ++refits; });
        // Three targets on the frame at image (10, 10), (20, 10), (30, 10), one off it.
        for (const point3& p : {point3{1.0, 1.0, 0.0}, point3{2.0, 1.0, 0.0}, point3{3.0, 1.0, 0.0}, point3{2.0, 1.0, 1.0}})
            model().add_target(p, {0.0, 0.0, 1.0});
        mouse->contour_hooks.erase_press = [this](const mouse_input&, const image_point&, bool) {
            ++contour_presses;
        };
    }
    int refits = 0, contour_presses = 0;
};

// Indices are gathered during the gesture and the targets removed together at the release, so the
// model is refitted once and not for every target passed over.
TEST_F(target_gathering_test, an_erase_drag_over_three_targets_removes_them_in_one_refit)
{
    press(10, 10);
    EXPECT_TRUE(state->gestures.target_selecting);
    EXPECT_EQ(state->gestures.selected_targets, (std::vector<std::int32_t>{0}));
    drag(20, 10);
    drag(30, 10);
    EXPECT_EQ(state->gestures.selected_targets, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(refits, 0);
    release(30, 10);
    EXPECT_FALSE(state->gestures.target_selecting);
    EXPECT_TRUE(state->gestures.selected_targets.empty());
    // Each removal shifts the later indices. Taking out 0, 1 and 2 in turn without allowing for
    // that would remove the first and third targets, then run past the end with two left.
    ASSERT_EQ(model().target.count, 1);
    const point3 kept = model().target.loaded_vertices[0];
    EXPECT_EQ((std::array{kept.x, kept.y, kept.z}), (std::array<double, 3>{2.0, 1.0, 1.0}));
    // Vertices, normals and the count describe the same targets and must shrink together.
    EXPECT_EQ(model().target.normals.size(), 1u);
    EXPECT_EQ(refits, 1);
    EXPECT_EQ(contour_presses, 0);
}

// Targets 1 and 3 lie at the same pixel, so a single press gathers both once the tolerance reaches
// the height of the fourth target.
TEST_F(target_gathering_test, display_compounding_widens_what_counts_as_near_the_frame)
{
    page_values.display_compounding = 20;  // 20 pixel widths: the target 0.1 cm off the plane counts
    press(20, 10);
    EXPECT_EQ(state->gestures.selected_targets, (std::vector<std::int32_t>{1, 3}));
}

TEST_F(target_gathering_test, gathered_indices_no_longer_in_the_list_are_passed_over)
{
    press(10, 10);
    drag(30, 10);
    // Target 1 at pixel 20 is absent: a drag gathers at the positions of its events, not along the
    // line between them.
    ASSERT_EQ(state->gestures.selected_targets, (std::vector<std::int32_t>{0, 2}));
    model().target.loaded_vertices.resize(1);  // the list shrank during the gesture
    model().target.normals.resize(1);
    model().target.count = 1;
    release(30, 10);
    // Index 0 is still valid and is removed; index 2 now lies past the end and must be skipped.
    // The removal that did happen still brings its one refit.
    EXPECT_EQ(model().target.count, 0);
    EXPECT_EQ(refits, 1);
}

TEST_F(target_gathering_test, an_erase_press_hitting_no_target_goes_to_the_contours_unless_they_are_hidden)
{
    press(150, 100);
    release(150, 100);
    EXPECT_EQ(contour_presses, 1);
    EXPECT_EQ(refits, 0);
    res->see_draw->write(0);
    press(150, 100);
    // With the contours hidden there is nobody to pass the press to, so a press on empty image
    // starts a gathering that a later drag could fill.
    EXPECT_TRUE(state->gestures.target_selecting);
    release(150, 100);
    EXPECT_EQ(contour_presses, 1);
    EXPECT_EQ(model().target.count, 4);
}

// The in-plane part of the direction is the drag divided by the tilt length, and the rest of the
// unit vector points out of the plane. A drag of 30 against 60 gives 0.5 in the plane and the root
// of 1 - 0.25 out of it. From the tilt length on, the direction is the drag's own, scaled to
// length one.
TEST(thickness_direction, short_drags_tilt_out_of_the_plane_and_long_ones_lie_in_it)
{
    struct direction_case {
        image_point point;
        double tilt_length;
        std::array<double, 3> want;
    };
    // The last two cases have no drag. A positive tilt length gives a probe straight out of the
    // plane, while zero over zero must give a zero vector and not NaN.
    for (const direction_case& c : {direction_case{{60.0, 0.0}, 60.0, {1.0, 0.0, 0.0}},
                                    direction_case{{0.0, -120.0}, 60.0, {0.0, -1.0, 0.0}},
                                    direction_case{{30.0, 0.0}, 60.0, {0.5, 0.0, std::sqrt(0.75)}},
                                    direction_case{{0.0, 0.0}, 60.0, {0.0, 0.0, 1.0}},
                                    direction_case{{0.0, 0.0}, 0.0, {0.0, 0.0, 0.0}}}) {
        const std::array<double, 3> got = thickness_direction({0.0, 0.0}, c.point, c.tilt_length);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-12) << c.point.x << ", " << c.point.y << " axis " << i;
    }
}

TEST_F(review_tools_test, the_thickness_probe_measures_along_the_dragged_direction)
{
    std::vector<thickness_request> requests;
    installed_thickness_measurement() = [&](thickness& measurement, const thickness_request& request) {
        requests.push_back(request);
        measurement.valid = true;
        return 1;
    };
    res->tool->write(tool_measure);
    res->current_task_page->write(thickness_page);
    res->buf_current_frame->write(0);
    res->thickness_inner_layer->write(true);
    const std::uint32_t redisplays = res->redisplay_thickness->raise_count_value();
    press(50, 50);
    EXPECT_TRUE(state->gestures.thickness_drag);
    // The calipers use the same tool, so on this page the press must start the probe and leave
    // them untouched.
    EXPECT_FALSE(res->calipers->read().first_set);
    drag(80, 50);  // half the tilt length of 1.8 cm / 0.01 cm / 3 = 60 pixels
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].frame, 0);
    // The probe stays at the press point; the drag to (80, 50) changes only its direction.
    EXPECT_EQ(requests[0].point, (std::array<double, 3>{50.0, 50.0, 0.0}));
    EXPECT_NEAR(requests[0].direction[0], 0.5, 1e-12);
    EXPECT_NEAR(requests[0].direction[2], std::sqrt(0.75), 1e-12);
    EXPECT_TRUE(requests[0].inner_layer);
    EXPECT_TRUE(requests[0].outer_layer);
    EXPECT_FALSE(requests[0].in_frame);
    EXPECT_DOUBLE_EQ(requests[0].prior, 1e10);
    EXPECT_EQ(res->redisplay_thickness->raise_count_value(), redisplays + 1);
    release(80, 50);
    EXPECT_FALSE(state->gestures.thickness_drag);
}

// Dividing the tilt length by a pixel size of zero would make it infinite, every drag short and
// the direction straight out of the plane. The expected result is that of a tilt length of zero,
// where any drag lies in the plane.
TEST_F(review_tools_test, a_pixel_size_of_zero_gives_the_thickness_probe_a_direction_in_the_plane)
{
    std::vector<thickness_request> requests;
    installed_thickness_measurement() = [&](thickness&, const thickness_request& request) {
        requests.push_back(request);
        return 0;
    };
    res->xscale->write(0.0);
    res->tool->write(tool_measure);
    res->current_task_page->write(thickness_page);
    press(50, 50);
    drag(80, 50);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].direction, (std::array<double, 3>{1.0, 0.0, 0.0}));
}

TEST_F(review_tools_test, without_a_thickness_measurement_the_probe_clears_and_raises_nothing)
{
    // Marked valid beforehand, so that the test can see the old result being cleared.
    res->thickness->read()->valid = true;
    res->tool->write(tool_measure);
    res->current_task_page->write(thickness_page);
    const std::uint32_t redisplays = res->redisplay_thickness->raise_count_value();
    press(50, 50);
    drag(80, 50);
    EXPECT_FALSE(res->thickness->read()->valid);
    EXPECT_EQ(res->redisplay_thickness->raise_count_value(), redisplays);
}

class rf_region_test : public review_tools_test {
protected:
    rf_region_test()
    {
        // A linear probe with 0.02 cm between vectors, sampled at 40 MHz: at 0.01 cm per pixel a
        // vector every 2 pixels and 40 * 2e6 * 0.01 / 154000 samples per pixel of depth.
        rf_probe.vectors = 127;
        rf_probe.vector_scale = rf_probe.effective_vector_scale = 0.02;
        rf_probe.rate_blocks.resize(1);
        rf_probe.rate_blocks[0].sample_rate = 40.0;
        res->rf_display->write(3);
        res->buf_rf->write(true);
        res->tool->write(tool_select);
    }
    // About 5.19 samples for each pixel of depth.
    static constexpr double samples_per_pixel = 40.0 * 2e6 * 0.01 / 154000.0;
    void select(int x0, int y0, int x1, int y1)
    {
        press(x0, y0);
        drag(x1, y1);
        release(x1, y1);
    }
    // The order is first vector, number of vectors, first sample, number of samples: starts with
    // counts, not starts with ends.
    std::array<long, 4> selection() const
    {
        return {res->rf_select_vector->read(), res->rf_select_vectors->read(), res->rf_select_sample->read(),
                res->rf_select_samples->read()};
    }
};

// Pixels 20 and 180 are vectors 10 and 90, which makes 81 with both ends counted. Depths 10 and
// 140 fall at samples 51.9 and 727.3, rounded outwards to 51 and 728. Without a filter the start
// drops to the even 50 and the end becomes 731, giving the even count 682.
TEST_F(rf_region_test, a_strain_region_selects_vectors_and_samples_in_even_pairs_without_a_filter)
{
    press(20, 10);
    ASSERT_TRUE(state->gestures.region_select);
    EXPECT_DOUBLE_EQ(state->gestures.region_corner_a.x, 10.0);  // RF vector
    EXPECT_DOUBLE_EQ(state->gestures.region_corner_a.y, 10 * samples_per_pixel);
    drag(180, 140);
    release(180, 140);
    const long s0 = static_cast<long>(std::floor(10 * samples_per_pixel));
    const long s1 = static_cast<long>(std::ceil(140 * samples_per_pixel));
    EXPECT_EQ(selection(), (std::array<long, 4>{10, 81, s0 - s0 % 2, s1 - s1 % 2 + 3 - (s0 - s0 % 2) + 1}));

    // With a filter length set the samples are not paired, so the region is 51 to 728, or 678
    // samples. Dragging from the far corner checks that the corners are put in order first.
    rf_probe.rate_blocks[0].filter_length = 8;
    select(180, 140, 20, 10);  // dragged the other way
    EXPECT_EQ(selection(), (std::array<long, 4>{10, 81, s0, s1 - s0 + 1}));
}

TEST_F(rf_region_test, a_region_of_a_tenth_or_less_clears_the_selection_and_large_ones_are_clamped)
{
    rf_probe.rate_blocks[0].filter_length = 8;
    // A tenth of 127 is 12.7, so 10 vectors are too few. The depth is ample here, so one narrow
    // side is enough to clear the selection.
    select(20, 10, 40, 140);  // 10 vectors of 127
    EXPECT_EQ(selection(), (std::array<long, 4>{0, 0, 0, 0}));
    // The corners fall at vectors -25 and 200 and well past sample 1000, so both ends of both
    // ranges have to be clamped.
    select(-50, -50, 400, 400);
    EXPECT_EQ(selection(), (std::array<long, 4>{0, 127, 0, 1000}));
}

TEST_F(rf_region_test, steered_probes_and_unusable_scales_start_no_region)
{
    rf_probe.steering_angles = {0.1, -0.1};
    press(20, 10);
    EXPECT_FALSE(state->gestures.region_select);
    release(20, 10);

    // The steering is cleared first, so that only the zero scale can refuse the second press.
    rf_probe.steering_angles.clear();
    res->rf_scale->write(0.0);
    press(20, 10);
    EXPECT_FALSE(state->gestures.region_select);
}

// While a contour gesture runs, press, drag and leave all go to that gesture's hook, whatever tool
// is chosen. Otherwise a press halfway through could start a second gesture.
TEST_F(review_tools_test, running_contour_gestures_take_every_event_through_their_hooks)
{
    struct hook_case {
        // A pointer to member lets one loop switch on each gesture's flag in turn.
        bool review_gestures::*flag;
        int drawing_events, selection_events;
    };
    int drawing_events = 0, selection_events = 0, draw_presses = 0, leaves = 0;
    mouse->contour_hooks.drawing_event = [&](const mouse_input&, const image_point&, bool leave) {
        ++drawing_events;
        leaves += leave ? 1 : 0;
    };
    mouse->contour_hooks.selection_event = [&](const mouse_input&, const image_point&, bool) { ++selection_events; };
    mouse->contour_hooks.draw_press = [&](const mouse_input&, const image_point&, bool) { ++draw_presses; };
    res->tool->write(tool_draw);
    // No gesture runs yet, so this press reaches draw_press. The stub only counts and starts no
    // drawing, which is why the loop sets the flags itself.
    press(10, 10);
    EXPECT_EQ(draw_presses, 1);
    for (const hook_case& c : {hook_case{&review_gestures::drawing, 3, 0}, hook_case{&review_gestures::vertex_drag, 3, 0},
                               hook_case{&review_gestures::contour_selecting, 0, 3}}) {
        drawing_events = selection_events = 0;
        state->gestures.*c.flag = true;
        press(10, 10);
        drag(20, 20);
        send(mouse_event_kind::leave, 20, 20);
        EXPECT_EQ(drawing_events, c.drawing_events);
        EXPECT_EQ(selection_events, c.selection_events);
        EXPECT_EQ(leaves, c.drawing_events > 0 ? 1 : 0);
        leaves = 0;
        wheel(10, 10, 120, 120);
        EXPECT_DOUBLE_EQ(res->review_zoom->read(), 1.0) << "no wheel zoom during a gesture";
        // The flag is cleared so that the next case has only its own gesture running.
        state->gestures.*c.flag = false;
    }
    // Still one: the three presses inside gestures never reached draw_press, although the Draw
    // tool was chosen throughout.
    EXPECT_EQ(draw_presses, 1);
}

TEST_F(review_tools_test, a_select_press_on_recorded_eight_bit_frames_starts_a_mask_contour)
{
    int mask_presses = 0;
    mouse->contour_hooks.mask_press = [&](const mouse_input&, const image_point&, bool) { ++mask_presses; };
    res->tool->write(tool_select);
    press(10, 10);
    EXPECT_EQ(mask_presses, 1);
    // The stub hook only counts, so it is the dispatch that sets mask_mode.
    EXPECT_TRUE(state->gestures.mask_mode);
    // Cleared so that the refusal of the next press comes from the RF data and not from a mask
    // already begun.
    state->gestures.mask_mode = false;
    res->buf_rf->write(true);  // RF data is not masked by drawing
    press(10, 10);
    EXPECT_EQ(mask_presses, 1);
}

} // namespace
