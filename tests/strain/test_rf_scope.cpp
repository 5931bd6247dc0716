// The RF oscilloscope's arithmetic: the window of vectors and samples, the scales, the traces'
// values and the ticks and their text, and whether there is anything to show.
#include "strain/probe_definition.h"
#include "strain/rf_scope.h"
#include "tests/strain/rf_test_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace rf_utility;

// Checks how the RF oscilloscope turns settings into a drawing: plan_rf_scope fits the requested
// window to the frame and sets the scales, and rf_scope_ticks and rf_scope_traces then work from
// that layout. Settings and layout must match, so a changed gain, window or display type is
// followed by a new plan. The layout and tick tests start from the settings built here, which
// cover a whole frame; the trace tests read theirs from the shared resources and the global probe.
rf_scope_settings scope(long samples, long vectors)
{
    rf_scope_settings s;
    s.frame_samples = samples;
    s.frame_vectors = vectors;
    s.samples = samples;
    s.vectors = vectors;
    s.sample_rate = 40;
    s.filter_length = 17;
    s.has_rate_block = true;
    return s;
}

TEST(rf_scope_layout, the_window_is_clamped_to_the_frame_and_steered_vectors_step_by_their_group)
{
    rf_scope_settings s = scope(1000, 127);
    rf_scope_layout l;
    // Starting at vector 120 of 127 leaves 7 traces of the 20 asked for, and starting at sample
    // 900 of 1000 leaves 100 of the 500.
    s.start_vector = 120;
    s.vectors = 20;
    s.start_sample = 900;
    s.samples = 500;
    ASSERT_TRUE(plan_rf_scope(s, 600, 400, l));
    EXPECT_EQ(l.first_vector, 120);
    EXPECT_EQ(l.traces, 7) << "only the vectors up to the last one";
    EXPECT_EQ(l.first_sample, 900);
    EXPECT_EQ(l.count, 100);

    s = scope(1000, 3 * 127);
    s.steered = true;
    s.focii = 3;
    // With steering the start counts groups of three vectors and the angle counts from 1 within
    // its group: 3 * 10 + (2 - 1) = 31.
    s.start_vector = 10;
    s.angle = 2;
    s.vectors = 4;
    ASSERT_TRUE(plan_rf_scope(s, 600, 400, l));
    EXPECT_EQ(l.first_vector, 31);
    EXPECT_EQ(l.step, 3);
    EXPECT_EQ(l.traces, 4) << "vectors 31, 34, 37 and 40";

    for (const auto& [w, h, samples] : {std::tuple{0, 400, 1000L}, std::tuple{600, 0, 1000L}, std::tuple{600, 400, 0L}}) {
        rf_scope_settings empty = scope(samples, 4);
        EXPECT_FALSE(plan_rf_scope(empty, w, h, l)) << w << " " << h << " " << samples;
    }
}

TEST(rf_scope_layout, full_scale_and_gain_set_the_amplitude)
{
    struct scale_case {
        const char* probe;
        long gain;
        double y_scale;  // pixels per sample unit with one trace 400 high
    };
    // The gain is a percentage of full scale, so a smaller one enlarges the trace: a range of
    // 16384 at gain 200 gives 400 * 100 / (200 * 16384) = 200 / 16384 pixels a unit.
    const scale_case cases[] = {{"Sonix L14", 100, 400.0 / 65536},       {"Terason 12L5V", 100, 400.0 / 16384},
                                {"Ultrasonix C5", 100, 400.0 / 65536},   {"Other", 50, 800.0 / 65536},
                                {"Terason 5C2A", 200, 200.0 / 16384}};
    for (const scale_case& c : cases) {
        rf_scope_settings s = scope(1000, 1);
        s.probe_name = c.probe;
        s.gain = c.gain;
        rf_scope_layout l;
        ASSERT_TRUE(plan_rf_scope(s, 600, 400, l));
        EXPECT_DOUBLE_EQ(l.y_scale, c.y_scale) << c.probe << " " << c.gain;
    }
}

