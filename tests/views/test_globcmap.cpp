// The colour map's modes, rebuild rules, conversions, strain-scale arithmetic and reslice
// subsampling.
#include "views_test_support.h"

#include "reslice/reslice_info.h"

#include <vector>

namespace {

using globcmap_test = colour_map_test;

struct index_colour {
    int index;
    std::array<int, 3> rgb;
};

// The colours are read straight after the resource writes, with no step to carry out pending
// writes, so a list that passes also shows that the map has already followed the last write.
void expect_colours(const globcmap_test& test, std::initializer_list<index_colour> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(test.bytes(c.index), c.rgb) << "index " << c.index;
}

constexpr std::array<int, 3> magenta{255, 0, 255};
constexpr std::array<int, 3> dark_magenta{127, 0, 127};

// Entry 0 stays at 0 and the later entries give one less than their index. At 128 the float is
// 0.5, and 0.5 x 255 = 127.5 is cut to the byte 127.
TEST_F(globcmap_test, with_no_mode_the_bytes_run_0_0_1_2_up_to_254)
{
    expect_colours(*this, {{0, {0, 0, 0}}, {1, {0, 0, 0}}, {2, {1, 1, 1}}, {128, {127, 127, 127}},
                           {255, {254, 254, 254}}});
    EXPECT_FLOAT_EQ(cmap->red(128), 0.5f);
}

TEST_F(globcmap_test, thresholds_colour_the_band_and_beyond_the_anti_level)
{
    res->cmap_grey_lo->write(50);
    res->cmap_grey_hi->write(100);
    res->cmap_grey_anti->write(200);
    res->cmap_binary->write(true);
    expect_colours(*this, {{49, {48, 48, 48}}, {50, magenta}, {100, magenta}, {101, {100, 100, 100}},
                           {200, {199, 199, 199}}, {201, dark_magenta}, {255, dark_magenta}});
}

// With lo above hi the band wraps round the ends of the range and leaves out its own levels: 200
// and 20 colour 201 and 19 but keep their own grey. The anti level of 100 has no effect in either
// setting, since 150 and then 200 lie above it and stay grey.
TEST_F(globcmap_test, a_wrapped_band_and_the_all_zero_levels)
{
    res->cmap_binary->write(true);
    res->cmap_grey_anti->write(100);
    expect_colours(*this, {{0, {0, 0, 0}}, {150, {149, 149, 149}}});  // lo 0, hi 0: plain ramp
    res->cmap_grey_lo->write(200);
    res->cmap_grey_hi->write(20);
    expect_colours(*this, {{19, magenta}, {20, {19, 19, 19}}, {200, {199, 199, 199}}, {201, magenta}});
}

TEST_F(globcmap_test, doppler_colours)
{
    res->buf_doppler->write(true);
    expect_colours(*this, {{127, {255, 255, 255}}, {128, {0, 0, 133}}, {191, {0, 255, 255}}, {255, {255, 255, 0}}});
}

// Doppler levels count from the start of their own band, at 0, 128 or 192, so a level of 0 still
// marks the band's first index. Red levels 10 and 20 mark 192 + 10 = 202 to 192 + 20 = 212, both
// included.
TEST_F(globcmap_test, doppler_thresholds_with_all_levels_zero_mark_one_index_per_band)
{
    res->buf_doppler->write(true);
    res->cmap_binary->write(true);
    expect_colours(*this, {{0, magenta}, {1, {2, 2, 2}}, {128, magenta}, {129, {0, 0, 139}}, {192, magenta},
                           {255, {255, 255, 0}}});
    res->cmap_red_lo->write(10);
    res->cmap_red_hi->write(20);
    expect_colours(*this, {{201, {186, 0, 0}}, {202, magenta}, {212, magenta}, {213, {255, 5, 0}}});
}

// The palette table starts this fade's segment 0 white at index 1 and ends it black at 80. The map
// shows the reverse until the inversion is switched on, which brings back the table's order.
TEST_F(globcmap_test, strain_fade_to_red_and_its_inversion)
{
    res->rf_display->write(3);
    expect_colours(*this, {{0, {0, 0, 0}}, {1, {0, 0, 0}}, {80, {255, 255, 255}}});
    res->rf_strain_cmap_invert->write(true);
    expect_colours(*this, {{1, {255, 255, 255}}, {80, {0, 0, 0}}});
}

TEST_F(globcmap_test, the_first_two_strain_palettes_are_stretched_within_each_segment)
{
    res->rf_strain_cmap->write(0);
    res->rf_strain_cmap_invert->write(true);
    res->rf_display->write(3);
    // Segment 0 runs from (1, 0.65, 0) to (0, 1, 1): the ends and the middle stay fixed.
    EXPECT_FLOAT_EQ(cmap->red(1), 1.0f);
    EXPECT_NEAR(cmap->green(80), 1.0f, 1e-6);
    // Entry 20 of 80 (x = 20/79) moves towards its segment start: c' < c.
    const float x = 20.0f / 79.0f;
    // The cubic keeps 0, 0.5 and 1 in place and moves the values between them. Index 21 is 20
    // steps after index 1, so x is about 0.253 and the expected blue about 0.347.
    const float stretched = 2 * (x - 0.5f) * (x - 0.5f) * (x - 0.5f) + 0.5f * x + 0.25f;
    EXPECT_NEAR(cmap->blue(21), stretched, 1e-4);
}

TEST_F(globcmap_test, a_rebuild_raises_the_change_flag_and_ignored_levels_do_not)
{
    const auto raised = [] { return res->cmap_changed->raise_count_value(); };
    const auto before = raised();
    res->cmap_grey_lo->write(10);  // thresholds off: no rebuild
    res->cmap_red_lo->write(10);   // Doppler thresholds off: no rebuild
    EXPECT_EQ(raised(), before);
    res->cmap_binary->write(true);
    EXPECT_EQ(raised(), before + 1);
    res->cmap_red_lo->write(11);  // Doppler still off
    EXPECT_EQ(raised(), before + 1);
    res->cmap_grey_hi->write(30);
    EXPECT_EQ(raised(), before + 2);
    res->rf_strain_cmap->write(2);  // strain settings always rebuild
    EXPECT_EQ(raised(), before + 3);
}

TEST_F(globcmap_test, map_image_rgb_clamps_its_window_and_skips_the_rest_of_wide_rows)
{
    const std::vector<std::uint8_t> source = {10, 20, 30, 40, 50, 60};  // 3 x 2
    std::vector<std::uint8_t> out(4 * 1 * 3, 99);
    // The start (5, 9) is pulled back to (0, 1): a 4-pixel row leaves no room to move in x, and
    // one row out of two allows y at most 1. The final true writes the raw indices as grey;
    // through the map 40 would come out as 39.
    cmap->map_image_rgb(source.data(), 3, 2, out.data(), 4, 1, 5, 9, true);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{40, 40, 40, 50, 50, 50, 60, 60, 60, 99, 99, 99}));
    std::vector<std::uint8_t> tall(3 * 3 * 3, 99);
    cmap->map_image_rgb(source.data(), 3, 2, tall.data(), 3, 3, 0, 0, false);
    EXPECT_EQ(tall, std::vector<std::uint8_t>(27, 99));
    cmap->map_image_rgb(source.data(), 3, 2, out.data(), 2, 1, 0, 0, false);
    EXPECT_EQ(out[0], cmap->red_byte(10));
}

