// The pixel converters: every format, grey and colour-flow, with crops on odd edges.
#include "acquisition/dsi_pixel_converters.h"
#include "platform/capture_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

using pixel_fn = std::function<int(int x, int y)>;

// A sample of the format whose pixel (x, y) has the given luma; chroma is taken at the first
// pixel of a packed group or at the top-left pixel of an I420 2x2 block. RGB24 pixels are grey.
std::vector<std::uint8_t> make_sample(int format, int w, int h, const pixel_fn& luma, const pixel_fn& u,
                                      const pixel_fn& v)
{
    std::vector<std::uint8_t> s(capture_frame_bytes(format, w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t packed = 2 * (static_cast<std::size_t>(y) * w + x);
            const int gx = x & ~1;
            switch (format) {
            case capture_format_yuy2:
            case capture_format_yuyv:
                s[packed] = luma(x, y);
                s[packed + 1] = x % 2 == 0 ? u(gx, y) : v(gx, y);
                break;
            case capture_format_uyvy:
                s[packed + 1] = luma(x, y);
                s[packed] = x % 2 == 0 ? u(gx, y) : v(gx, y);
                break;
            case capture_format_i420: {
                s[static_cast<std::size_t>(y) * w + x] = luma(x, y);
                const std::size_t k = static_cast<std::size_t>(w) * h + (y / 2) * (w / 2) + x / 2;
                s[k] = u(gx, y & ~1);
                s[k + (w / 2) * (h / 2)] = v(gx, y & ~1);
                break;
            }
            case capture_format_rgb24: {
                const std::size_t p = 3 * (static_cast<std::size_t>(h - 1 - y) * w + x);
                s[p] = s[p + 1] = s[p + 2] = luma(x, y);
                break;
            }
            }
        }
    }
    return s;
}

int pattern(int x, int y) { return (7 * x + 31 * y + 3) & 0xFF; }
int neutral(int, int) { return 128; }

struct crop_case {
    const char* name;
    int x, y, w, h;
};

const int all_formats[] = {capture_format_yuy2, capture_format_yuyv, capture_format_uyvy, capture_format_i420,
                           capture_format_rgb24};
const crop_case crops[] = {
    {"whole frame", 0, 0, 8, 6},
    {"odd left edge, odd width", 1, 1, 5, 3},
    {"even left edge, odd width", 2, 3, 3, 3},
    {"single pixel at the far corner", 7, 5, 1, 1},
    {"single pixel at the origin", 0, 0, 1, 1},
};

TEST(pixel_converters, grey_output_is_the_cropped_luma_for_every_format_and_edge)
{
    const int w = 8, h = 6;
    for (int format : all_formats) {
        const auto sample = make_sample(format, w, h, pattern, neutral, neutral);
        for (const crop_case& c : crops) {
            for (bool doppler : {false, true}) {
                SCOPED_TRACE(testing::Message() << "format " << format << ", " << c.name << ", doppler " << doppler);
                const dsi_frame_layout layout{w, h, c.w, c.h, c.x, c.y};
                std::vector<std::uint8_t> out(layout.crop_bytes(), 0xEE);
                convert_frame(format, out.data(), sample.data(), layout, {doppler, 24, 20});
                for (int r = 0; r < c.h; ++r)
                    for (int col = 0; col < c.w; ++col) {
                        const int luma = pattern(c.x + col, c.y + r);
                        // Neutral chroma: Doppler gives the halved grey level.
                        const int expected = doppler ? luma >> 1 : luma;
                        ASSERT_EQ(out[r * c.w + col], expected) << "row " << r << " column " << col;
                    }
            }
        }
    }
}

TEST(pixel_converters, rgb24_intensity_is_the_mean_of_the_three_channels_and_comes_out_upright)
{
    // 1 x 2 bitmap: the bottom row is stored first.
    const std::uint8_t bgr[] = {10, 20, 31, /* bottom */ 200, 100, 0 /* top */};
    const dsi_frame_layout layout{1, 2, 1, 2, 0, 0};
    std::uint8_t out[2] = {};
    convert_frame(capture_format_rgb24, out, bgr, layout, {});
    EXPECT_EQ(out[0], 100);  // top row: (200 + 100 + 0) / 3
    EXPECT_EQ(out[1], 20);   // bottom row: 61 / 3
}

TEST(pixel_converters, no_negotiated_format_converts_nothing)
{
    const std::uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t out[4] = {9, 9, 9, 9};
    convert_frame(capture_format_none, out, src, {2, 2, 2, 2, 0, 0}, {});
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), std::vector<std::uint8_t>(4, 9));
}

struct rgb_flow_case {
    const char* name;
    std::uint8_t b, g, r;
    std::uint8_t expected;
};

