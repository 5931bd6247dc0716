// The constant tables: Doppler colours, colour classes, strain segments and palettes.
#include "views/colour_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct rgb_case {
    int index;
    std::uint16_t red, green, blue;
};

TEST(doppler_colour_table, grey_then_blue_flow_then_red_flow)
{
    const rgb_case cases[] = {
        {0, 0, 0, 0},          {127, 65535, 65535, 65535}, {64, 33026, 33026, 33026},
        {128, 0, 0, 34292},    {148, 0, 0, 64773},         {149, 0, 1524, 65535},
        {191, 0, 65535, 65535}, {192, 34292, 0, 0},         {255, 65535, 65535, 0},
    };
    for (const auto& c : cases) {
        const rgb16 entry = doppler_colour_table()[c.index];
        EXPECT_EQ(entry.red, c.red) << c.index;
        EXPECT_EQ(entry.green, c.green) << c.index;
        EXPECT_EQ(entry.blue, c.blue) << c.index;
    }
}

TEST(colour_class, splits_at_128_and_192)
{
    const std::pair<int, int> cases[] = {{0, 0}, {127, 0}, {128, 1}, {191, 1}, {192, 2}, {255, 2}};
    for (auto [index, expected] : cases)
        EXPECT_EQ(colour_class(index), expected) << index;
}

TEST(strain_scale_segments, cover_1_to_255_without_gaps)
{
    int next = 1;
    for (const strain_segment& segment : strain_scale_segments()) {
        EXPECT_EQ(segment.first, next);
        next = segment.last() + 1;
    }
    EXPECT_EQ(next, 256);
    const std::pair<int, int> cases[] = {{0, -1}, {1, 0}, {80, 0}, {81, 1}, {190, 3}, {250, 8}, {251, 9}, {255, 9}};
    for (auto [index, segment] : cases)
        EXPECT_EQ(strain_segment_of(index), segment) << index;
}

double channel(std::uint16_t value)
{
    return value / 65535.0;
}

struct palette_case {
    long choice;
    int index;
    double red, green, blue;
};

TEST(strain_palettes, entries_at_the_ends_of_segments)
{
    const palette_case cases[] = {
        {0, 1, 1, 0.65, 0},          // orange to cyan, segment 0 start
        {0, 80, 0, 1, 1},            // ... end
        {0, 81, 0.8, 0.52, 0},       // segment 1 darkened by its quality 0.8
        {1, 1, 1, 0.333, 1},         // pink to green
        {2, 1, 0.5, 0, 0},           // blue to yellow to red starts dark red
        {2, 80, 0, 0, 0.55},         // ... and ends dark blue
        {2, 241, 0.1, 0.05, 0},      // segment 7: orange at quality 0.1
        {2, 242, 0.1, 0.1, 0},       // then yellow
        {3, 1, 1, 0, 1},             // the stop path starts magenta
        {3, 80, 0, 0, 1},            // and ends blue
        {3, 16, 1, 0, 0},            // red after the first leg of 15 steps
        {3, 243, 0.1 * 0, 0.1, 0},   // segment 7: magenta, yellow, green, ...
        {4, 1, 1, 1, 1},             // fade to red: white at the segment start
        {4, 80, 0, 0, 0},            // black at its end in the best segment
        {4, 251, 0.01 + 0.99 * 0.5, 0.01, 0.01},
        {5, 255, 0, 0, 0.99 * 0.5},
        {6, 255, 0, 0.99 * 0.5, 0},
        {7, 255, 0.99 * 0.5, 0, 0.99 * 0.5},
        {8, 251, 1, 1, 1},           // grey has no quality: white at every segment start
        {8, 255, 0, 0, 0},
        {-1, 251, 1, 1, 1},          // any other choice is grey
        {42, 255, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const rgb16 entry = strain_palette(c.choice)[c.index];
        EXPECT_NEAR(channel(entry.red), c.red, 1e-4) << c.choice << " " << c.index;
        EXPECT_NEAR(channel(entry.green), c.green, 1e-4) << c.choice << " " << c.index;
        EXPECT_NEAR(channel(entry.blue), c.blue, 1e-4) << c.choice << " " << c.index;
    }
}

TEST(strain_palettes, entry_zero_is_black_in_every_palette)
{
    for (long choice = 0; choice < strain_palette_count; ++choice) {
        const rgb16 entry = strain_palette(choice)[0];
        EXPECT_EQ(entry.red + entry.green + entry.blue, 0) << choice;
    }
}

TEST(strain_palettes, one_channel_changes_along_each_leg_of_the_stop_path)
{
    // Segment 1 (first 81): magenta to red over 11 steps, blue = (1 - k/11)^0.6.
    for (int k = 0; k <= 11; ++k) {
        const rgb16 entry = strain_palette(3)[81 + k];
        EXPECT_NEAR(channel(entry.red), 0.8, 1e-4) << k;
        EXPECT_NEAR(channel(entry.green), 0.0, 1e-4) << k;
        EXPECT_NEAR(channel(entry.blue), 0.8 * std::pow(1.0 - k / 11.0, 0.6), 1e-4) << k;
    }
}

} // namespace