TEST_F(globcmap_test, map_image_rgba_fills_the_background_and_flips)
{
    const std::vector<std::uint8_t> source = {0, 2, 4, 6};  // 2 x 2
    std::vector<std::uint8_t> out(3 * 3 * 4);
    // Background bytes are cut, not rounded (0.1 x 255 = 25.5 gives 25), and their alpha is 0.
    // Source pixels above zero get alpha 255.
    cmap->map_image_rgba(source.data(), 2, 2, out.data(), 3, 3, 0.2f, 0.1f, 0.1f, 1.0f, true, true);
    const std::vector<std::uint8_t> expected = {
        3, 3, 3, 255, 5, 5, 5, 255, 51, 25, 25, 0,  // bottom source row first
        0, 0, 0, 0,   1, 1, 1, 255, 51, 25, 25, 0,  // zero is transparent
        51, 25, 25, 0, 51, 25, 25, 0, 51, 25, 25, 0};
    EXPECT_EQ(out, expected);
}

TEST_F(globcmap_test, map_image_rgb_sampled_takes_every_step_th_pixel_within_the_source)
{
    std::vector<std::uint8_t> source(5 * 5);
    for (int i = 0; i < 25; ++i)
        source[i] = static_cast<std::uint8_t>(10 * i);
    std::vector<std::uint8_t> out(3 * 3 * 3, 7);
    cmap->map_image_rgb_sampled(source.data(), 5, 5, out.data(), 3, 3, 2);
    EXPECT_EQ(out[0], cmap->red_byte(0));
    EXPECT_EQ(out[3], cmap->red_byte(20));
    EXPECT_EQ(out[8 * 3], cmap->red_byte(240));
    std::vector<std::uint8_t> untouched(3 * 3 * 3, 7);
    cmap->map_image_rgb_sampled(source.data(), 5, 5, untouched.data(), 3, 3, 3);  // 3 x 2 reaches 6
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(27, 7));
}

