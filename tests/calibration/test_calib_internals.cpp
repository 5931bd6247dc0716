// The calibration working object over the resource record: its reactions to the image size and
// the detection settings, the region's clicks and messages, and line detection on rendered
// frames of a plane phantom.
#include "calibration/calib_internals.h"
#include "calibration/review_calibration_hooks.h"
#include "captured_log.h"
#include "positions/position_source_types.h"
#include "resources/resource_record.h"
#include "views/review_image_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

namespace {

// Counts the drawing calls by kind and ignores their coordinates. The kind is used directly as an
// index, so it must lie between 0 and 3.
class counting_drawing final : public review_image_drawing {
public:
    void draw_image_line(int, int, int, int, int kind) override { ++lines[kind]; }
    void draw_image_marker(int, int, int, int kind) override { ++markers[kind]; }
    int lines[4] = {};
    int markers[4] = {};
};

class calib_internals_test : public testing::Test {
protected:
    calib_internals_test()
    {
        // The object works over the global record, so the record and its image size must be in
        // place before the object is made.
        res = new resource_record();
        res->buf_width->write(768);
        res->buf_height->write(576);
        object = std::make_unique<calib_internals>();
    }
    ~calib_internals_test() override
    {
        // The object goes before the record it works over. The hooks are global, so they are
        // cleared to keep one test's installation from reaching the next.
        object.reset();
        installed_review_calibration_hooks() = {};
        delete res;
        res = nullptr;
    }

    // A phantom frame: a bright band whose top edge lies at image row slope * column + row0,
    // over a dark background, both with speckle. Columns in `gap` show no band.
    static image_handle phantom_frame(int width, int height, double slope, double row0, std::uint32_t seed,
                                      std::pair<int, int> gap = {-1, -1})
    {
        std::mt19937 random(seed);
        std::normal_distribution<double> speckle(0.0, 6.0);
        auto pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height);
        for (int c = 0; c < width; ++c) {
            const double edge = slope * c + row0;
            // The gap includes both its ends. The default of -1 to -1 lies left of column 0, so
            // every column then shows the band.
            const bool band = c < gap.first || c > gap.second;
            for (int r = 0; r < height; ++r) {
                // The band is 25 rows thick and begins at the first whole row at or below the
                // edge: an edge at 200.4 starts it at row 201. This rounding is part of why the
                // tests allow 1.5 pixels.
                const double base = band && r >= edge && r < edge + 25.0 ? 200.0 : 30.0;
                pixels[static_cast<std::size_t>(r) * width + c] =
                    static_cast<std::uint8_t>(std::clamp(base + speckle(random), 0.0, 255.0));
            }
        }
        return make_image_handle(std::move(pixels), width * height);
    }

    std::unique_ptr<calib_internals> object;
};

// Counts how often a redisplay is raised, comparing with the count before the first write because
// the set-up may already have raised some.
TEST_F(calib_internals_test, watched_changes_raise_one_redisplay_per_pass)
{
    const std::uint32_t before = res->redisplay_review_window->raise_count_value();
    res->cal_pixthresh->write(5);
    EXPECT_EQ(res->redisplay_review_window->raise_count_value(), before + 1);
    // These two writes run no change procedures, so they wait for the write of cal_invert. The
    // three changes together must then add a single raise, taking the total from one to two.
    res->cal_mingrad->write_no_changeprocs(7.0);
    res->cal_accept_ratio->write_no_changeprocs(0.7);
    res->cal_invert->write(true);
    EXPECT_EQ(res->redisplay_review_window->raise_count_value(), before + 2);
    res->cal_sigma->write(2.0);
    // Both kernels must follow the new sigma; one left at its old length would make upright and
    // inverted detection differ.
    EXPECT_EQ(object->kernel().length, 15);
    EXPECT_EQ(object->mirrored_kernel().length, 15);
}

