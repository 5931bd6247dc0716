/*
 * Builds the fixed colour tables once, on first use, and hands out references to them. Colours are
 * computed as doubles in 0..1 and become 16-bit channels only when stored. The strain palettes are
 * laid over the segment table: a segment stands for one quality level, and the position inside it
 * for the value. Segment counts, the jet walks and the leg lengths therefore depend on each other
 * and must be changed together.
 */
#include "views/colour_tables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct rgbf {
    double red = 0, green = 0, blue = 0;
};

std::uint16_t channel16(double value)
{
    return static_cast<std::uint16_t>(std::lround(65535.0 * std::clamp(value, 0.0, 1.0)));
}

rgb16 to16(const rgbf& c)
{
    return {channel16(c.red), channel16(c.green), channel16(c.blue)};
}

rgbf scaled(double factor, const rgbf& c)
{
    return {factor * c.red, factor * c.green, factor * c.blue};
}

// Linear from one colour to the other: t = 0 gives from, t = 1 gives to.
rgbf mix(const rgbf& from, const rgbf& to, double t)
{
    return {from.red + t * (to.red - from.red), from.green + t * (to.green - from.green),
            from.blue + t * (to.blue - from.blue)};
}

colour_table16 build_doppler_table()
{
    colour_table16 table{};
    for (int i = 0; i < 128; ++i) {
        const auto grey = static_cast<std::uint16_t>(std::lround(i * 65535.0 / 127.0));
        table[i] = {grey, grey, grey};
    }
    // Blue and red flow share one ramp with the outer channels swapped. Up to k = 20 only the main
    // channel rises, from 34291 at k = 0 to 64773 at k = 20. From k = 21 it stays full and green
    // climbs from 1524 to 65535 at k = 63, so the ramps end in cyan and yellow.
    for (int k = 0; k < 64; ++k) {
        const bool dark = k <= 20;
        const std::uint16_t main = dark ? static_cast<std::uint16_t>(std::lround((k + 22.5) * 65535.0 / 43.0)) : 65535;
        const std::uint16_t green = dark ? 0 : static_cast<std::uint16_t>(std::lround((k - 20) * 65535.0 / 43.0));
        table[128 + k] = {0, green, main};
        table[192 + k] = {main, green, 0};
    }
    return table;
}

// The blue-to-red ramp of palette 2, u in 0..4.
rgbf jet(double u)
{
    // Each lobe is full within 0.5 of its centre and falls to zero at a distance of 1.5. So u = 0
    // gives half red, u = 2 full green with half red and half blue, and u = 4 half blue.
    auto lobe = [u](double centre) { return std::clamp(1.5 - std::abs(centre - u), 0.0, 1.0); };
    return {lobe(1.0), lobe(2.0), lobe(3.0)};
}

// Entry p of a segment samples jet at start + p * step. The walks stay within 0..4: segment 0 ends
// at 79 * 0.05 = 3.95, and the five-entry segments run from 1 to 3.
struct jet_walk {
    double start, step;
};
constexpr std::array<jet_walk, strain_segment_count> jet_walks = {{{0, 0.05},
                                                                   {1.0 / 30, 1.0 / 15},
                                                                   {0, 0.1},
                                                                   {0, 1.0 / 6},
                                                                   {0, 0.25},
                                                                   {1.0 / 6, 1.0 / 3},
                                                                   {0, 0.5},
                                                                   {1, 0.5},
                                                                   {1, 0.5},
                                                                   {1, 0.5}}};

// Palette 3: magenta, red, yellow, green, cyan, blue; along each leg one channel changes with
// a power of 0.6.
constexpr std::array<std::array<int, 5>, 7> stop_legs = {{{15, 16, 16, 16, 16},
                                                          {11, 12, 12, 12, 12},
                                                          {7, 8, 8, 8, 8},
                                                          {4, 5, 4, 5, 5},
                                                          {2, 3, 4, 3, 3},
                                                          {1, 3, 2, 3, 2},
                                                          {1, 1, 2, 1, 2}}};

// f runs from 0 towards 1 along a leg. It must stay within 0..1, as pow of a negative base with
// this exponent is not a number.
rgbf stop_leg_colour(int leg, double f)
{
    const double up = std::pow(f, 0.6);
    const double down = std::pow(1.0 - f, 0.6);
    switch (leg) {
    case 0: return {1, 0, down};  // magenta to red
    case 1: return {1, up, 0};    // red to yellow
    case 2: return {down, 1, 0};  // yellow to green
    case 3: return {0, 1, up};    // green to cyan
    default: return {0, down, 1}; // cyan to blue
    }
}

