// The review view's change procedure without a window: display modes, the frame taken per
// mode, the live repaint cap, zoom, keys, poses and the calibration hooks.
#include "review_test_support.h"

#include "acquisition/image_source_type.h"
#include "calibration/review_calibration_hooks.h"
#include "positions/paired_frame_access.h"
#include "resources/display_derivation.h"
#include "views/globcmap.h"
#include "views/review_picture.h"
#include "segmentation/contour_object.h"
#include "strain/rf_review_services.h"
#include "thickness/thickness.h"

#include <wx/defs.h>

#include <cmath>

namespace {

// Stands in for the real window so that the view's decisions can be checked without one. It
// reports a fixed size and default scroll bars and ignores what is written to them, so tests read
// scrolling from state->frame. Repaint requests are only counted, never carried out, which lets a
// test tell a frame that was shown from one that was dropped.
class fake_review_window final : public review_window_port {
public:
    std::pair<int, int> outer_size() const override { return {300, 200}; }
    scroll_bar_state scroll_bar(scroll_orientation) const override { return {}; }
    void set_scroll_bar(scroll_orientation, const scroll_bar_state&) override {}
    void request_repaint() override { ++repaints; }
    void nudge_width() override {}
    void set_background_colour(const rgb8& colour) override { background = colour; }

    int repaints = 0;
    rgb8 background;
};

// Builds a view over an 8 x 4 buffer and the fake window. Tests drive it mostly by writing
// resources, whose change events reach the view before write() returns, and then look at the
// view's public fields.
class review_state_test : public review_test {
protected:
    review_state_test()
    {
        // The size is written before the view is made, so the view starts out with 8 x 4.
        res->buf_width->write(8);
        res->buf_height->write(4);
        state = std::make_unique<review_state>(window, nullptr);
    }
    ~review_state_test() override
    {
        // The view goes first, while the hooks and services it may use are still installed. Those
        // are shared beyond one test and hold lambdas that refer to a test's local objects, so
        // they must be emptied before the next test runs.
        state.reset();
        installed_review_calibration_hooks() = {};
        installed_rf_review_services() = {};
    }

    // Shows whether the view has joined or left an event, since the count goes up and down with
    // it.
    int listeners(base_res_t* event) const { return event->read_worrylist_length(nullptr); }

    // RF frames keep their display bytes, and their B-scan conversion is `bscan` throughout.
    static void use_flat_bscan_conversion(std::uint8_t bscan)
    {
        // This conversion leaves its output arguments untouched. The fixture's destructor does not
        // remove it, so a test that calls this helper ends with install_rf_display_conversion({}).
        install_rf_display_conversion([](const std::int16_t*, std::int32_t, std::unique_ptr<std::uint8_t[]>&,
                                         std::int32_t&, std::int32_t&, bool) {});
        // bscan is captured by value because the lambda outlives this call.
        installed_rf_review_services().filter_rf = [bscan](const std::int16_t*, std::int32_t, std::uint8_t* out,
                                                           std::int32_t size, bool) { std::fill_n(out, size, bscan); };
    }

    // A valid frame record of an image source.
    static vid_stat_t live_record(const image_handle& frame, int width, int height, int size)
    {
        // The size is passed apart from width and height so that a test can build a record whose
        // parts contradict each other.
        vid_stat_t record;
        record.frame = frame;
        record.width = width;
        record.height = height;
        record.size = size;
        record.valid = true;
        return record;
    }

    // Publishes a live frame as an image source does.
    void deliver(vid_stat_t& record)
    {
        // Only the address is passed on, so the record must live until the call returns. The view
        // has handled the frame by then, and tests check the result on the next line.
        res->video_capture_event->write(&record);
    }

