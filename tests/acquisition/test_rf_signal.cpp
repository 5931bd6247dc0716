/*
 * Checks the arithmetic that turns a raw RF capture into a frame, using small hand-made signals
 * and probes. Edges of the transmit pulse give firing starts and pulse widths, from which a
 * typical width and a smallest spacing are taken. The display geometry turns a crop in pixels into
 * a window of samples and vectors, and the assembly copies that window out of the capture, zone by
 * zone. The functions are called directly with plain values, so no board or fixture is involved.
 */
#include "acquisition/rf_display_geometry.h"
#include "acquisition/rf_frame_assembly.h"
#include "acquisition/rf_transmit_fire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(transmit_fire_edges, follow_the_threshold_and_the_polarity)
{
    // Two pulses: samples 2 to 4, and sample 7 alone. A leading edge is the first sample past the
    // threshold, a trailing edge the first one back below it.
    const std::vector<std::int16_t> positive{0, 0, 3000, 3000, 3000, 0, 0, 3000, 0};
    const transmit_fire_signal up{positive.data(), static_cast<std::int64_t>(positive.size()), 2000, true};
    EXPECT_EQ(up.next_leading_edge(0, 9), 2);
    EXPECT_EQ(up.next_trailing_edge(2, 9), 5);
    // Sample 3 lies inside the first pulse and is no edge, so the search goes on to the next rise
    // at 7.
    EXPECT_EQ(up.next_leading_edge(3, 9), 7);
    EXPECT_EQ(up.next_leading_edge(3, 7), -1) << "the end is excluded";
    EXPECT_EQ(up.previous_trailing_edge(7), 5);
    // Looking back from inside the first pulse finds nothing, as the first fall comes later, at 5.
    EXPECT_EQ(up.previous_trailing_edge(4), -1);

    // The mirrored signal with the polarity flag off must give the same edges, while the threshold
    // is still passed as a positive number.
    std::vector<std::int16_t> negative(positive);
    for (auto& s : negative)
        s = static_cast<std::int16_t>(-s);
    const transmit_fire_signal down{negative.data(), static_cast<std::int64_t>(negative.size()), 2000, false};
    EXPECT_EQ(down.next_leading_edge(0, 9), 2);
    EXPECT_EQ(down.next_trailing_edge(2, 9), 5);
    EXPECT_EQ(up.next_leading_edge(0, 9) , down.next_leading_edge(0, 9));

    // A level exactly at the threshold is no crossing.
    const std::vector<std::int16_t> touching{0, 2000, 0};
    const transmit_fire_signal touch{touching.data(), 3, 2000, true};
    EXPECT_EQ(touch.next_leading_edge(0, 3), -1);
}

TEST(typical_pulse_width, drops_outliers_one_at_a_time)
{
    // Zero widths are ignored, and the width farthest from the mean is dropped until the rest
    // agree. For {500, 500, 500, 40, 900} the mean is 488 and 40 goes first; the mean is then 600
    // and 900 goes, leaving 500. A distance of 1 is tolerated, as in {600, 602}, but a distance of
    // 2 is not.
    const struct {
        std::vector<int> widths;
        int expected;
    } cases[] = {
        {{600, 600, 600}, 600},
        {{600, 601, 599, 900}, 600},
        {{600, 602}, 601},
        {{600, 0, 604, 0}, 604},  // the mean 602 is 2 away from both: the first goes
        {{}, 0},
        {{0, 0}, 0},
        {{500, 500, 500, 40, 900}, 500},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typical_pulse_width(c.widths), c.expected) << ::testing::PrintToString(c.widths);
}

TEST(smallest_spacing, looks_at_the_first_entries_only)
{
    // The second argument counts gaps, not entries: three gaps give 1000, 990 and 1010, and the
    // fourth adds 3500 - 3000 = 500. A count beyond the list is cut to what is there.
    const std::vector<int> starts{0, 1000, 1990, 3000, 3500};
    EXPECT_EQ(smallest_spacing(starts, 3), 990);
    EXPECT_EQ(smallest_spacing(starts, 4), 500);
    EXPECT_EQ(smallest_spacing(starts, 99), 500);
    // Fewer than two starts have no gap, which is reported as 0; callers must not take that for a
    // real spacing.
    EXPECT_EQ(smallest_spacing({7}, 1), 0);
    EXPECT_EQ(smallest_spacing({}, 3), 0);
}

// Has neither radius nor steering angles; the tests below add these to a copy to get the curved
// and compounding cases.
probe_definition linear_probe()
{
    probe_definition probe;
    probe.name = "Test linear";
    probe.vectors = 128;
    probe.vector_scale = 0.03;
    probe.effective_vector_scale = 0.03;
    return probe;
}

probe_rate_block block_50mhz(int filter_half, int filter_length)
{
    probe_rate_block block;
    block.sample_rate = 50;
    block.filter_half = filter_half;
    block.filter_length = filter_length;
    return block;
}