TEST(rf_scope_ticks, time_ticks_are_whole_microseconds_or_nanoseconds_fitting_three_times)
{
    rf_scope_settings s = scope(1001, 2);
    rf_scope_layout l;
    ASSERT_TRUE(plan_rf_scope(s, 600, 400, l));
    // 1001 samples have 1000 gaps over 600 pixels. A third of the width is 333 samples or 8.3
    // microseconds, cut to 8, and 8 * 40 * 0.6 = 192 pixels.
    ASSERT_DOUBLE_EQ(l.x_step, 0.6);
    scope_ticks t = rf_scope_ticks(s, l);
    ASSERT_GE(t.vertical.size(), 2u);
    EXPECT_DOUBLE_EQ(t.vertical[1] - t.vertical[0], 192) << "8 microseconds at 40 MHz";
    EXPECT_EQ(t.text, "Vertical ticks 8 microseconds, horizontal ticks +/- 100% FSD");
    EXPECT_EQ(t.horizontal.size(), 5u) << "the first band's bottom, then each band's centre and top";

    s = scope(2001, 1);
    s.start_sample = 0;
    s.samples = 2001;
    s.sample_rate = 4000;  // a third of the width is 0.17 microseconds
    ASSERT_TRUE(plan_rf_scope(s, 600, 400, l));
    t = rf_scope_ticks(s, l);
    EXPECT_EQ(t.text, "Vertical ticks 166 nanoseconds, horizontal ticks +/- 100% FSD");

    s.sample_rate = 4e6;  // under a nanosecond: no time ticks
    t = rf_scope_ticks(s, l);
    EXPECT_TRUE(t.vertical.empty());
    EXPECT_EQ(t.text, "Horizontal ticks +/- 100% FSD");

    s.display_type = 4;
    ASSERT_TRUE(plan_rf_scope(s, 600, 400, l));
    EXPECT_EQ(rf_scope_ticks(s, l).text, "Horizontal ticks +/- 180 degrees");
}

TEST(rf_scope_ticks, no_ticks_without_axes_or_gain_and_no_time_ticks_without_a_rate)
{
    rf_scope_settings s = scope(1001, 2);
    rf_scope_layout l;
    ASSERT_TRUE(plan_rf_scope(s, 600, 400, l));
    s.draw_axes = false;
    EXPECT_TRUE(rf_scope_ticks(s, l).text.empty());
    s.draw_axes = true;
    // Planning still succeeds at a zero or negative gain; it is the ticks that are withheld, their
    // text included.
    for (long gain : {0L, -5L}) {
        s.gain = gain;
        ASSERT_TRUE(plan_rf_scope(s, 600, 400, l));
        EXPECT_TRUE(rf_scope_ticks(s, l).text.empty()) << gain;
    }
    s.gain = 100;
    // NaN answers false to every ordered comparison, so a check written as rate <= 0 would let it
    // through. The horizontal ticks need no rate and stay.
    for (double rate : {0.0, -40.0, std::nan("")}) {
        s.sample_rate = rate;
        ASSERT_TRUE(plan_rf_scope(s, 600, 400, l));
        const scope_ticks t = rf_scope_ticks(s, l);
        EXPECT_TRUE(t.vertical.empty()) << rate;
        EXPECT_EQ(t.text, "Horizontal ticks +/- 100% FSD") << rate;
    }
}

class rf_scope_traces_test : public rf_test_session {
protected:
    void SetUp() override
    {
        rf_test_session::SetUp();
        rf_probe = cleared_probe_definition();
        probe_rate_block block;
        block.sample_rate = 40;
        block.filter_length = 3;
        block.filter_half = 1;
        // Only the middle taps are set, so each output depends on its own sample alone; 65536
        // stands for a factor of 1 and 131072 for 2.
        block.filter_pairs = {{{0, 65536, 0}, {0, 0, 0}}, {{0, 65536, 0}, {0, 131072, 0}}};
        rf_probe.filters = 2;
        rf_probe.rate_blocks = {block};
        rf_probe.centre_freq = rf_probe.baseband_freq = 10;
        res->rf_freq->write(0);
        res->rf_samples->write(100);
        res->rf_vectors->write(2);
        res->rfscope_s->write(100);
        res->rfscope_v->write(2);
        base_res_t::make_pending_writes_happen();
        // Two vectors of 100 samples lie end to end, each constant, so the height of a trace tells
        // which vector it came from.
        for (int n = 0; n < 200; ++n)
            frame.push_back(static_cast<std::int16_t>(n < 100 ? 1000 : -500));
    }

    // Runs the whole path from the written display type to the traces, and leaves settings and
    // layout in the fixture, where the tests find the scale and band centres after the call. With
    // 100 samples, 990 pixels over 99 gaps make 10 pixels a sample.
    std::vector<scope_trace> traces_of(long type, scope_traces_result expected = scope_traces_result::drawn)
    {
        res->rfscope_display_type->write(type);
        base_res_t::make_pending_writes_happen();
        settings = current_rf_scope_settings();
        EXPECT_TRUE(plan_rf_scope(settings, 990, 400, layout));
        std::vector<scope_trace> traces;
        EXPECT_EQ(rf_scope_traces(frame.data(), static_cast<long>(frame.size()), settings, layout, traces), expected)
            << type;
        return traces;
    }

    std::vector<std::int16_t> frame;
    rf_scope_settings settings;
    rf_scope_layout layout;
};