TEST_F(calib_internals_test, a_height_change_resets_the_region_and_a_width_change_rebuilds_the_stripes)
{
    // Button value 1 adds a corner and 3 adds the last one and closes the region, here a triangle
    // starting at column 100.
    object->start_roi_definition();
    object->add_roi_point(100, 100, 1);
    object->add_roi_point(100, 400, 1);
    object->add_roi_point(300, 400, 3);
    EXPECT_EQ(object->roi().first_column(), 100);
    // Read while the triangle is in force, so the later comparison also shows that resetting the
    // region leaves the spacing alone.
    const int spacing = object->roi().stripe_spacing();

    res->buf_height->write(480);
    EXPECT_EQ(object->roi().vertex_counter(), 3) << "the image rectangle again";
    // Rows count from 0, so a height of 480 ends at row 479.
    EXPECT_EQ(object->roi().spans()[0].max_y, 479);
    EXPECT_EQ(object->roi().stripe_spacing(), spacing) << "a height change keeps the stripe layout";

    res->buf_width->write(1024);
    EXPECT_EQ(object->roi().spans().size(), 1024u);
    // 1024 columns over 20 stripes is 51.2, which comes out as 52. Twenty stripes at that spacing
    // reach across 19 * 52 = 988 columns, so all of them still fit.
    EXPECT_EQ(object->roi().stripe_spacing(), 52);
    EXPECT_EQ(object->roi().stripe_count(), 20);
}

// A half-drawn region belongs to the old image size, so it is dropped, and a closing click that
// arrives afterwards must not complete it.
TEST_F(calib_internals_test, a_size_change_during_a_definition_ends_it)
{
    object->start_roi_definition();
    object->add_roi_point(100, 100, 1);
    res->buf_width->write(640);
    EXPECT_FALSE(object->roi().defining());
    EXPECT_FALSE(object->add_roi_point(200, 200, 3));
}

TEST_F(calib_internals_test, region_clicks_write_their_prompts)
{
    object->start_roi_definition();
    // Nineteen corners in a shallow zigzag, followed by a twentieth below. The twentieth brings up
    // the prompt, and only the click with button 3 returns true.
    for (int i = 0; i < 19; ++i)
        EXPECT_FALSE(object->add_roi_point(20 * i, 100 + 10 * (i % 3), 1));
    EXPECT_FALSE(object->add_roi_point(500, 500, 1));
    EXPECT_EQ(res->cal_message_1->read(), "Now choose final point.");
    EXPECT_TRUE(object->add_roi_point(600, 50, 3));
    // The messages are blanked with 27 spaces, not emptied, so a comparison with an empty string
    // would fail.
    EXPECT_EQ(res->cal_message_1->read(), wxString(' ', 27));
    EXPECT_EQ(res->cal_message_2->read(), wxString(' ', 27));
}

TEST_F(calib_internals_test, settings_from_a_file_outside_the_sliders_range_are_clamped)
{
    struct stripes_case {
        long stripes;
        int count;
    };
    // 100 stripes over 768 columns are 8 apart, so 96 fit.
    for (const stripes_case& c : {stripes_case{0, 5}, {-7, 5}, {3, 5}, {20, 20}, {1000, 96}}) {
        // 0, -7 and 3 all end at the lower limit of 5. 1000 is cut to 100, and the spacing then
        // lowers that to 96.
        res->cal_stripes->write(c.stripes);
        EXPECT_EQ(object->roi().stripe_count(), c.count) << c.stripes;
    }
    // A negative sigma and a huge one must land on the shortest and longest kernels, 7 and 75, so
    // a bad file can neither give an empty kernel nor ask for an enormous one.
    res->cal_sigma->write(-1.0);
    EXPECT_EQ(object->kernel().length, 7);
    res->cal_sigma->write(1e12);
    EXPECT_EQ(object->kernel().length, 75);
}

