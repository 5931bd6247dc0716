/*
 * Drives the digitiser's settings through the shared resource values and checks how it reacts:
 * what is clamped, what is measured again and what restarts. A test builds a source, writes a
 * value through res and reads back the corrected value, a counter, the board's recorded calls or
 * the frames that reached the consumer. Because the reactions show up straight after the write, a
 * counter has to be read before the change and compared afterwards. Tests that need frames also
 * move on with poll_after, as delivery depends on elapsed time.
 */
#include "rf_digitiser_fixture.h"

#include "captured_log.h"

#include <algorithm>
#include <string>

namespace {

// Counts entries that equal the whole text, arguments included, so "delay_trigger 5000" does not
// match the same call with another delay.
int count_calls(const simulated_rf_digitiser& board, const std::string& call)
{
    return static_cast<int>(std::count(board.calls().begin(), board.calls().end(), call));
}

TEST_F(digitiser_test, a_rate_block_beyond_the_probe_selects_the_first)
{
    make_source();
    res->rf_freq->write(3);
    EXPECT_EQ(res->rf_freq->read(), 0);
}

TEST_F(digitiser_test, focal_zones_are_held_within_the_probe)
{
    rf_probe.segments = 3;
    make_source();
    res->rf_focii->write(5);
    EXPECT_EQ(res->rf_focii->read(), 3);
    // With three zones in the probe and two in use, the first zone can be 0 or 1, so a request for
    // 2 comes back as 3 - 2 = 1.
    res->rf_focii->write(2);
    res->rf_focus->write(2);
    EXPECT_EQ(res->rf_focus->read(), 1) << "three zones less the two used";
}

TEST_F(digitiser_test, a_filter_the_probe_lacks_is_reset)
{
    make_source();
    // Filter 2 is one the probe has, so it must survive; this shows that the later 0 comes from
    // filter 3 and not from a general reset.
    res->rf_filter->write(2);
    EXPECT_EQ(res->rf_filter->read(), 2);
    res->rf_filter->write(3);
    res->rf_freq->write(0);
    res->rf_probe->write(4);  // a probe change reapplies the rate block
    EXPECT_EQ(res->rf_filter->read(), 0);
}

TEST_F(digitiser_test, the_crop_sets_the_rf_window_unless_frames_are_recorded)
{
    make_source();
    res->rf_select_vector->write(5);
    // At 0.01 cm per pixel and 0.03 cm per vector, 30 pixels are 10 vectors; the window starts one
    // earlier, at 9.
    res->vid_xpos->write(30);
    EXPECT_EQ(res->rf_vector_offset->read(), 9);
    EXPECT_EQ(res->rf_select_vector->read(), 0) << "the selection starts afresh";

    // A nonzero frame count stands for recorded data. The window describes how those frames are
    // laid out, so moving the crop to 60 must not shift it to 19.
    res->buf_frames->write(10);
    res->vid_xpos->write(60);
    EXPECT_EQ(res->rf_vector_offset->read(), 9);
}

TEST_F(digitiser_test, a_timing_setting_while_acquiring_measures_again_and_restarts)
{
    make_listening_source();
    gage->start(3);
    ASSERT_EQ(res->rf_timing->read(), 2);
    const std::uint32_t restarts = res->rf_restart->read();
    // Starting has already timed the vectors, so the test compares with this count rather than
    // with zero.
    const int timing_captures = count_calls(*board, "delay_trigger 5000");

    res->rf_tx_fire->write(1.0);
    EXPECT_EQ(res->rf_restart->read(), restarts + 1);
    EXPECT_TRUE(gage->is_acquiring());
    EXPECT_EQ(count_calls(*board, "delay_trigger 5000"), timing_captures + 1) << "timed again on channel B";
    EXPECT_EQ(res->rf_timing->read(), 2);
    poll_after(60 * millisecond);
    EXPECT_EQ(consumer.frames.size(), 1u);
}

TEST_F(digitiser_test, a_timing_setting_while_idle_only_forgets_the_timing)
{
    make_source();
    // Timing can be measured without starting acquisition, which gives the idle case something to
    // forget.
    gage->pre_get_vector_timing(2);
    ASSERT_EQ(res->rf_timing->read(), 2);
    res->tx_fire_var->write(5);
    EXPECT_EQ(res->rf_timing->read(), 0);
    EXPECT_FALSE(gage->is_acquiring());
}

TEST_F(digitiser_test, a_changed_window_restarts_acquisition)
{
    make_listening_source();
    gage->start(3);
    const int captures = board->captures_started();
    // The frame count also keeps the crop from replacing the window, so the 500 samples written
    // next stay in force and a frame holds 64 * 500 = 32000 values.
    res->buf_frames->write(1);  // the window is set from elsewhere, as when a file is read
    res->rf_samples->write(500);
    EXPECT_GT(board->captures_started(), captures);
    poll_after(60 * millisecond);
    ASSERT_EQ(consumer.frames.size(), 1u);
    EXPECT_EQ(consumer.frames[0].rf.size(), 64u * 500u);
}

// One settings change in review, with the exact number of recalculation and redraw requests it
// must cause. Zero is a requirement too: it catches needless work.
struct review_case {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must reach
    // res without help from the fixture object.
    void (*change)();
    int display;
    int recalculations;
    int redraws;
};

class digitiser_review : public digitiser_test, public testing::WithParamInterface<review_case> {};

TEST_P(digitiser_review, redraws_or_recalculates_what_the_change_needs)
{
    make_source();
    // Live display goes off and the display mode is set before the counters are read, so that
    // requests caused by this preparation are not counted.
    res->buf_rf->write(true);
    res->toggle_live->write(false);
    res->rf_display->write(GetParam().display);
    const std::uint32_t recalculations = res->strain_recalc->read();
    const std::uint32_t redraws = res->rf_redraw->read();
    GetParam().change();
    EXPECT_EQ(res->strain_recalc->read() - recalculations, static_cast<std::uint32_t>(GetParam().recalculations));
    EXPECT_EQ(res->rf_redraw->read() - redraws, static_cast<std::uint32_t>(GetParam().redraws));
}

// Writing read() + 1 guarantees a value that differs from the current one. The same change appears
// under displays 3 and 1 because the answer depends on the display: gamma recalculates under 3 but
// merely redraws under 1, and a new algorithm under 1 needs neither.
INSTANTIATE_TEST_SUITE_P(cases, digitiser_review,
    testing::Values(review_case{"noise_redraws", [] { res->strain_noise->write(res->strain_noise->read() + 1); }, 3, 0, 1},
                    review_case{"algorithm_recalculates", [] { res->strain_algorithm->write(res->strain_algorithm->read() + 1); }, 3, 1, 1},
                    review_case{"selection_recalculates", [] { res->rf_select_samples->write(40); }, 3, 1, 1},
                    review_case{"gamma_on_strain", [] { res->rf_log_gamma->write(2.0); }, 3, 1, 1},
                    review_case{"gamma_on_bscan", [] { res->rf_log_gamma->write(2.0); }, 1, 0, 1},
                    review_case{"algorithm_on_bscan", [] { res->strain_algorithm->write(res->strain_algorithm->read() + 1); }, 1, 0, 0}),
    [](const testing::TestParamInfo<review_case>& info) { return std::string(info.param.what); });

TEST_F(digitiser_test, the_timing_procedure_follows_the_rate_cap_and_the_delay)
{
    make_listening_source();
    gage->start(3);
    // The delay changes while acquisition runs. After 100 ms nothing may have arrived; after 100 +
    // 150 = 250 ms the 200 ms have passed and exactly one frame is there.
    res->vid_group_delay->write(200);
    poll_after(100 * millisecond);
    EXPECT_TRUE(consumer.frames.empty()) << "now 200 ms of delay";
    poll_after(150 * millisecond);
    EXPECT_EQ(consumer.frames.size(), 1u);
}

// --- Automatic crop -----------------------------------------------------------------

TEST_F(digitiser_test, auto_crop_fits_the_window_to_the_data)
{
    make_source();
    gage->pre_get_vector_timing(2);
    res->rf_timing->write(0);  // crop is offered before acquisition or while it runs
    gage->auto_crop();
    // 600 samples less twice the filter half, at 0.00154 cm each, in 0.01 cm pixels.
    EXPECT_EQ(res->buf_height->read(), static_cast<int>((600 - 16) * 0.00154 / 0.01));
    EXPECT_EQ(res->buf_width->read(), static_cast<int>(64 * 0.03 / 0.01));
    // The top skips the filter's half length: 8 * 0.00154 / 0.01 = 1.23, cut to 1, plus one pixel
    // gives 2.
    EXPECT_EQ(res->vid_ypos->read(), static_cast<int>(8 * 0.00154 / 0.01) + 1);
    EXPECT_EQ(res->vid_xpos->read(), 0);
}

TEST_F(digitiser_test, auto_crop_with_too_small_a_scale_changes_nothing)
{
    make_source();
    gage->pre_get_vector_timing(2);
    res->rf_timing->write(0);
    // At this scale the 584 usable samples, about 0.9 cm, would need nearly 9000 pixels, so the
    // crop must warn and leave both dimensions as they were.
    res->rf_scale->write(0.0001);
    const int width = res->buf_width->read();
    const int height = res->buf_height->read();
    captured_log log;
    gage->auto_crop();
    EXPECT_TRUE(log.contains(wxLOG_Warning, "The rf scale is currently too small for all the data to fit in the maximum\n"
                                            "window dimensions. Please increase the scale and try again.\n"));
    EXPECT_EQ(res->buf_width->read(), width);
    EXPECT_EQ(res->buf_height->read(), height);
}

TEST_F(digitiser_test, auto_crop_leaves_recorded_data_alone)
{
    make_source();
    res->buf_frames->write(3);
    const int width = res->buf_width->read();
    gage->auto_crop();
    EXPECT_EQ(res->buf_width->read(), width);
}

}  // namespace
