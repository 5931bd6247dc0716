// The thickness colour maps: the named entries exact and the entries between them on the
// straight line from one named entry to the next.
#include "surfaces/thickness_colour_table.h"

#include <gtest/gtest.h>

namespace {

TEST(thickness_colour_table, named_entries_are_exact)
{
    const struct {
        long map;
        int index;
        thickness_rgb colour;
    } cases[] = {
        {0, 0, {255, 255, 255}}, {0, 1, {127, 0, 127}},   {0, 2, {255, 0, 252}},    {0, 128, {164, 255, 0}},
        {0, 254, {0, 0, 255}},   {0, 255, {0, 0, 127}},   {1, 0, {127, 127, 127}},  {1, 2, {182, 11, 39}},
        {1, 64, {244, 153, 123}}, {1, 128, {220, 221, 221}}, {1, 192, {139, 174, 254}}, {1, 255, {40, 50, 120}},
        {2, 1, {115, 84, 17}},   {2, 254, {55, 134, 232}}, {3, 64, {250, 140, 81}},  {3, 192, {131, 206, 166}},
        {3, 128, {255, 254, 191}}, {4, 2, {163, 22, 47}},  {4, 255, {13, 31, 94}},   {5, 128, {58, 188, 173}},
        {5, 254, {131, 12, 171}}, {6, 1, {166, 102, 60}},  {6, 128, {73, 207, 129}}, {6, 255, {80, 0, 88}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thickness_colour(c.map, static_cast<std::uint8_t>(c.index)), c.colour)
            << "map " << c.map << " entry " << c.index;
}

TEST(thickness_colour_table, entries_between_run_straight_and_maps_outside_are_held)
{
    // Map 0 from entry 2 (255, 0, 252) to 128 (164, 255, 0): entry 65 lies halfway.
    EXPECT_EQ(thickness_colour(0, 65), (thickness_rgb{210, 128, 126}));
    EXPECT_EQ(thickness_colour(-3, 128), thickness_colour(0, 128));
    EXPECT_EQ(thickness_colour(9, 128), thickness_colour(6, 128));
}

} // namespace