TEST_F(calib_internals_test, a_phantom_line_is_found_within_a_pixel_at_both_ends)
{
    struct line_case {
        int width, height;
        long stripes;
        double slope, row0;
    };
    // Rising, falling and nearly flat lines, the last with a wider image and more stripes. Their
    // right-hand rows are 292.16, 246.4 and 201.2.
    const line_case cases[] = {
        {768, 576, 20, 0.12, 200.0}, {768, 576, 20, -0.2, 400.0}, {1024, 576, 100, 0.05, 150.0},
    };
    for (const line_case& c : cases) {
        // One object serves all the cases, so the size and stripe count must be written before the
        // frame is detected; a frame is only searched when its size matches the object's.
        res->buf_width->write(c.width);
        res->buf_height->write(c.height);
        res->cal_stripes->write(c.stripes);
        counting_drawing drawing;
        object->set_review_target(&drawing);
        object->detect_line(phantom_frame(c.width, c.height, c.slope, c.row0, 7), pose_handle(), 0);
        const calib_line_status& status = object->latest_status();
        EXPECT_EQ(status.decision, 1) << c.slope;
        EXPECT_TRUE(res->calib_line_avail->read());
        EXPECT_TRUE(res->cal_message_2->read().StartsWith("Consensus ")) << res->cal_message_2->read();
        EXPECT_TRUE(res->cal_message_2->read().EndsWith(": accept"));
        EXPECT_EQ(status.line[0], 0.0f);
        // The line's values are the left column, the right column, the row at the left and the row
        // at the right. The right column is the width itself, one past the last pixel, so the
        // expected row uses slope * width.
        EXPECT_EQ(status.line[1], static_cast<float>(c.width));
        EXPECT_NEAR(status.line[2], c.row0, 1.5) << c.slope;
        EXPECT_NEAR(status.line[3], c.slope * c.width + c.row0, 1.5) << c.slope;
        EXPECT_EQ(drawing.markers[3], object->roi().stripe_count()) << "one edge marker per stripe";
        EXPECT_EQ(drawing.lines[1], object->roi().stripe_count()) << "one band line per stripe";
        EXPECT_EQ(drawing.lines[2], 1) << "the fitted line";
        // The drawing ends with this pass of the loop while the object lives on, so the target is
        // cleared first.
        object->set_review_target(nullptr);
    }
}

TEST_F(calib_internals_test, upside_down_the_flipped_frame_gives_the_mirrored_line)
{
    object->detect_line(phantom_frame(768, 576, 0.1, 200.0, 3), pose_handle(), 0);
    // Kept as a copy, because the second detection replaces the latest status.
    const calib_line_status normal = object->latest_status();
    ASSERT_EQ(normal.decision, 1);

    // The same phantom flipped: its band's bottom side is now its top, scanned from the bottom.
    const image_handle upright = phantom_frame(768, 576, 0.1, 200.0, 3);
    auto flipped = std::make_unique<std::uint8_t[]>(768 * 576);
    // Row r takes row 575 - r, so the line's left end moves from about row 200 to about 375.
    for (int r = 0; r < 576; ++r)
        std::copy_n(upright.image() + (575 - r) * 768, 768, flipped.get() + r * 768);
    res->cal_invert->write(true);
    object->detect_line(make_image_handle(std::move(flipped), 768 * 576), pose_handle(), 0);
    const calib_line_status& mirrored = object->latest_status();
    ASSERT_EQ(mirrored.decision, 1);
    EXPECT_NEAR(mirrored.line[2], 575 - normal.line[2], 1.5);
    EXPECT_NEAR(mirrored.line[3], 575 - normal.line[3], 1.5);
}

// Each frame must give decision 2, with a message that tells an unfittable line from one that too
// few stripes support.
TEST_F(calib_internals_test, frames_without_a_usable_line_are_rejected)
{
    struct reject_case {
        const char* what;
        image_handle frame;
        const char* message;
    };
    auto blank = std::make_unique<std::uint8_t[]>(768 * 576);
    std::fill_n(blank.get(), 768 * 576, 30);
    // Only 100 bytes where 768 * 576 = 442368 are expected: the detection must reject the frame
    // without reading past its end.
    auto short_frame = std::make_unique<std::uint8_t[]>(100);
    // In the last case the band covers columns 0 to 299, and 8 of the 20 stripes fall on it. A
    // line can be fitted there, so the rejection comes from the consensus and not from the fit.
    const reject_case cases[] = {
        {"no band", make_image_handle(std::move(blank), 768 * 576), "Invalid best fit line"},
        {"a frame shorter than its size", make_image_handle(std::move(short_frame), 100), "Invalid best fit line"},
        {"a band over half the width only", phantom_frame(768, 576, 0.0, 250.0, 5, {300, 767}), "Consensus 8/20: reject"},
    };
    for (const reject_case& c : cases) {
        // Set to true first, so that finding it false shows the rejection cleared it.
        res->calib_line_avail->write(true);
        object->detect_line(c.frame, pose_handle(), 0);
        EXPECT_EQ(object->latest_status().decision, 2) << c.what;
        EXPECT_FALSE(res->calib_line_avail->read()) << c.what;
        EXPECT_EQ(res->cal_message_2->read(), c.message) << c.what;
    }
}