TEST(pixel_converters, rgb24_colour_flow_table)
{
    const rgb_flow_case cases[] = {
        {"strong red of intensity 200", 150, 200, 250, 0xC0 | 50},
        {"strong blue of intensity 200", 250, 200, 150, 0x80 | 50},
        {"chroma difference at the threshold stays grey", 100, 100, 120, 106 >> 1},
        {"below the grey threshold chroma is ignored", 0, 0, 69, 23 >> 1},
        {"intensity equal to the grey threshold passes", 0, 0, 72, 0xC0 | (24 >> 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t bgr[] = {c.b, c.g, c.r};
        std::uint8_t out = 0;
        convert_frame(capture_format_rgb24, &out, bgr, {1, 1, 1, 1, 0, 0}, {true, 24, 20});
        EXPECT_EQ(out, c.expected);
    }
}

TEST(pixel_converters, i420_colour_flow_uses_the_chroma_of_the_pixels_block)
{
    // 4 x 2: left block strongly blue, right block strongly red; luma 100, 24 (== threshold), 23, 200.
    const int lumas[] = {100, 24, 23, 200};
    const auto luma = [&](int x, int) { return lumas[x]; };
    const auto u = [](int x, int) { return x < 2 ? 200 : 60; };
    const auto v = [](int x, int) { return x < 2 ? 60 : 200; };
    const auto sample = make_sample(capture_format_i420, 4, 2, luma, u, v);
    std::uint8_t out[8] = {};
    convert_frame(capture_format_i420, out, sample.data(), {4, 2, 4, 2, 0, 0}, {true, 24, 20});
    const std::uint8_t expected_row[] = {0x80 | 25, 0x80 | 6, 23 >> 1, 0xC0 | 50};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out[4 * r + c], expected_row[c]) << "row " << r << " column " << c;
}

TEST(pixel_converters, i420_tests_blue_before_red_and_rgb24_red_before_blue)
{
    // A negative chroma threshold passes both differences of a neutral pixel: the order of
    // the tests decides.
    const dsi_flow_settings flow{true, 24, -5};
    const auto sample = make_sample(capture_format_i420, 2, 2, [](int, int) { return 100; }, neutral, neutral);
    std::uint8_t out[4] = {};
    convert_frame(capture_format_i420, out, sample.data(), {2, 2, 2, 2, 0, 0}, flow);
    EXPECT_EQ(out[0], 0x80 | 25);
    const std::uint8_t bgr[] = {100, 100, 100};
    convert_frame(capture_format_rgb24, out, bgr, {1, 1, 1, 1, 0, 0}, flow);
    EXPECT_EQ(out[0], 0xC0 | 25);
}

TEST(pixel_converters, i420_at_odd_sizes_reads_chroma_only_from_its_planes)
{
    // Blue chroma everywhere; the bytes after the planes would make a pixel red or grey.
    struct size_case {
        int w, h;
        std::uint8_t expected;
    };
    const size_case cases[] = {
        {3, 3, 0x80 | 25}, {5, 2, 0x80 | 25}, {2, 5, 0x80 | 25}, {7, 7, 0x80 | 25},
        {1, 4, 100 >> 1},  // no chroma at all: grey
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::size_t luma_bytes = static_cast<std::size_t>(c.w) * c.h;
        const std::size_t plane = static_cast<std::size_t>(c.w / 2) * (c.h / 2);
        ASSERT_EQ(capture_frame_bytes(capture_format_i420, c.w, c.h), luma_bytes + 2 * plane);
        std::vector<std::uint8_t> sample(luma_bytes, 100);
        sample.insert(sample.end(), plane, 200);
        sample.insert(sample.end(), plane, 60);
        sample.insert(sample.end(), 64, 255);
        std::vector<std::uint8_t> out(luma_bytes);
        convert_frame(capture_format_i420, out.data(), sample.data(), {c.w, c.h, c.w, c.h, 0, 0}, {true, 24, 20});
        EXPECT_EQ(out, std::vector<std::uint8_t>(luma_bytes, c.expected));
    }
}

TEST(pixel_converters, packed_colour_flow_decides_per_group_and_per_lone_pixel)
{
    // 4 x 1. Group 0 (x 0, 1): blue chroma; group 1 (x 2, 3): red chroma.
    const int lumas[] = {100, 10, 60, 10};
    const auto luma = [&](int x, int) { return lumas[x]; };
    const auto u = [](int x, int) { return x < 2 ? 200 : 100; };
    const auto v = [](int x, int) { return x < 2 ? 100 : 180; };
    struct packed_case {
        const char* name;
        int crop_x, crop_w;
        std::vector<std::uint8_t> yuy2, uyvy;
    };
    const packed_case cases[] = {
        // Pairs share the decision of their first pixel, even when the second is darker than the
        // threshold. A UYVY pair takes U from the next group: (V0 100, U1 100) is no flow; the
        // last group has none after it and keeps its own.
        {"two whole groups", 0, 4, {0x80 | 25, 0x80 | 2, 0xC0 | 15, 0xC0 | 2}, {100 >> 1, 10 >> 1, 0xC0 | 15, 0xC0 | 2}},
        // x 1 is alone (second of its group), x 2 alone (first of its group): each decides with its
        // own luma. A YUY2 pixel alone at the row's end takes V from the group before (V0 100).
        {"crop splitting both groups", 1, 2, {10 >> 1, 60 >> 1}, {10 >> 1, 0xC0 | 15}},
        {"lone last pixel of the row", 2, 1, {60 >> 1}, {0xC0 | 15}},
        {"lone first pixel", 3, 1, {10 >> 1}, {10 >> 1}},
    };
    for (int format : {capture_format_yuy2, capture_format_yuyv, capture_format_uyvy}) {
        const auto sample = make_sample(format, 4, 1, luma, u, v);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << c.name);
            std::vector<std::uint8_t> out(c.crop_w);
            convert_frame(format, out.data(), sample.data(), {4, 1, c.crop_w, 1, c.crop_x, 0}, {true, 24, 20});
            EXPECT_EQ(out, format == capture_format_uyvy ? c.uyvy : c.yuy2);
        }
    }
}