    // Declared before the view that is built on it, so it is destroyed after it.
    fake_review_window window;
    std::unique_ptr<review_state> state;
};

// The view must listen to one capture event at a time. Choosing a position source while live moves
// it from the video event to the paired one, and switching live off leaves that too. No frame was
// recorded here, so recorded mode ends up without an image.
TEST_F(review_state_test, live_switching_chooses_the_mode_and_the_capture_event_it_joins)
{
    res->toggle_live->write(true);  // positions recorded, but no position source
    EXPECT_EQ(state->review_display_mode, review_live);
    EXPECT_EQ(listeners(res->video_capture_event), 1);
    // The mode is chosen again when the source changes, without switching live off and on.
    res->position_source->write(sensor_fastrak);
    EXPECT_EQ(state->review_display_mode, review_live_paired);
    EXPECT_EQ(listeners(res->video_capture_event), 0);
    EXPECT_EQ(listeners(res->live_pos_capture_event), 1);
    EXPECT_EQ(state->pointer_status, 3);
    res->toggle_live->write(false);
    EXPECT_EQ(state->review_display_mode, review_recorded);
    EXPECT_EQ(listeners(res->live_pos_capture_event), 0);
    EXPECT_FALSE(state->have_image);
}

TEST_F(review_state_test, without_image_sources_the_mode_stays)
{
    // Clearing the list in place makes live switching find no image source, so the request has no
    // effect on the mode.
    res->vid_card_list->read()->clear();
    res->toggle_live->write(true);
    EXPECT_EQ(state->review_display_mode, review_recorded);
}

// Adding the second frame does not move the view, as the current index is still 0. An index of 7
// with two frames recorded is ignored and the last good picture stays, but a frame count of 0
// takes the picture away.
TEST_F(review_state_test, recorded_frames_follow_the_current_frame_and_a_bad_index_keeps_the_last)
{
    const image_handle first = grey_frame(8, 4, 10), second = grey_frame(8, 4, 20);
    record(first);
    record(second);
    EXPECT_TRUE(state->have_image);
    EXPECT_EQ(state->shown_image, first);
    res->buf_current_frame->write(1);
    EXPECT_EQ(state->shown_image, second);
    res->buf_current_frame->write(7);
    EXPECT_EQ(state->shown_image, second);
    frame_buffer->erase_frames(0, 0);
    res->buf_frames->write(0);
    EXPECT_FALSE(state->have_image);
}

TEST_F(review_state_test, an_image_size_below_1_shows_nothing)
{
    record(grey_frame(8, 4, 10));
    res->buf_width->write(0);
    // Raises the image event so that the view looks at the frame again with the new width.
    res->im->write();
    EXPECT_FALSE(state->have_image);
    // The stored width is held at 1, not 0, even though nothing is shown.
    EXPECT_EQ(state->frame.image_width, 1);
}

// The live record's own size replaces the buffer's 8 x 4. The B-scan buffer has to grow with it,
// to one byte per pixel: 16 * 6 = 96.
TEST_F(review_state_test, live_frames_set_the_image_size_and_reset_the_scroll)
{
    res->toggle_live->write(true);
    // A scroll left over from the old size, which must not carry over to a picture of another
    // size.
    state->frame.scroll_x = 5;
    vid_stat_t record = live_record(grey_frame(16, 6, 99), 16, 6, 96);
    deliver(record);
    EXPECT_TRUE(state->have_image);
    EXPECT_EQ(state->shown_image, record.frame);
    EXPECT_EQ(state->frame.image_width, 16);
    EXPECT_EQ(state->image_size, 96);
    EXPECT_EQ(state->bscan_buffer.size(), 96u);
    EXPECT_EQ(state->frame.scroll_x, 0);
}

// Width and height claim 96 pixels but the image holds 16 bytes. The record has to be refused
// before any of its sizes are taken over, so the width is still 8 and no repaint is asked for.
TEST_F(review_state_test, a_live_record_smaller_than_its_size_is_not_shown)
{
    res->toggle_live->write(true);
    const int repaints = window.repaints;
    vid_stat_t record = live_record(grey_frame(4, 4, 1), 16, 6, 16);  // fewer bytes than 16 x 6
    deliver(record);
    EXPECT_NE(state->shown_image, record.frame);
    EXPECT_EQ(state->frame.image_width, 8);
    EXPECT_EQ(window.repaints, repaints);
}

// The expected count is samples times vectors, 4 * 2 = 8. Seven samples are refused although the
// display bytes match 8 x 4; the same record with eight is drawn, so the sample count alone
// decides.
TEST_F(review_state_test, a_live_rf_frame_of_the_wrong_sample_count_is_not_shown)
{
    res->buf_rf->write(true);
    res->rf_samples->write(4);
    res->rf_vectors->write(2);
    res->toggle_live->write(true);
    const int repaints = window.repaints;
    vid_stat_t record = live_record(rf_frame(7, 8, 4), 8, 4, 32);
    deliver(record);
    EXPECT_EQ(window.repaints, repaints);
    record.frame = rf_frame(8, 8, 4);
    deliver(record);
    EXPECT_EQ(window.repaints, repaints + 1);
    EXPECT_TRUE(state->have_image);
}

// The rate is in repaints per second, and 0 means no cap. The expected number is out of ten
// delivered frames.
struct cap_case {
    long rate;
    int expected_repaints;
};

TEST_F(review_state_test, the_live_display_rate_caps_repaints)
{
    // Frames at 50 per second: with 25 per second at most one repaint per 40 ms.
    for (const auto& c : {cap_case{25, 4}, cap_case{0, 10}}) {
        res->display_rate->write(c.rate);
        res->toggle_live->write(true);
        // The clock counts in units of 100 ns. The long gap keeps the first frame from being held
        // back by an earlier repaint.
        clock->advance(10'000'000);  // a second after switching live on
        vid_stat_t record = live_record(grey_frame(8, 4, 1), 8, 4, 32);
        const int before = window.repaints;
        // Frames are 20 ms apart. Four repaints fit frames 1, 4, 7 and 10, which are 60 ms apart:
        // a gap of exactly 40 ms does not yet count as enough, or frames 1, 3, 5, 7 and 9 would
        // give five.
        for (int i = 0; i < 10; ++i) {
            clock->advance(200'000);
            deliver(record);
        }
        EXPECT_EQ(window.repaints - before, c.expected_repaints) << c.rate;
        // The next rate starts from a fresh switch to live.
        res->toggle_live->write(false);
    }
}

TEST_F(review_state_test, the_zoom_status_text_follows_changes_of_zoom_and_layout)
{
    res->lock_zoom->write(true);  // the window does not refit the zoom
    // The blank is a marker: any text the view writes replaces it, and if it is still there the
    // view wrote nothing.
    res->alert_string->write(" ");
    res->review_zoom->write(state->frame.zoom_x);  // the same zoom: no text
    EXPECT_EQ(res->alert_string->read(), " ");
    res->review_zoom->write(2.5);
    EXPECT_EQ(res->alert_string->read(), "Review zoom factor 2.50");
    EXPECT_DOUBLE_EQ(state->frame.zoom_x, 2.5);
    res->alert_string->write(" ");
    // A change of layout announces the zoom again even though the factor is still 2.5.
    res->rf_display->write(2);
    EXPECT_EQ(res->alert_string->read(), "Review zoom factor 2.50");
}

// The measurement belongs to the frames it was made on. Recording one changes the frame count, and
// both the flag and the stored profile must go, so that old values cannot be taken for the new
// frames.
TEST_F(review_state_test, a_new_frame_count_clears_the_thickness_measurement)
{
    thickness* measurement = res->thickness->read();
    measurement->valid = true;
    measurement->profile = {1.0, 2.0};
    record(grey_frame(8, 4, 1));
    EXPECT_FALSE(measurement->valid);
    EXPECT_TRUE(measurement->profile.empty());
}

// One key press: the number of frames, the index before it and the index wanted after it.
struct key_case {
    int key;
    long frames, current, expected;
};

// Left and right stop at the ends, 0 and frames - 1. Up and down jump to frames that have a
// contour, and a key with nowhere to go still counts as handled.
TEST_F(review_state_test, arrow_keys_step_through_frames_and_contoured_frames)
{
    // The contoured frames are deliberately out of order: 2, 7, 5. Up from 3 gives 7, which is
    // stored ahead of 5, although 5 is nearer. With only 7 frames, index 7 does not exist and up
    // gives 5. Down from 6 gives 5, not the 2 that is stored first.
    contour_object& object = res->object->read()[0];
    object.frames.resize(3);
    object.frames[0].frame = 2;
    object.frames[1].frame = 7;
    object.frames[2].frame = 5;
    const key_case cases[] = {
        {WXK_RIGHT, 10, 9, 9}, {WXK_RIGHT, 10, 4, 5}, {WXK_LEFT, 10, 0, 0}, {WXK_LEFT, 10, 4, 3},
        {WXK_UP, 10, 3, 7},    {WXK_UP, 7, 3, 5},     {WXK_DOWN, 10, 6, 5}, {WXK_DOWN, 10, 3, 2},
        {WXK_DOWN, 10, 2, 2},
    };
    for (const auto& c : cases) {
        res->buf_frames->write(c.frames);
        res->buf_current_frame->write(c.current);
        EXPECT_TRUE(state->key_down(c.key));
        EXPECT_EQ(res->buf_current_frame->read(), c.expected) << c.key << " from " << c.current;
    }
}

// Letters work in either case, which is why the test mixes them. The return value tells the caller
// whether the key was used: it is true for a known key even when it changes nothing, and false for
// 'Q', so that key can be passed on.
TEST_F(review_state_test, letter_keys_toggle_and_scale_and_others_pass_on)
{
    const bool frame_shown = res->display_frame->read();
    EXPECT_TRUE(state->key_down(WXK_SPACE));
    EXPECT_NE(res->display_frame->read(), frame_shown);
    EXPECT_TRUE(state->key_down('c'));
    EXPECT_FALSE(res->display_cog->read());
    EXPECT_TRUE(state->key_down('P'));
    EXPECT_TRUE(res->display_pixels->read());
    // The threshold is a global outside the view, so these two keys are checked through it: 'x'
    // brings it to 15 and 'Z' takes it back to 10.
    EXPECT_TRUE(state->key_down('x'));
    EXPECT_DOUBLE_EQ(concavity_threshold, 15.0);
    EXPECT_TRUE(state->key_down('Z'));
    EXPECT_DOUBLE_EQ(concavity_threshold, 10.0);
    // The redraw is checked by how often its event is raised. The count must stay the same for 'l'
    // while rf_display is not 3 and grow by one once it is.
    const auto redraws = res->rf_redraw->raise_count_value();
    EXPECT_TRUE(state->key_down('l'));  // not in strain display: nothing
    EXPECT_EQ(res->rf_redraw->raise_count_value(), redraws);
    res->rf_display->write(3);
    EXPECT_TRUE(state->key_down('L'));
    EXPECT_EQ(res->rf_redraw->raise_count_value(), redraws + 1);
    EXPECT_FALSE(strain_raw_output);
    EXPECT_FALSE(state->key_down('Q'));
}

// All the offsets and angles are non-zero and the two scales differ, so a swapped axis or a
// missing step in either direction would spoil the round trip. A point of the frame lies in its
// plane, so z must come back as 0.
TEST_F(review_state_test, world_and_frame_coordinates_round_trip_through_pose_and_calibration)
{
    res->xtrans->write(1.5);
    res->ytrans->write(-2.0);
    res->azimuth->write(30.0);
    res->roll->write(-12.0);
    res->xscale->write(0.02);
    res->yscale->write(0.03);
    record(grey_frame(8, 4, 1), pose(10, 20, 30, 45, 10, 5));
    point3 world;
    ASSERT_TRUE(state->frame_to_world(10, 20, world));
    point3 back;
    ASSERT_TRUE(state->world_to_frame(&world, &back, 1));
    EXPECT_NEAR(back.x, 10.0, 1e-9);
    EXPECT_NEAR(back.y, 20.0, 1e-9);
    EXPECT_NEAR(back.z, 0.0, 1e-9);
}

// Without a pose there is nothing to map with, so frame_to_world() fails as well and the caller
// must not use its output.
TEST_F(review_state_test, a_recorded_frame_without_a_pose_has_no_pose)
{
    record(grey_frame(8, 4, 1));  // recorded without positions, RES_POS_REC still on
    pose_handle found;
    EXPECT_FALSE(state->displayed_image(found));
    point3 world;
    EXPECT_FALSE(state->frame_to_world(1, 1, world));
    // Turning position recording off must not make the missing pose count as present.
    res->pos_rec->write(false);
    EXPECT_FALSE(state->displayed_image(found));
}

// Records the calibration calls the review view makes.
struct calibration_recorder {
    int lines = 0, points = 0, regions = 0;
    std::uint64_t line_time = 0;
    // The hooks keep a pointer to this recorder, so it must outlive every call the view can make
    // through them.
    void install()
    {
        auto& hooks = installed_review_calibration_hooks();
        hooks.detect_line = [this](calib_internals*, const image_handle&, const pose_handle&, std::uint64_t time) {
            ++lines;
            line_time = time;
        };
        hooks.detect_point = [this](calib_internals*, const image_handle&, const pose_handle&, const point3&) { ++points; };
        // Only calls with style 2 are counted, so a region drawn in another style would show up as
        // a missing one.
        hooks.draw_roi = [this](calib_internals*, int style) { regions += style == 2; };
    }
};

// Runs the hooks five times under changing conditions. Two rules hold throughout: an availability
// flag is reset even when nothing is detected, and a region is drawn whenever there is an image.
TEST_F(review_state_test, calibration_hooks_run_only_under_their_conditions)
{
    calibration_recorder calls;
    calls.install();
    // The recorder's address serves as a non-null handle; the recorder's hooks never look through
    // it.
    auto* active = reinterpret_cast<calib_internals*>(&calls);  // only passed on
    res->calib_active->write(active);
    record(grey_frame(8, 4, 1), pose(0, 0, 0, 0, 0, 0));
    state->run_calibration_hooks();
    EXPECT_EQ(calls.lines, 1);
    EXPECT_EQ(calls.regions, 1);

    // While the user is marking the scale line by hand, no line is detected, yet the flag still
    // has to be cleared.
    res->calib_line_avail->write(true);
    res->calib_defining_scaleline->write(true);
    state->run_calibration_hooks();
    EXPECT_EQ(calls.lines, 1);
    EXPECT_FALSE(res->calib_line_avail->read());

    res->calib_defining_scaleline->write(false);
    res->current_task_page->write(5);  // pointer calibration wants live paired frames
    res->calib_point_avail->write(true);
    state->run_calibration_hooks();
    EXPECT_EQ(calls.points, 0);
    EXPECT_FALSE(res->calib_point_avail->read());

    res->current_task_page->write(2);
    res->calib_line_avail->write(true);
    res->buf_width->write(9);  // the frame no longer matches the buffer size
    res->buf_width->write(8);
    record(grey_frame(8, 4, 1));  // a frame without a pose
    // Moves to the second frame, the one without a pose. Line detection needs a pose, so the count
    // stays at 1.
    res->buf_current_frame->write(1);
    state->run_calibration_hooks();
    EXPECT_EQ(calls.lines, 1);
    EXPECT_FALSE(res->calib_line_avail->read());

    frame_buffer->erase_frames(0, 0);
    res->buf_frames->write(0);
    res->calib_point_avail->write(true);
    state->run_calibration_hooks();  // no image: only the resets
    EXPECT_FALSE(res->calib_point_avail->read());
    // One region for each of the four runs that had an image, including the one without a pose,
    // and none for the last run.
    EXPECT_EQ(calls.regions, 4);  // nothing is drawn without an image
}

// During a sweep, live frames are held back until a volume is complete, and then its best frame is
// shown from the recorded buffer. Each round delivers a live frame before recording it, so the
// buffer holds n frames while delivery n is handled.
TEST_F(review_state_test, a_motor_sweep_shows_its_best_frame_at_the_end_of_each_volume)
{
    // Three volumes of two steps; the best figure of the first volume is frame 1.
    res->buf_rf->write(true);
    res->rf_samples->write(4);
    res->rf_vectors->write(2);
    res->rf_display->write(3);
    res->flapping->write(true);
    res->flap_mode->write(1);
    res->flap_steps->write(2);
    res->flap_volumes->write(3);
    res->recording_now->write(true);
    std::vector<float> figures = {9.0f, 5.0f, 3.0f};
    std::vector<const std::int16_t*> converted;
    auto& services = installed_rf_review_services();
    services.strain_snr = [&](const std::int16_t*, bool centred) {
        EXPECT_TRUE(centred);
        // Indexed by the number of frames recorded so far, so a call during delivery n gets
        // figures[n].
        return figures[frame_buffer->images.size()];
    };
    services.filter_rf = [&](const std::int16_t* rf, std::int32_t, std::uint8_t*, std::int32_t, bool force) {
        // Forced conversions are left out; only the unforced ones are checked below.
        if (!force)
            converted.push_back(rf);
    };
    res->toggle_live->write(true);
    vid_stat_t live = live_record(rf_frame(8, 8, 4), 8, 4, 32);
    int repaints = window.repaints;
    for (int n = 0; n < 3; ++n) {
        deliver(live);
        // With two steps per volume, delivery 2 is the first of the next volume, and only then is
        // the finished one shown. The count is taken from before the loop, so this also proves
        // that recording a frame asks for no repaint.
        EXPECT_EQ(window.repaints - repaints, n == 2 ? 1 : 0) << n;
        record(rf_frame(8, 8, 4));
    }
    EXPECT_EQ(best_sweep_frame, 1);
    EXPECT_EQ(state->shown_image, frame_buffer->images[1]);
    ASSERT_EQ(converted.size(), 1u);
    // Showing frame 1 passes the samples of frame 0, the one before it, through the filter once
    // without force.
    EXPECT_EQ(converted[0], frame_buffer->images[0].rf());
}

// The position within a volume depends on the number of steps, so 0 would mean dividing by zero.
// With no volume to wait for, each delivered frame must be drawn at once in both modes.
TEST_F(review_state_test, a_motor_sweep_without_steps_divides_by_nothing_and_shows_every_frame)
{
    res->rf_display->write(3);
    res->flapping->write(true);
    res->recording_now->write(true);
    res->flap_steps->write(0);
    res->toggle_live->write(true);
    vid_stat_t live = live_record(grey_frame(8, 4, 1), 8, 4, 32);
    for (const long mode : {1L, 2L}) {
        res->flap_mode->write(mode);
        const int repaints = window.repaints;
        deliver(live);
        EXPECT_EQ(window.repaints, repaints + 1) << mode;
    }
}

// A change procedure that asks the view for its pose while the paired event is being raised.
class pose_asker final : public base_functor {
public:
    // Holds the view by reference and stores one answer for each time the event is raised, so the
    // view must outlive it.
    explicit pose_asker(const review_state& view) : state(view) {}
    void operator()() override { answers.push_back(state.displayed_image(pose)); }
    const review_state& state;
    pose_handle pose;
    std::vector<bool> answers;
};

// A paired event carries image, probe pose, pointer pose, pointer status and time together. The
// view keeps them all, but displayed_image() gives the pose only while the event is being raised.
TEST_F(review_state_test, paired_frames_bring_their_pose_time_and_pointer)
{
    vid_stat_t frame_record = live_record(grey_frame(8, 4, 5), 8, 4, 32);
    paired_frame paired{&frame_record, pose(0, 0, 0, 0, 0, 0), pose(1, 2, 0.5f, 0, 0, 0), 1, 777};
    // The reader ignores its argument and returns the local record, captured by reference. A later
    // change to paired is therefore seen at the next event.
    installed_paired_frame_reader() = [&](const vidpos_stat_t*) { return paired; };
    calibration_recorder calls;
    calls.install();
    res->calib_active->write(reinterpret_cast<calib_internals*>(&calls));
    res->current_task_page->write(5);
    res->position_source->write(sensor_fastrak);
    res->toggle_live->write(true);
    ASSERT_EQ(state->review_display_mode, review_live_paired);
    pose_asker asker(*state);
    // Joins the same event as the view, which is how it gets to ask during the pass.
    res->live_pos_capture_event->add_proc(&asker);

    // Its address is only a non-null token for the event; the reader above never looks at it.
    int paired_value = 0;
    res->live_pos_capture_event->write(reinterpret_cast<vidpos_stat_t*>(&paired_value));
    EXPECT_EQ(state->shown_image, frame_record.frame);
    EXPECT_EQ(state->shown_pose, paired.probe_pose);
    EXPECT_EQ(state->shown_time, 777u);
    EXPECT_EQ(state->pointer_status, 1);
    EXPECT_NEAR(state->pointer.pixel_x, 100.0, 1e-9);  // 1 cm at 0.01 cm per pixel
    EXPECT_NEAR(state->pointer.pixel_y, 200.0, 1e-9);
    // The same 0.01 per pixel applies off the plane: 0.5 / 0.01 = 50.
    EXPECT_NEAR(state->pointer.distance, 50.0, 1e-6);
    ASSERT_EQ(asker.answers, std::vector<bool>{true});  // during the pass of the event
    pose_handle after;
    EXPECT_FALSE(state->displayed_image(after));  // outside it, as during a paint
    state->run_calibration_hooks();
    EXPECT_EQ(calls.points, 1);

    // With status 3 the new frame is still taken, but no point may be calibrated from it, so the
    // count below stays at 1.
    paired.pointer_status = 3;  // the pointer went out of view
    res->live_pos_capture_event->write(reinterpret_cast<vidpos_stat_t*>(&paired_value));
    EXPECT_EQ(state->pointer_status, 3);
    state->run_calibration_hooks();
    EXPECT_EQ(calls.points, 1);
    // Both the functor and the reader refer to locals of this test, and the fixture's destructor
    // clears neither, so they are taken out here.
    res->live_pos_capture_event->remove_proc(&asker);
    installed_paired_frame_reader() = {};
}

// The scroll applies to x when the pictures are side by side and to y when they are stacked. The
// placements are listed in the order in which compose() returns them.
struct layout_case {
    const char* what;
    bool side_by_side;
    int scroll;
    std::vector<std::array<double, 4>> placements;  // x, y, width, height
};

// A picture outside the client area must be left out of the list, not returned with an empty size.
// One that is partly visible is cut: side by side, the second starts at 8 in a width of 10 and
// keeps 2 columns.
TEST_F(review_state_test, the_dual_rf_display_places_its_pictures_and_drops_one_scrolled_away)
{
    use_flat_bscan_conversion(9);
    globcmap_t cmap;
    review_picture picture;
    res->lock_zoom->write(true);
    res->buf_rf->write(true);
    res->rf_display->write(2);
    res->rf_dual_display->write(true);
    record(rf_frame(8, 8, 4));
    // An 8 x 4 image at zoom 1 in a client area of 10 x 6: two images need 16 x 4 or 8 x 8.
    const layout_case cases[] = {
        {"side by side", true, 0, {{0.1, 2.1, 8, 4}, {8.1, 2.1, 2, 4}}},
        {"side by side, RF picture scrolled away", true, 8, {{0.1, 2.1, 8, 4}}},
        {"stacked", false, 0, {{0.1, 2.1, 8, 4}, {0.1, 0.1, 8, 2}}},  // the B-scan below, cut by the window
        {"stacked, RF picture scrolled away", false, 4, {{0.1, 0.1, 8, 4}}},
    };
    for (const auto& c : cases) {
        view_frame& frame = state->frame;
        frame.side_by_side = c.side_by_side;
        // The layout is changed first, then the zoom and viewport are worked out for it. The
        // scroll is written last, so that compose() sees the value of the case.
        frame.apply_zoom_change();
        frame.update_viewport(10, 6);
        (c.side_by_side ? frame.scroll_x : frame.scroll_y) = c.scroll;
        const std::vector<picture_placement> placed = picture.compose(*state, cmap);
        // Stops the test on a mismatch, since the loop below indexes both lists.
        ASSERT_EQ(placed.size(), c.placements.size()) << c.what;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_DOUBLE_EQ(placed[i].x, c.placements[i][0]) << c.what << " " << i;
            // y is measured from the bottom of the window: a picture 4 high at the top of 6 starts
            // at 6 - 4 = 2, plus the offset of 0.1.
            EXPECT_DOUBLE_EQ(placed[i].y, c.placements[i][1]) << c.what << " " << i;
            EXPECT_EQ(placed[i].width, c.placements[i][2]) << c.what << " " << i;
            EXPECT_EQ(placed[i].height, c.placements[i][3]) << c.what << " " << i;
        }
    }
    install_rf_display_conversion({});
}

// Each end of a scale line shows as it is placed, not at the view's next repaint for another reason.
TEST_F(review_state_test, a_scale_line_end_placed_while_marking_is_drawn_at_once)
{
    res->calib_defining_scaleline->write(true);
    // The first value has only one end in place, with -10, -10 for the other; the second has both.
    // Each write must cause a repaint of its own.
    for (const scale_point_pos_t& ends : {scale_point_pos_t{10, 20, -10, -10}, scale_point_pos_t{10, 20, 200, 30}}) {
        const int drawn = window.repaints;
        res->calib_scale_points->write(ends);
        // Asks for more than before and not for exactly one, as the number of repaints per write
        // does not matter here.
        EXPECT_GT(window.repaints, drawn) << ends.x2;
    }
    res->calib_defining_scaleline->write(false);
}

TEST_F(review_state_test, background_and_colour_map_changes_reach_the_window)
{
    res->background->write("#102030");
    // Two hex digits per channel: 10, 20 and 30 are 16, 32 and 48.
    EXPECT_EQ(window.background, (rgb8{16, 32, 48}));
    // Cleared by hand so that only the colour map event can have set it again.
    state->frame.pixel_maps_pending = false;
    res->cmap_changed->write();
    EXPECT_TRUE(state->frame.pixel_maps_pending);
}

// inject is the user's switch, while injected is the expected outcome, which also depends on the
// source type and on live mode.
struct injection_case {
    const char* what;
    std::int32_t source_type;
    bool inject;
    bool live;
    double opacity;
    bool injected;
};

// The picture must go to exactly one place: either compose() returns nothing to draw and the
// scanner gets the RGB bytes, or it returns placements and the scanner gets nothing. The switch,
// live mode and one of the three Sonix RF source types are all needed for the first.
TEST_F(review_state_test, live_rf_of_a_sonix_rf_source_is_handed_to_the_scanner_instead_of_drawn)
{
    use_flat_bscan_conversion(200);
    globcmap_t cmap;
    review_picture picture;
    std::int32_t source_type = 0;
    std::vector<std::uint8_t> injected;
    // Both functions capture locals by reference, so changing source_type in the loop changes the
    // source that the view sees.
    installed_live_source_link() = {[&] { return source_type; },
                                    [&](const std::uint8_t* rgb, int width, int height) {
                                        // Copies three bytes per pixel so that the picture can be
                                        // compared after compose() has returned.
                                        injected.assign(rgb, rgb + std::size_t(width) * height * 3);
                                        return false;
                                    }};
    res->lock_zoom->write(true);
    res->buf_rf->write(true);
    res->rf_samples->write(4);
    res->rf_vectors->write(2);
    res->rf_display->write(2);
    auto pixels = std::make_unique<std::uint8_t[]>(32);
    for (int i = 0; i < 32; ++i)
        pixels[i] = std::uint8_t(10 + 7 * i);
    // Eight samples match 4 * 2, as a live RF frame with another count would be refused.
    const image_handle frame = make_rf_image_handle(std::make_unique<std::int16_t[]>(8), 8, std::move(pixels), 32);
    const std::uint8_t* shown = frame.image();

    std::vector<std::uint8_t> mapped(8 * 4 * 3), blended(8 * 4 * 3);
    // The expected bytes come from the same colour map: plain mapping for full opacity, and a
    // blend for 0.5 over a B-scan of 200, the value that the flat conversion writes.
    cmap.map_image_rgb(shown, 8, 4, mapped.data(), 8, 4, 0, 0, false);
    const std::vector<std::uint8_t> bscan(32, 200);
    cmap.blend_with_underlay(shown, 8, 4, blended.data(), 8, 4, 0, 0, 0.5, bscan.data());
    // If the two pictures were equal, the case with the B-scan underneath could not tell them
    // apart.
    ASSERT_NE(mapped, blended);

    const injection_case cases[] = {
        {"Sonix RF", image_source_ultrasonix_rf, true, true, 1.0, true},
        {"Sonix P RF", image_source_ultrasonixp_rf, true, true, 1.0, true},
        {"Sonix T RF, over its B-scan", image_source_ultrasonixt_rf, true, true, 0.5, true},
        {"injection off", image_source_ultrasonix_rf, false, true, 1.0, false},
        {"another RF source", image_source_gage_rf, true, true, 1.0, false},
        {"the Sonix B-mode source", image_source_ultrasonix, true, true, 1.0, false},
        {"recorded frames", image_source_ultrasonix_rf, true, false, 1.0, false},
    };
    for (const injection_case& c : cases) {
        source_type = c.source_type;
        injected.clear();
        res->ultrasonix_inject->write(c.inject);
        res->bscan_opacity->write(c.opacity);
        res->toggle_live->write(c.live);
        vid_stat_t live = live_record(frame, 8, 4, 32);
        if (c.live)
            deliver(live);
        else
            record(frame);
        // A client area of 8 x 4 shows the whole image at zoom 1, so the injected picture has the
        // size of the expected ones.
        state->frame.update_viewport(8, 4);
        ASSERT_TRUE(state->have_image) << c.what;
        const std::vector<picture_placement> placed = picture.compose(*state, cmap);
        if (c.injected) {
            EXPECT_TRUE(placed.empty()) << c.what << ": nothing is drawn";
            EXPECT_EQ(injected, c.opacity == 1.0 ? mapped : blended) << c.what;
        } else {
            EXPECT_FALSE(placed.empty()) << c.what;
            EXPECT_TRUE(injected.empty()) << c.what;
        }
    }
    // The link refers to locals of this test and is not cleared by the fixture, so it is emptied
    // here along with the conversion.
    installed_live_source_link() = {};
    install_rf_display_conversion({});
}

} // namespace