TEST_F(globcmap_test, blend_with_underlay_and_the_strain_zero_rule)
{
    res->buf_doppler->write(true);
    const std::vector<std::uint8_t> source = {0, 255};
    const std::vector<std::uint8_t> underlay = {100, 100};
    std::vector<std::uint8_t> out(6);
    cmap->blend_with_underlay(source.data(), 2, 1, out.data(), 2, 1, 0, 0, 0.5, underlay.data());
    // h = 127: ((128 x 100 + 127 x 0) / 255, ...) and yellow over grey.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{50, 50, 50, 177, 177, 50}));
    // In strain display index 0 shows the underlay at its full 100, where Doppler's index 0 was
    // blended with it and gave 50.
    res->buf_doppler->write(false);
    res->rf_display->write(3);
    cmap->blend_with_underlay(source.data(), 2, 1, out.data(), 2, 1, 0, 0, 0.5, underlay.data());
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[2], 100);
}

TEST_F(globcmap_test, strain_scale_indices)
{
    EXPECT_EQ(globcmap_t::scale_index(1.0f, 1.0f), 80);
    EXPECT_EQ(globcmap_t::scale_index(0.0f, 0.0f), 251);
    EXPECT_EQ(globcmap_t::scale_index(0.5f, 0.8f), 160);  // segment 9 - trunc(7.2) = 2, position trunc(19.5)
    EXPECT_DOUBLE_EQ(globcmap_t::scale_value(0), -1.0);
    EXPECT_DOUBLE_EQ(globcmap_t::scale_value(80), 1.0);
    // Index 186 is position 5 in the segment that starts at 181. That segment has 24 entries, so
    // its positions run from 0 to 23 and the value is 5/23. Index 0 lies in no segment and gives
    // -1.
    EXPECT_DOUBLE_EQ(globcmap_t::scale_value(186), 5.0 / 23.0);
}

struct blend_case {
    int a, b, wa, wb, expected;
};