TEST(rf_display_geometry, of_a_linear_probe_follows_the_crop)
{
    // 0.01 cm per pixel, 0.00154 cm per sample at 50 MHz, 0.03 cm between vectors.
    const rf_window window = rf_display_geometry({30, 100, 300, 200}, 0.01, linear_probe(), block_50mhz(8, 17),
                                                 1, rf_geometry_variant::construction);
    // The crop's rows 100 to 300 are 1.0 to 3.0 cm. The window is widened by the filter's half
    // length and a small margin at both ends, so the filter has data at the edges: samples 640 up
    // to 1958.
    EXPECT_EQ(window.sample_offset, 649 - 8 - 1);           // int(1.0 / 0.00154) = 649
    EXPECT_EQ(window.sample_offset + window.samples, 1948 + 8 + 2);  // int(3.0 / 0.00154) = 1948
    // Columns 30 to 330 are 0.3 to 3.3 cm, or vectors 10 to 110; with the margins the window runs
    // from 9 up to 112.
    EXPECT_EQ(window.vector_offset, 10 - 1);
    EXPECT_EQ(window.vector_offset + window.vectors, 110 + 2);

    // A crop of 2000 pixels spans 20 cm, some 666 vectors, and starts at zero, so both the lower
    // and the upper limits come into play.
    const rf_window clipped = rf_display_geometry({0, 0, 2000, 10}, 0.01, linear_probe(), block_50mhz(8, 17), 1,
                                                  rf_geometry_variant::construction);
    EXPECT_EQ(clipped.sample_offset, 0);
    EXPECT_EQ(clipped.vector_offset, 0);
    EXPECT_EQ(clipped.vectors, 128) << "never beyond the probe's vectors";
}

TEST(rf_display_geometry, after_a_settings_change_keeps_even_bounds_without_a_filter)
{
    const rf_window built = rf_display_geometry({30, 100, 300, 201}, 0.01, linear_probe(), block_50mhz(8, 0), 1,
                                                rf_geometry_variant::construction);
    const rf_window changed = rf_display_geometry({30, 100, 300, 201}, 0.01, linear_probe(), block_50mhz(8, 0), 1,
                                                  rf_geometry_variant::settings_change);
    EXPECT_EQ(built.sample_offset % 2, 0);
    // Clearing the lowest bit rounds down to an even sample. The end is even as well, so the
    // number of samples must be even too.
    EXPECT_EQ(changed.sample_offset, built.sample_offset & ~1);
    EXPECT_EQ((changed.sample_offset + changed.samples) % 2, 0);

    probe_definition compounding = linear_probe();
    compounding.steering_angles = {0.1, 0.0, -0.1};
    compounding.segments = 3;
    const rf_window per_zone = rf_display_geometry({30, 100, 300, 200}, 0.01, compounding, block_50mhz(8, 17), 3,
                                                   rf_geometry_variant::settings_change);
    // The 103 vectors of the crop are counted three times, giving 309.
    EXPECT_EQ(per_zone.vectors, 3 * (110 + 2 - 9));
}

TEST(rf_display_geometry, of_a_curved_probe_takes_every_vector)
{
    // A nonzero radius makes the probe curved. The horizontal crop then no longer selects vectors:
    // all 128 are kept from vector 0.
    probe_definition curved = linear_probe();
    curved.radius = 4.0;
    curved.effective_vector_scale = 0.05;
    const rf_window window = rf_display_geometry({30, 100, 300, 200}, 0.01, curved, block_50mhz(8, 17), 1,
                                                 rf_geometry_variant::construction);
    EXPECT_EQ(window.vector_offset, 0);
    EXPECT_EQ(window.vectors, 128);
    EXPECT_EQ(window.sample_offset, 0);
    // The half angle is 0.4, so the arc's edge lies (1 - cos 0.4) * 4 = 0.316 cm from its crown.
    // That height comes off the 3.0 cm depth, leaving 1743 samples plus 10 of margin.
    const float half_angle = static_cast<float>(0.05 / 8.0 * 128 * 0.5);
    EXPECT_EQ(window.samples, 8 + 2 + static_cast<int>((3.0 - (1 - std::cos(half_angle)) * 4.0) / 0.00154));
}

TEST(rf_frame_assembly, takes_each_zone_from_its_own_firing)
{
    // Two vectors of two firings; firing f holds the values 100 f + depth.
    const std::vector<int> starts{0, 20, 40, 60};
    // The filler -1 stays behind the last firing, so a read past the firings would show up in the
    // frame.
    std::vector<std::int16_t> captured(100, -1);
    for (int f = 0; f < 4; ++f)
        for (int d = 0; d < 20; ++d)
            captured[static_cast<std::size_t>(starts[static_cast<std::size_t>(f)] + d)] = static_cast<std::int16_t>(100 * f + d);

    rf_frame_layout layout;
    layout.vectors = 2;
    layout.segments = 2;
    layout.focus = 0;
    // Depths 0 to 5 come from a vector's first firing, and depths from 6 on from its second.
    layout.segment_offsets = {0, 6};
    layout.last_length = 15;
    layout.sample_offset = 2;
    layout.samples = 16;
    EXPECT_EQ(rf_frame_span(starts, layout), 60 + 15);

    // Filled with 7 so that the expected zeros must really have been written.
    std::vector<std::int16_t> frame(32, 7);
    assemble_rf_frame(captured.data(), starts, layout, frame.data());
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 16; ++k) {
            // The window starts at depth 2, so k = 3 is depth 5 from firing 0 with value 5, and k
            // = 4 is depth 6 from firing 1 with value 106. From depth 15 on zeros are expected in
            // both vectors, although the earlier firings hold 20 samples.
            const int d = k + 2;
            const int firing = 2 * i + (d < 6 ? 0 : 1);
            const int expected = d < 15 ? 100 * firing + d : 0;
            EXPECT_EQ(frame[static_cast<std::size_t>(i * 16 + k)], expected) << i << " " << d;
        }
    }
}

}  // namespace
