// Telemed image conversion and the arithmetic of the Telemed settings.
#include "acquisition/telemed_conversion.h"
#include "acquisition/telemed_geometry.h"
#include "captured_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The numbers are the grey threshold, 24, and the chroma threshold, 20. Below the first, or not
// above the second, a pixel is coded as grey.
const telemed_pixel_coding doppler{true, 24, 20};
const telemed_pixel_coding grey_only{false, 24, 20};

struct pixel_case {
    int red, green, blue;
    bool doppler;
    int expected;
};

TEST(telemed_pixel_byte, grey_and_colour_flow_codes)
{
    // Grey is the mean of the three channels, so pure red 200 gives 66. With colour on, flow is
    // coded as 0xC0 or 0x80 plus a quarter of the grey, here 66 / 4 = 16, and plain grey is halved
    // to stay under 128. With colour off, the grey is kept in full.
    const pixel_case cases[] = {
        {200, 0, 0, true, 0xC0 | 16},   // red flow, grey 66
        {0, 0, 200, true, 0x80 | 16},   // blue flow
        {40, 10, 10, true, 10},         // grey 20 is below the grey threshold
        {10, 10, 40, true, 10},
        {255, 255, 255, true, 127},     // no chroma: grey halved
        {100, 110, 120, true, 55},      // blue - red = 20 is not above the threshold
        {200, 0, 0, false, 66},
        {30, 60, 90, false, 60},
    };
    for (const pixel_case& c : cases)
        EXPECT_EQ(telemed_pixel_byte(c.red, c.green, c.blue, c.doppler ? doppler : grey_only), c.expected)
            << c.red << "," << c.green << "," << c.blue;
}

TEST(telemed_pixel_byte, sixteen_bit_pixels_decode_their_own_bit_layout)
{
    int r, g, b;
    // The top five bits are 25, and 25 * 8 = 200.
    decode_rgb565(0xC800, r, g, b);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(telemed_pixel_byte(r, g, b, doppler), 208);

    // The same word is decoded under both layouts. Taking one for the other would darken the red
    // from 0xF8 to 0x78 and add green that is not in the image, which is why the caller has to
    // know the layout.
    decode_rgb555(0x7C00, r, g, b);  // bits 10-14: red
    EXPECT_EQ(r, 0xF8);
    EXPECT_EQ(g, 0);
    decode_rgb565(0x7C00, r, g, b);  // bits 11-15 hold 01111: red 0x78, and green takes bit 10
    EXPECT_EQ(r, 0x78);
    EXPECT_EQ(g, 0x80);
}

// An RGB32 image whose pixel (x, y) has red = x, green = y, blue = 3.
std::vector<std::uint8_t> rgb32_image(int width, int height)
{
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bytes are stored as blue, green, red and one unused, with row 0 first; at four bytes
            // per pixel no row needs padding.
            std::uint8_t* p = &image[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = 3;
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x);
            p[3] = 0xFF;
        }
    return image;
}

TEST(convert_telemed_image, same_size_gives_the_grey_of_every_pixel)
{
    const auto image = rgb32_image(6, 4);
    // The filler 0xEE differs from the results expected here, so an output byte that was never
    // written is found.
    std::vector<std::uint8_t> out(24, 0xEE);
    // The layout is width, height, bits per pixel and the flag for 5-5-5 colour; it is followed by
    // the crop offset and the size of the frame to fill.
    ASSERT_TRUE(convert_telemed_image(image.data(), image.size(), {6, 4, 32, false}, 0, 0, 6, 4, grey_only, out.data()));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(out[y * 6 + x], (x + y + 3) / 3);
}

TEST(convert_telemed_image, a_larger_frame_is_padded_with_zeros)
{
    const auto image = rgb32_image(4, 3);
    std::vector<std::uint8_t> out(6 * 5, 0xEE);
    // The frame is larger than the image in both directions, so the zeros are needed to the right
    // of the data as well as below it.
    ASSERT_TRUE(convert_telemed_image(image.data(), image.size(), {4, 3, 32, false}, 0, 0, 6, 5, grey_only, out.data()));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const int expected = (y < 3 && x < 4) ? (x + y + 3) / 3 : 0;
            EXPECT_EQ(out[y * 6 + x], expected) << x << "," << y;
        }
}

TEST(convert_telemed_image, the_crop_offset_selects_rows_and_columns)
{
    const auto image = rgb32_image(8, 8);
    std::vector<std::uint8_t> out(4 * 4, 0xEE);
    // From offset (6, 5) the 8 by 8 image still has columns 6 and 7 and rows 5 to 7. The rest of
    // the 4 by 4 frame lies outside it.
    ASSERT_TRUE(convert_telemed_image(image.data(), image.size(), {8, 8, 32, false}, 6, 5, 4, 4, grey_only, out.data()));
    EXPECT_EQ(out[0], (6 + 5 + 3) / 3);
    EXPECT_EQ(out[1], (7 + 5 + 3) / 3);
    EXPECT_EQ(out[2], 0) << "columns beyond the image are zero";
    // Index 8 is the third output row, image row 7 and the last that exists.
    EXPECT_EQ(out[2 * 4 + 0], (6 + 7 + 3) / 3);
    EXPECT_EQ(out[3 * 4 + 0], 0) << "rows beyond the image are zero";
}