TEST_F(globcmap_test, blending_scale_and_doppler_indices)
{
    // The two weights of a case add up to 65536. Segment and position are blended separately and
    // halves go up: segments 0 and 9 give 4.5, hence 5, and positions 0 and 9 do the same, hence
    // 181 + 5 = 186.
    const blend_case scale_cases[] = {
        {0, 0, 20000, 45536, 0},
        {0, 190, 32768, 32768, 186},   // 0 stands in as 181; positions 0 and 9 blend to 5
        {10, 20, 32768, 32768, 15},    // one segment: plain blend
        {1, 251, 32768, 32768, 221},   // segments 0 and 9 meet in segment 5, both at position 0
        {80, 255, 65536, 0, 80},       // the full weight keeps its index
    };
    for (const auto& c : scale_cases)
        EXPECT_EQ(globcmap_t::blend_scale_indices(c.a, c.b, c.wa, c.wb), c.expected) << c.a << "," << c.b;
    // Indices of different colour classes are never mixed, as a mean of grey 100 and red 200 would
    // land in the blue band. The heavier one is taken, and the equal weights here give the second.
    // Within one class, 130 and 150 average to 140.
    const blend_case doppler_cases[] = {
        {100, 200, 32768, 32768, 200}, {100, 200, 40000, 25536, 100}, {130, 150, 32768, 32768, 140},
    };
    for (const auto& c : doppler_cases)
        EXPECT_EQ(globcmap_t::blend_indices(c.a, c.b, c.wa, c.wb), c.expected) << c.a << "," << c.b;
}

TEST_F(globcmap_test, doppler_blend_in_16_bits_equals_the_16_16_blend_for_every_pair_and_weight)
{
    int wrong = 0;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            for (int w = 0; w <= 256; ++w) {
                const bool same = globcmap_t::blend_indices_256(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                                                static_cast<std::uint16_t>(w),
                                                                static_cast<std::uint16_t>(256 - w)) ==
                                  globcmap_t::blend_indices(a, b, w * 256, (256 - w) * 256);
                // The increment runs for each mismatch, but just the first five are reported, so a
                // broken blend does not flood the log from about 16.8 million combinations.
                if (!same && ++wrong <= 5)
                    ADD_FAILURE() << "indices " << a << ", " << b << ", weight " << w;
            }
    EXPECT_EQ(wrong, 0);
}

TEST_F(globcmap_test, reslice_subsampling)
{
    EXPECT_FALSE(cmap->set_reslice_subsampling(1, 1));
    EXPECT_TRUE(cmap->set_reslice_subsampling(2, 2));
    int x = 0, y = 0;
    EXPECT_TRUE(cmap->choose_reslice_subsampling());  // no engine attached
    cmap->get_reslice_subsampling(x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);

    // The entries are changed in place through this pointer, not by a resource write, so the test
    // calls choose_reslice_subsampling itself after the changes.
    reslice_info* entries = res->reslice->read();
    auto* fake_engine = reinterpret_cast<reslice_internals*>(&x);  // only its presence is read
    entries[1].owner = fake_engine;
    entries[1].width = entries[1].height = 512;
    cmap->choose_reslice_subsampling();
    cmap->get_reslice_subsampling(x, y);
    EXPECT_EQ(x, 1);  // trunc(1.0486^(1/3))
    entries[1].width = 4000;
    entries[1].height = 4000;
    // Both sums equal 4 x width x height / 1,000,000: 512 x 512 gives 1.0486 and 4000 x 4000 gives
    // 64. The step is the cube root, cut to a whole number.
    cmap->choose_reslice_subsampling();
    cmap->get_reslice_subsampling(x, y);
    EXPECT_EQ(x, 4);  // cube root of 64
    entries[1].thickness = 1.0;
    res->xscale->write(0.0);  // a bad scale: an infinite sum clamps to 16
    cmap->choose_reslice_subsampling();
    cmap->get_reslice_subsampling(x, y);
    EXPECT_EQ(x, 16);
    // The entries belong to the shared resource and outlive this test, while the owner pointer
    // holds the address of the local x, so it must be cleared before x goes away.
    entries[1].owner = nullptr;
}

TEST_F(globcmap_test, default_graphics_power_is_the_normal_one_on_linux)
{
    EXPECT_EQ(globcmap_t::default_graphics_power(), 49999);
}

} // namespace