// Returns as many colours as the segment has entries, because palette_entry indexes the path with
// p. The legs of segment 0 add up to 15 + 4 * 16 = 79 steps, and the closing blue makes 80.
// Segments 7 to 9 have five entries and use a fixed list.
std::vector<rgbf> stop_path(int segment)
{
    if (segment >= 7)
        return {{1, 0, 1}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}};
    std::vector<rgbf> path;
    for (int leg = 0; leg < 5; ++leg) {
        const int steps = stop_legs[segment][leg];
        // k stops short of steps, so the end colour of a leg is not repeated as the start of the
        // next.
        for (int k = 0; k < steps; ++k)
            path.push_back(stop_leg_colour(leg, static_cast<double>(k) / steps));
    }
    path.push_back({0, 0, 1});
    return path;
}

// Entry p of segment s in palette `choice`.
rgbf palette_entry(int choice, int s, int p, const std::vector<rgbf>& path)
{
    const strain_segment& seg = strain_scale_segments()[s];
    // The smallest segment has five entries, so the divisor is never zero.
    const double t = static_cast<double>(p) / (seg.count - 1);
    const double q = seg.quality_factor;
    // Mixes a white-to-black ramp with a constant tint, weighted by quality. At q = 1 the tint
    // vanishes and a plain grey ramp remains; at q = 0.01 the colour is almost entirely tint.
    auto fade = [&](const rgbf& tint) {
        const rgbf ramp = scaled(q * (1.0 - t), {1, 1, 1});
        const rgbf rest = scaled(1.0 - q, tint);
        return rgbf{ramp.red + rest.red, ramp.green + rest.green, ramp.blue + rest.blue};
    };
    switch (choice) {
    case 0: return scaled(q, mix({1, 0.65, 0}, {0, 1, 1}, t));
    case 1: return scaled(q, mix({1, 0.333, 1}, {0, 1, 0}, t));
    case 2: return scaled(q, jet(jet_walks[s].start + p * jet_walks[s].step));
    case 3: return scaled(q, path[p]);
    case 4: return fade({0.5, 0, 0});
    case 5: return fade({0, 0, 0.5});
    case 6: return fade({0, 0.5, 0});
    case 7: return fade({0.5, 0, 0.5});
    // The grey palette leaves out the quality factor, so each segment runs from full white to
    // black.
    default: return {1.0 - t, 1.0 - t, 1.0 - t};
    }
}

colour_table16 build_strain_palette(int choice)
{
    // Index 0 belongs to no segment and keeps the black of the zeroed table.
    colour_table16 table{};
    for (int s = 0; s < strain_segment_count; ++s) {
        const strain_segment& seg = strain_scale_segments()[s];
        const std::vector<rgbf> path = choice == 3 ? stop_path(s) : std::vector<rgbf>{};
        for (int p = 0; p < seg.count; ++p)
            table[seg.first + p] = to16(palette_entry(choice, s, p, path));
    }
    return table;
}

} // namespace

const colour_table16& doppler_colour_table()
{
    static const colour_table16 table = build_doppler_table();
    return table;
}

// Each row is count, first index, quality factor. A first index must equal the previous first plus
// its count, as in 1 + 80 = 81, and the last segment has to end at 255; otherwise indices would be
// left over or claimed twice.
const std::array<strain_segment, strain_segment_count>& strain_scale_segments()
{
    static const std::array<strain_segment, strain_segment_count> segments = {{{80, 1, 1.0},
                                                                              {60, 81, 0.8},
                                                                              {40, 141, 0.6},
                                                                              {24, 181, 0.4},
                                                                              {16, 205, 0.3},
                                                                              {12, 221, 0.2},
                                                                              {8, 233, 0.15},
                                                                              {5, 241, 0.1},
                                                                              {5, 246, 0.05},
                                                                              {5, 251, 0.01}}};
    return segments;
}

int strain_segment_of(int index)
{
    static const std::array<std::int8_t, 256> segment_of = [] {
        std::array<std::int8_t, 256> table{};
        table[0] = -1;
        for (int s = 0; s < strain_segment_count; ++s)
            for (int i = strain_scale_segments()[s].first; i <= strain_scale_segments()[s].last(); ++i)
                table[i] = static_cast<std::int8_t>(s);
        return table;
    }();
    // The cast wraps the index to 0..255 and so keeps the lookup in range. Callers that must
    // reject larger indices have to test for them separately, as scale_value does.
    return segment_of[static_cast<std::uint8_t>(index)];
}

const colour_table16& strain_palette(long choice)
{
    static const std::array<colour_table16, strain_palette_count> palettes = [] {
        std::array<colour_table16, strain_palette_count> all{};
        for (int c = 0; c < strain_palette_count; ++c)
            all[c] = build_strain_palette(c);
        return all;
    }();
    return palettes[choice >= 0 && choice < strain_palette_count ? choice : strain_palette_count - 1];
}