TEST(convert_telemed_image, offsets_outside_the_image_give_a_blank_frame)
{
    const auto image = rgb32_image(4, 4);
    std::vector<std::uint8_t> out(16, 0xEE);
    // An offset past the image is no error: the call succeeds and writes a full frame of zeros.
    ASSERT_TRUE(convert_telemed_image(image.data(), image.size(), {4, 4, 32, false}, 100, 2, 4, 4, grey_only, out.data()));
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0), out);
    ASSERT_TRUE(convert_telemed_image(image.data(), image.size(), {4, 4, 32, false}, -3, -1, 4, 4, grey_only, out.data()));
    // Pixel (0, 0) has grey (0 + 0 + 3) / 3 = 1, so the crop really began at the origin.
    EXPECT_EQ(out[0], 1) << "negative offsets count as 0";
}

TEST(convert_telemed_image, a_buffer_shorter_than_its_layout_is_refused_unread)
{
    const auto image = rgb32_image(4, 4);
    std::vector<std::uint8_t> out(16, 0xEE);
    // The layout needs 4 * 4 * 4 = 64 bytes and gets 63. The size is checked before anything is
    // written, so the output keeps its filler.
    EXPECT_FALSE(convert_telemed_image(image.data(), image.size() - 1, {4, 4, 32, false}, 0, 0, 4, 4, grey_only, out.data()));
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0xEE), out);
}

TEST(convert_telemed_image, every_depth_codes_the_same_pixel_alike)
{
    // One red pixel (200, 0, 0) in each format, with rows padded to four bytes.
    const std::uint8_t rgb24[] = {0, 0, 200, 0};
    const std::uint8_t rgb32[] = {0, 0, 200, 0xFF};
    const std::uint16_t rgb565 = 0xC800;
    // Moves the five bits of red, 25, to bits 10 to 14, so that it is the same colour as the 5-6-5
    // word above.
    const std::uint16_t rgb555 = (200 & 0xF8) << 7;
    std::uint8_t word[4] = {};
    struct depth_case {
        const std::uint8_t* data;
        telemed_image_layout layout;
        int expected;
    };
    // Four bytes each, because a row of one 16-bit pixel is padded to that length and a shorter
    // buffer would be refused.
    std::uint8_t w565[4] = {}, w555[4] = {};
    std::memcpy(w565, &rgb565, 2);
    std::memcpy(w555, &rgb555, 2);
    const depth_case cases[] = {
        {rgb24, {1, 1, 24, false}, 208},
        {rgb32, {1, 1, 32, false}, 208},
        {w565, {1, 1, 16, false}, 208},
        {w555, {1, 1, 16, true}, 208},
    };
    for (const depth_case& c : cases) {
        // Reset for each case, so that a conversion which writes nothing cannot pass on the
        // previous result.
        word[0] = 0xEE;
        ASSERT_TRUE(convert_telemed_image(c.data, 4, c.layout, 0, 0, 1, 1, doppler, word));
        EXPECT_EQ(word[0], c.expected) << c.layout.bits;
    }
    const std::uint8_t indexed[] = {77, 0, 0, 0};
    ASSERT_TRUE(convert_telemed_image(indexed, 4, {1, 1, 8, false}, 0, 0, 1, 1, doppler, word));
    // With colour coding on, a grey of 77 would otherwise have been halved to 38.
    EXPECT_EQ(word[0], 77) << "8-bit images are copied without colour coding";
}

TEST(telemed_row_bytes, rows_are_padded_to_four_bytes)
{
    // Five pixels of 24 bits take 15 bytes and are padded to 16; a row of 2048 bytes is already a
    // multiple of four and stays as it is.
    EXPECT_EQ(telemed_row_bytes(5, 24), 16);
    EXPECT_EQ(telemed_row_bytes(5, 8), 8);
    EXPECT_EQ(telemed_row_bytes(3, 16), 8);
    EXPECT_EQ(telemed_row_bytes(512, 32), 2048);
    // The product is about 8.6 thousand million, so the function has to calculate and return it in
    // 64 bits.
    EXPECT_EQ(telemed_row_bytes(INT32_MAX, 32), std::int64_t{INT32_MAX} * 4) << "no overflow at the int limit";
}

TEST(convert_telemed_image, reported_sizes_near_the_int_limits_are_refused_unread)
{
    // Sizes the SDK's media type may report: none fits the 16 bytes handed over.
    const std::uint8_t image[16] = {};
    struct layout_case {
        const char* name;
        telemed_image_layout layout;
    };
    // In the first case 2^30 * 32 bits is 2^35, which is 0 in 32-bit arithmetic: the image would
    // seem to need no bytes and would pass the size check. The others are too large in width, in
    // height or in both.
    const layout_case cases[] = {
        {"width times bits wraps to nothing", {1 << 30, 1, 32, false}},
        {"largest width", {INT32_MAX, 1, 8, false}},
        {"largest height", {4, INT32_MAX, 8, false}},
        {"largest of both", {INT32_MAX, INT32_MAX, 32, false}},
    };
    for (const layout_case& c : cases) {
        std::uint8_t out[16];
        std::fill(std::begin(out), std::end(out), 0xEE);
        EXPECT_FALSE(convert_telemed_image(image, sizeof image, c.layout, 0, 0, 4, 4, {}, out)) << c.name;
        EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](std::uint8_t b) { return b == 0xEE; })) << c.name;
    }
}