TEST_F(rf_scope_traces_test, each_type_draws_its_value_in_its_band)
{
    struct type_case {
        long type;
        double value0, value1;  // of vector 0 and 1 mid-window
    };
    // Filter 1 gives (x, 2x); magnitude √5 x; phase atan2(real, imaginary).
    const type_case cases[] = {{0, 1000, -500},
                               {1, 1000, -500},
                               {2, 2000, -1000},
                               {3, std::sqrt(5.0) * 1000, std::sqrt(5.0) * 500},
                               {4, std::atan2(1.0, 2.0), std::atan2(-1.0, -2.0)}};
    for (const type_case& c : cases) {
        const std::vector<scope_trace> traces = traces_of(c.type);
        ASSERT_EQ(traces.size(), 2u);
        ASSERT_EQ(traces[0].size(), 100u);
        EXPECT_DOUBLE_EQ(traces[0][50].x, 5 + 50 * 10.0);
        EXPECT_NEAR(traces[0][50].y, c.value0 * layout.y_scale + layout.centre(0), 1e-9) << c.type;
        EXPECT_NEAR(traces[1][50].y, c.value1 * layout.y_scale + layout.centre(1), 1e-9) << c.type;
    }
    // The layout is the one left by type 4, the last case: 400 / (2 bands * 2 pi), about 31.8
    // pixels a radian. A case added after it would change what is checked here.
    EXPECT_NEAR(layout.y_scale, 400 / (2 * 2 * M_PI), 1e-12) << "phase bands hold -pi to pi";
}

TEST_F(rf_scope_traces_test, baseband_shifts_by_the_centre_frequency)
{
    // 10 MHz at 40 MHz: a quarter turn a sample; (x, 2x) turns to (a cos - b sin, -(b cos + a sin)).
    const std::vector<scope_trace> traces = traces_of(5);
    // These four samples pass through every quarter of a turn; the expected values are -1000,
    // 2000, 1000 and -2000, within rounding.
    for (int m : {10, 11, 12, 13}) {
        const double turn = m * M_PI / 2;
        const double a = std::trunc(1000 * std::cos(turn) - 2000 * std::sin(turn));
        EXPECT_NEAR(traces[0][static_cast<std::size_t>(m)].y, a * layout.y_scale + layout.centre(0), 1e-6) << m;
    }
    rf_probe.rate_blocks[0].sample_rate = 0;  // no rate: no shift
    const std::vector<scope_trace> unshifted = traces_of(5);
    // Sample 11 tells the two apart: a shift would give 2000 there, while sample 12 would read
    // 1000 either way.
    EXPECT_NEAR(unshifted[0][11].y, 1000 * layout.y_scale + layout.centre(0), 1e-6);
}

TEST_F(rf_scope_traces_test, frames_windows_and_gains_that_give_no_traces)
{
    std::vector<scope_trace> traces;
    settings = current_rf_scope_settings();
    ASSERT_TRUE(plan_rf_scope(settings, 990, 400, layout));
    EXPECT_EQ(rf_scope_traces(nullptr, 0, settings, layout, traces), scope_traces_result::none) << "a B-mode frame";
    // 150 values cannot fill the 2 vectors of 100 samples that the settings describe.
    EXPECT_EQ(rf_scope_traces(frame.data(), 150, settings, layout, traces), scope_traces_result::none);

    // Each setting is put back before the next is tried, so that a refusal has a single cause.
    res->rfscope_s->write(1);
    base_res_t::make_pending_writes_happen();
    traces_of(1, scope_traces_result::none);  // one sample has no spacing
    res->rfscope_s->write(100);
    res->rfscope_gain->write(0);
    base_res_t::make_pending_writes_happen();
    traces_of(1, scope_traces_result::none);
    res->rfscope_gain->write(100);
    base_res_t::make_pending_writes_happen();
    traces_of(8, scope_traces_result::none);

    // With a filter length of zero the 100 stored values of a vector are 50 pairs: there is no raw
    // RF to draw, and neighbouring points lie two samples apart, 20 pixels instead of 10.
    rf_probe.rate_blocks[0].filter_length = 0;
    EXPECT_TRUE(traces_of(0, scope_traces_result::raw_of_pairs).empty());
    const std::vector<scope_trace> pairs = traces_of(2);
    ASSERT_EQ(pairs[0].size(), 50u) << "stored pairs: half as many points";
    EXPECT_DOUBLE_EQ(pairs[0][1].x - pairs[0][0].x, 2 * layout.x_step);
}

// Either flag is enough, provided the block index is within the list and the block is valid, as a
// new block is by default. With one block, indexes 1 and -1 fall just outside at both ends.
TEST(rf_scope_viable, a_usable_probe_block_and_rf_to_show)
{
    probe_definition probe;
    probe.rate_blocks.resize(1);
    EXPECT_TRUE(rf_scope_viable(probe, 0, false, true));
    EXPECT_TRUE(rf_scope_viable(probe, 0, true, false));
    EXPECT_FALSE(rf_scope_viable(probe, 0, false, false));
    EXPECT_FALSE(rf_scope_viable(probe, 1, true, true));
    EXPECT_FALSE(rf_scope_viable(probe, -1, true, true));
    probe.rate_blocks[0].valid = false;
    EXPECT_FALSE(rf_scope_viable(probe, 0, true, true));
}

}  // namespace