TEST_F(calib_internals_test, while_a_region_is_defined_or_the_size_differs_no_line_is_found)
{
    object->start_roi_definition();
    // This frame holds a clear flat line, so the rejection can only come from the open definition.
    object->detect_line(phantom_frame(768, 576, 0.0, 250.0, 1), pose_handle(), 0);
    EXPECT_EQ(object->latest_status().decision, 2);
    EXPECT_EQ(res->cal_message_2->read(), "Invalid best fit line");
    EXPECT_EQ(object->latest_status().line[1], 0.0f);

    // The record's size moved, the object's procedure has not run yet.
    res->buf_width->write_no_changeprocs(640);
    res->buf_width->commit_pending_write();
    const int decision = object->latest_status().decision;
    // The decision is already 2, so a fresh rejection would look the same. The marker text shows
    // that the detection returned without reporting at all.
    res->cal_message_2->write("unchanged");
    object->detect_line(phantom_frame(640, 576, 0.0, 250.0, 1), pose_handle(), 0);
    EXPECT_EQ(object->latest_status().decision, decision);
    EXPECT_EQ(res->cal_message_2->read(), "unchanged");
}

TEST_F(calib_internals_test, detections_feed_temporal_calibration_while_it_runs_and_a_region_stops_it)
{
    object->detect_line(phantom_frame(768, 576, 0.0, 250.0, 4), pose_handle(), 1'000);
    EXPECT_TRUE(object->temporal_state().rings().lines.empty()) << "not running: nothing recorded";
    // Live imaging and a position source are set before the start, and the running state is
    // asserted because the rest of the test depends on it.
    res->toggle_live->write(true);
    res->position_source->write(sensor_fastrak);
    object->start_temporal_calibration();
    ASSERT_TRUE(object->temporal_state().running());
    object->detect_line(phantom_frame(768, 576, 0.0, 250.0, 4), pose_handle(), 2'000);
    // One sample, not two: the frame at time 1000 came before the start and must not appear.
    ASSERT_EQ(object->temporal_state().rings().lines.size(), 1u);
    const line_sample& recorded = object->temporal_state().rings().lines[0];
    EXPECT_EQ(recorded.time, 2'000u);
    EXPECT_NEAR(recorded.height, 250.0, 1.5);
    EXPECT_TRUE(object->temporal_state().line_valid());
    object->start_roi_definition();
    EXPECT_FALSE(object->temporal_state().running());
}

// Goes through the installed function table instead of calling the object, so a hook that is
// missing or wired to the wrong method shows up here.
TEST_F(calib_internals_test, the_installed_hooks_reach_the_object)
{
    install_calibration_review_hooks();
    review_calibration_hooks& hooks = installed_review_calibration_hooks();
    counting_drawing drawing;
    hooks.set_review_window(object.get(), &drawing);
    hooks.draw_roi(object.get(), 2);
    EXPECT_EQ(drawing.lines[2], 4) << "the image rectangle's four edges";
    object->start_roi_definition();
    EXPECT_FALSE(hooks.add_roi_point(object.get(), 10, 10, 1));
    EXPECT_FALSE(hooks.add_roi_point(object.get(), 10, 300, 1));
    EXPECT_TRUE(hooks.add_roi_point(object.get(), 500, 300, 3));
    hooks.detect_line(object.get(), phantom_frame(768, 576, 0.0, 250.0, 2), pose_handle(), 0);
    // Checks only that a decision was reached; accept and reject both pass, since the region is
    // now a triangle that covers part of the image.
    EXPECT_NE(object->latest_status().decision, 0);
}

} // namespace