TEST(telemed_geometry, the_depth_is_the_first_supported_one_deep_enough)
{
    // The list is in ascending order, so the first depth that reaches the request is also the
    // smallest. A request of 90 is deeper than any and gets the last, 80; an empty list gives 0.
    const std::vector<std::int32_t> depths{20, 40, 60, 80};
    EXPECT_EQ(choose_supported_depth(depths, 50), 60);
    EXPECT_EQ(choose_supported_depth(depths, 60), 60);
    EXPECT_EQ(choose_supported_depth(depths, 90), 80);
    EXPECT_EQ(choose_supported_depth(depths, 10), 20);
    EXPECT_EQ(choose_supported_depth({}, 10), 0);
}

TEST(telemed_geometry, the_long_side_is_512_and_the_short_side_even)
{
    struct size_case {
        float ratio;
        int width, height;
    };
    // The ratio is width over height. The long side is fixed at 512 and the other follows, brought
    // to an even number: 512 * 0.3 = 153.6 becomes 154, and 193.2 becomes 194 rather than 193.
    const size_case cases[] = {
        {40.0f / 80.0f, 256, 512}, {80.0f / 30.0f, 512, 192}, {512.0f / 191.9f, 512, 192},
        {512.0f / 193.2f, 512, 194}, {1.0f, 512, 512}, {0.3f, 154, 512},
    };
    for (const size_case& c : cases) {
        std::int32_t w = 0, h = 0;
        output_size_for_ratio(c.ratio, w, h);
        EXPECT_EQ(w, c.width) << c.ratio;
        EXPECT_EQ(h, c.height) << c.ratio;
    }
    std::int32_t w = 0, h = 0;
    // The ratio alone would leave 512 / 400 = 1.28 rows. This function has a higher minimum than
    // the two pixels of output_size_for_ratio.
    rescaled_frame_size(400.0f, w, h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 10) << "a very flat area keeps ten rows";
}

TEST(telemed_geometry, an_area_without_aspect_is_shown_square_and_a_sliver_keeps_two_pixels)
{
    struct size_case {
        float ratio;
        int width, height;
        bool warned;
    };
    // Comparisons with NaN are false, so a plain test for a ratio of zero or less would let it
    // through; it needs a case of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Ratios that are not finite or not positive fall back to a square with a warning. Extreme but
    // valid ones are kept without a warning, their short side held at 2: 512 * 1e-6 would
    // otherwise round to nothing.
    const size_case cases[] = {
        {nan, 512, 512, true}, {inf, 512, 512, true}, {-inf, 512, 512, true}, {0.0f, 512, 512, true},
        {-2.0f, 512, 512, true}, {1e-6f, 2, 512, false}, {1e9f, 512, 2, false}, {3e38f, 512, 2, false},
    };
    for (const size_case& c : cases) {
        captured_log log;
        std::int32_t w = 0, h = 0;
        output_size_for_ratio(c.ratio, w, h);
        EXPECT_EQ(w, c.width) << c.ratio;
        EXPECT_EQ(h, c.height) << c.ratio;
        EXPECT_EQ(log.contains(wxLOG_Warning, "unusable scan area"), c.warned) << c.ratio;
    }
}

TEST(telemed_geometry, gamma_palette_of_thirty)
{
    const auto palette = gamma_palette(30);
    // The curve keeps both ends, 0 and 255, and darkens what lies between: 64 becomes 36, 128
    // becomes 96 and 192 becomes 170.
    EXPECT_EQ(palette[64].red, 36);
    EXPECT_EQ(palette[128].green, 96);
    EXPECT_EQ(palette[192].blue, 170);
    EXPECT_EQ(palette[255].red, 255);
    EXPECT_EQ(palette[0].red, 0);
    EXPECT_EQ(palette[128].reserved, 0);
}

TEST(telemed_geometry, the_focal_zone_stays_within_the_probe_and_the_flag_array)
{
    // The arguments are the wanted zone, the probe's number of zones and the size of the flag
    // array. The smaller of the two limits wins: zone 10 of 12 with 8 flags gives 7.
    EXPECT_EQ(clamp_focal_zone(7, 4, 8), 3);
    EXPECT_EQ(clamp_focal_zone(-1, 4, 8), 0);
    EXPECT_EQ(clamp_focal_zone(2, 4, 8), 2);
    EXPECT_EQ(clamp_focal_zone(10, 12, 8), 7);
    // Without zones there is no valid index, and -1 says so; it must be checked before it is used
    // on the flag array.
    EXPECT_EQ(clamp_focal_zone(0, 0, 8), -1);
}

} // namespace