TEST(pixel_converters, packed_colour_flow_takes_each_formats_chroma_bytes_and_stays_inside_the_row)
{
    // 6 x 2, luma 100 everywhere (above the grey threshold). Chroma (U, V) by group:
    //   row 0: (200, 100) blue, (100, 180) red, (200, 100) blue
    //   row 1: (100, 200) red,  (100, 100) none, (100, 200) red
    // A pair of YUY2 decides with its own group; a YUY2 pixel alone at a row's end takes V from
    // the group before. A UYVY pair, and a UYVY pixel alone at a crop's start, take U from the
    // group after. A byte that would lie outside the source row comes from the pixel's own group.
    const int chroma_u[2][3] = {{200, 100, 200}, {100, 100, 100}};
    const int chroma_v[2][3] = {{100, 180, 100}, {200, 100, 200}};
    const auto luma = [](int, int) { return 100; };
    const auto u = [&](int x, int y) { return chroma_u[y][x / 2]; };
    const auto v = [&](int x, int y) { return chroma_v[y][x / 2]; };
    const std::uint8_t B = 0x80 | 25, R = 0xC0 | 25, G = 100 >> 1;
    struct packed_case {
        const char* name;
        int crop_x, crop_y, crop_w;
        std::vector<std::uint8_t> yuy2, uyvy;
    };
    const packed_case cases[] = {
        // UYVY pairs: (V0 100, U1 100) none; (V1 180, U2 200) difference 20, not above; the last
        // group's next U would be in the next row, so its own U 200 is taken: blue.
        {"whole row of pairs", 0, 0, 6, {B, B, R, R, B, B}, {G, G, G, G, B, B}},
        {"crop starting at a group's second pixel", 1, 0, 1, {B}, {G}},
        {"row ending at a group's first pixel", 2, 0, 1, {G}, {R}},
        {"lone pixel at the row's end takes its own group's U", 5, 0, 1, {B}, {B}},
        {"lone pixel at the row's start takes its own group's V", 0, 1, 1, {R}, {R}},
        {"pair at the end of the last row", 4, 1, 2, {R, R}, {R, R}},
        {"split groups on both edges", 1, 0, 4, {B, R, R, G}, {G, G, G, B}},
    };
    for (int format : {capture_format_yuy2, capture_format_yuyv, capture_format_uyvy}) {
        // Exactly the sample's bytes, so that a read past the row's end shows under the sanitizer.
        const auto sample = make_sample(format, 6, 2, luma, u, v);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << c.name);
            std::vector<std::uint8_t> out(c.crop_w);
            convert_frame(format, out.data(), sample.data(), {6, 2, c.crop_w, 1, c.crop_x, c.crop_y}, {true, 24, 20});
            EXPECT_EQ(out, format == capture_format_uyvy ? c.uyvy : c.yuy2);
        }
    }
}

TEST(pixel_converters, packed_grey_threshold_passes_only_above_it)
{
    const auto luma = [](int, int) { return 24; };
    const auto u = [](int, int) { return 250; };
    const auto v = [](int, int) { return 0; };
    const auto sample = make_sample(capture_format_yuy2, 2, 1, luma, u, v);
    std::uint8_t out[2] = {};
    convert_frame(capture_format_yuy2, out, sample.data(), {2, 1, 2, 1, 0, 0}, {true, 24, 20});
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(out[1], 12);
}

TEST(pixel_converters, crop_fits_only_inside_the_source)
{
    struct fit_case {
        dsi_frame_layout layout;
        bool fits;
    };
    const fit_case cases[] = {
        {{768, 576, 768, 576, 0, 0}, true},  {{768, 576, 640, 480, 128, 96}, true},
        {{768, 576, 640, 480, 129, 0}, false}, {{768, 576, 769, 576, 0, 0}, false},
        {{768, 576, 10, 10, -1, 0}, false},  {{768, 576, 0, 10, 0, 0}, false},
        // Corners near the int limit: the sums must not wrap into the frame.
        {{768, 576, 320, 240, INT_MAX - 100, 0}, false}, {{768, 576, 320, 240, 0, INT_MAX - 10}, false},
        {{768, 576, INT_MAX, 1, 2, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.layout.crop_fits(), c.fits) << c.layout.crop_x << "," << c.layout.crop_width;
}

}  // namespace
