/*
 * Checks the lossless JPEG decoder against streams made by the test encoder from synthetic images.
 * The good streams go through encode, decode and compare, so a mismatch can come from either side
 * of the pair. The bad ones start from one small valid stream whose bytes, or the kind and size
 * passed with it, are changed so that decoding has to fail. Images come from fixed seeds, which
 * makes a failure repeatable. The low 16 bits of the decoder's result tell the outcome: zero for
 * success, 0xFFFF for a refusal.
 */
#include "import/lossless_jpeg_decoder.h"
#include "tests/import/lossless_jpeg_encoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// Pixels with smooth areas, edges and full-range jumps, low `pt` bits clear.
std::vector<std::uint16_t> test_image(int width, int height, int components, int precision, int pt, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint16_t> image(std::size_t(width) * height * components);
    const int top = (1 << precision) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // The ramp wraps at the precision, which gives the edges. At x = 10, y = 1, c = 0
                // the sum is 381: kept as it is with 12 bits, 125 with 8 bits.
                int v = (x * 37 + y * 11 + c * 50) % (top + 1);
                if ((x + y) % 7 == 0)
                    v = int(random() % unsigned(top + 1));
                // A stream with a point transform can't carry the low bits, so they are cleared
                // here to keep an exact comparison possible. With pt = 2, 381 becomes 380.
                image[(std::size_t(y) * width + x) * components + c] = std::uint16_t((v >> pt) << pt);
            }
    return image;
}

// The encoder is given samples already reduced by the point transform, while the decoder's output
// is compared with the unshifted image. Taking the vector by value leaves the caller's image
// intact for that comparison.
std::vector<std::uint16_t> shifted_right(std::vector<std::uint16_t> image, int pt)
{
    for (auto& v : image)
        v = std::uint16_t(v >> pt);
    return image;
}

struct lossless_case {
    const char* name;
    lossless_encoding encoding;
};

class lossless_round_trip : public testing::TestWithParam<lossless_case> {};

TEST_P(lossless_round_trip, decodes_the_encoded_image_exactly)
{
    const lossless_encoding& e = GetParam().encoding;
    const auto image = test_image(e.width, e.height, e.components, e.precision, e.point_transform, 7);
    const auto stream = lossless_jpeg_encode(e, shifted_right(image, e.point_transform));
    if (e.components == 1 && e.precision > 8) {
        // The fill value makes a sample the decoder never wrote show up as a mismatch; zeros could
        // pass for dark pixels.
        std::vector<std::uint16_t> out(image.size(), 0xABCD);
        ASSERT_EQ(lossless_jpeg_decode(stream.data(), out.data(), lossless_output_16, std::uint32_t(stream.size()),
                                       e.width, e.height),
                  0u);
        EXPECT_EQ(out, image);
    } else {
        // The size and stride below test for the literal 24, so they rely on lossless_output_24
        // having that value.
        const int kind = e.components == 3 ? lossless_output_24 : lossless_output_8;
        std::vector<std::uint8_t> out(std::size_t(e.width) * e.height * (kind == 24 ? 3 : 1));
        ASSERT_EQ(lossless_jpeg_decode(stream.data(), out.data(), kind, std::uint32_t(stream.size()), e.width,
                                       e.height),
                  0u);
        for (std::size_t p = 0; p < std::size_t(e.width) * e.height; ++p)
            for (int c = 0; c < (kind == 24 ? 3 : 1); ++c)
                ASSERT_EQ(out[p * (kind == 24 ? 3 : 1) + c], std::uint8_t(image[p * e.components + c])) << "pixel " << p;
    }
}

// Short form for the case tables; the order is width, height, precision, predictor, point
// transform, components, restart interval, long codes. So enc(20, 12, 8, 7, 0, 3, 40) is a 20 by
// 12 image of three 8-bit components with predictor 7, restarting every 40 pixels, that is every 2
// rows.
lossless_encoding enc(int w, int h, int p, int ss, int pt = 0, int n = 1, std::uint32_t dri = 0, bool long_codes = false)
{
    lossless_encoding e;
    e.width = w;
    e.height = h;
    e.precision = p;
    e.predictor = ss;
    e.point_transform = pt;
    e.components = n;
    e.restart_interval = dri;
    e.long_codes = long_codes;
    return e;
}

// Case names must be unique because they become the test names. In pt2_p12 the first prediction is
// 2^(12-2-1) = 512, in the middle of the reduced range 0 to 1023. In more_than_eight_restarts, 12
// pixels are 2 rows of 6, so 30 rows make 15 intervals with 14 markers between them, and the
// marker number, which counts modulo 8, has to wrap.
INSTANTIATE_TEST_SUITE_P(
    lossless, lossless_round_trip,
    testing::Values(lossless_case{"ss1_16bit", enc(33, 21, 16, 1)}, lossless_case{"ss2", enc(33, 21, 12, 2)},
                    lossless_case{"ss3", enc(33, 21, 12, 3)}, lossless_case{"ss4", enc(33, 21, 16, 4)},
                    lossless_case{"ss5", enc(33, 21, 16, 5)}, lossless_case{"ss6", enc(33, 21, 16, 6)},
                    lossless_case{"ss7", enc(33, 21, 16, 7)}, lossless_case{"ss0_predicts_zero", enc(9, 5, 12, 0)},
                    lossless_case{"one_pixel_wide", enc(1, 17, 12, 4)},
                    lossless_case{"one_row", enc(40, 1, 16, 7)},
                    // The first pixel is predicted by 2^(P-Pt-1) and the output shifted back by Pt.
                    lossless_case{"pt2_p12", enc(17, 9, 12, 1, 2)},
                    lossless_case{"pt2_p8", enc(17, 9, 8, 6, 2)},
                    lossless_case{"eight_bit", enc(64, 20, 8, 1)},
                    lossless_case{"rgb_24", enc(20, 12, 8, 1, 0, 3)},
                    lossless_case{"rgb_restarts", enc(20, 12, 8, 7, 0, 3, 40)},
                    // An interval of 3 rows plus 5 pixels restarts every 3 rows.
                    lossless_case{"restart_3x_plus_5", enc(20, 14, 16, 4, 0, 1, 65)},
                    lossless_case{"restart_every_row", enc(20, 14, 12, 7, 0, 1, 20)},
                    lossless_case{"more_than_eight_restarts", enc(6, 30, 12, 5, 0, 1, 12)},
                    lossless_case{"codes_up_to_16_bits", enc(30, 10, 16, 1, 0, 1, 0, true)}),
    [](const testing::TestParamInfo<lossless_case>& info) { return std::string(info.param.name); });

// With its default arguments this decodes as 16-bit output of 8 by 4, so a refusal case using
// those values fails because of its damage alone.
std::vector<std::uint8_t> small_stream(int width = 8, int height = 4, int precision = 12)
{
    return lossless_jpeg_encode(enc(width, height, precision, 1), test_image(width, height, 1, precision, 0, 3));
}

TEST(lossless_jpeg, eight_bit_output_of_deeper_samples_keeps_the_low_byte)
{
    // Two components send the decoder down its general path.
    const auto image = test_image(10, 6, 2, 12, 0, 5);
    const auto stream = lossless_jpeg_encode(enc(10, 6, 12, 4, 0, 2), image);
    std::vector<std::uint8_t> out(60);
    ASSERT_EQ(lossless_jpeg_decode(stream.data(), out.data(), lossless_output_8, std::uint32_t(stream.size()), 10, 6), 0u);
    // One byte per pixel comes out, taken from the first of the two interleaved components, hence
    // the index 2 * p. A sample of 0x123 is expected as 0x23, cut rather than scaled.
    for (std::size_t p = 0; p < 60; ++p)
        EXPECT_EQ(out[p], std::uint8_t(image[2 * p]));
}

TEST(lossless_jpeg, segments_before_the_frame_are_skipped_by_their_length)
{
    lossless_encoding e = enc(8, 4, 12, 1);
    // enc has no parameter for this field, so it is set afterwards.
    e.app_segment = true;
    const auto image = test_image(8, 4, 1, 12, 0, 3);
    const auto stream = lossless_jpeg_encode(e, image);
    std::vector<std::uint16_t> out(32);
    ASSERT_EQ(lossless_jpeg_decode(stream.data(), out.data(), lossless_output_16, std::uint32_t(stream.size()), 8, 4), 0u);
    EXPECT_EQ(out, image);
}

// Corruptions of a valid stream that must fail without writing past the caller's area.
struct refusal_case {
    const char* name;
    // Edits the stream in place and may also shorten it. An empty body means the mismatch lies in
    // the three values below.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    // Output kind, columns and rows are what the caller claims to the decoder, and may disagree
    // with the frame in the stream.
    int kind;
    int columns;
    int rows;
};

// Returns the offset of the 0xFF byte of the first match, or the stream size if there is none.
// Callers add a fixed offset to the result without checking it, so the marker must be present.
std::size_t find_marker(const std::vector<std::uint8_t>& s, std::uint8_t code)
{
    // Written as i + 1 < size because size() - 1 would wrap around on an empty stream.
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] == code)
            return i;
    return s.size();
}

class lossless_refusal : public testing::TestWithParam<refusal_case> {};

TEST_P(lossless_refusal, fails_and_stays_inside_the_output)
{
    auto stream = small_stream();
    GetParam().damage(stream);
    // A guard area after the output shows any write past it.
    std::vector<std::uint16_t> out(8 * 4 * 3 + 64, 0x5A5A);
    // Just the low 16 bits are compared, so the upper half of the result may hold anything.
    EXPECT_EQ(lossless_jpeg_decode(stream.data(), out.data(), GetParam().kind, std::uint32_t(stream.size()),
                                   GetParam().columns, GetParam().rows) & 0xFFFF,
              0xFFFFu);
    // The guard starts at element 96. Elements before it may be partly written when decoding fails
    // late, so their content is not checked.
    for (std::size_t i = 8 * 4 * 3; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0x5A5A);
}

// Offsets count from the 0xFF of the marker: two marker bytes, two length bytes, then the
// segment's fields. In the frame header, +4 is the precision and +11 the first component's
// sampling factors. In the scan header, +5 is the component selector, +6 the table selectors and
// +9 the point transform. A point transform of 12 on 12-bit samples would leave no bits.
INSTANTIATE_TEST_SUITE_P(
    lossless, lossless_refusal,
    testing::Values(
        refusal_case{"no_start_of_image", [](auto& s) { s[1] = 0xD9; }, 16, 8, 4},
        refusal_case{"frame_larger_than_the_caller_holds", [](auto&) {}, 16, 4, 4},
        refusal_case{"frame_smaller_than_the_caller_holds", [](auto&) {}, 16, 8, 5},
        refusal_case{"three_byte_output_of_one_component", [](auto&) {}, 24, 8, 4},
        refusal_case{"unknown_output_kind", [](auto&) {}, 32, 8, 4},
        refusal_case{"over_full_huffman_table",
                     [](auto& s) {
                         // The 16 code counts begin at +5, one per code length, so +5 is length 1
                         // and +9 is length 5. The symbols follow at +21.
                         const std::size_t dht = find_marker(s, 0xC4);
                         s[dht + 5] = 2;  // two codes of length 1 fill the table: 15 more overfill it
                         s[dht + 9] = 15;
                     },
                     16, 8, 4},
        refusal_case{"symbol_over_16",
                     [](auto& s) { s[find_marker(s, 0xC4) + 5 + 16 + 3] = 17; }, 16, 8, 4},
        refusal_case{"ac_table_class", [](auto& s) { s[find_marker(s, 0xC4) + 4] = 0x10; }, 16, 8, 4},
        refusal_case{"sampling_factor_two", [](auto& s) { s[find_marker(s, 0xC3) + 11] = 0x21; }, 16, 8, 4},
        refusal_case{"precision_one", [](auto& s) { s[find_marker(s, 0xC3) + 4] = 1; }, 16, 8, 4},
        refusal_case{"point_transform_of_the_whole_precision",
                     [](auto& s) { s[find_marker(s, 0xDA) + 9] = 12; }, 16, 8, 4},
        refusal_case{"scan_names_no_component", [](auto& s) { s[find_marker(s, 0xDA) + 5] = 9; }, 16, 8, 4},
        refusal_case{"table_never_defined", [](auto& s) { s[find_marker(s, 0xDA) + 6] = 0x20; }, 16, 8, 4},
        refusal_case{"no_scan", [](auto& s) { s.resize(find_marker(s, 0xDA)); }, 16, 8, 4}),
    [](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

TEST(lossless_jpeg, a_wrong_restart_marker_fails)
{
    const auto image = test_image(10, 8, 1, 12, 0, 9);
    auto stream = lossless_jpeg_encode(enc(10, 8, 12, 1, 0, 1, 20), image);
    // An interval of 20 is 2 rows of 10, so the first restart marker expected is 0xD0. The check
    // below accepts any non-zero low half, not one particular code.
    stream[find_marker(stream, 0xD0) + 1] = 0xD3;
    std::vector<std::uint16_t> out(80);
    EXPECT_NE(lossless_jpeg_decode(stream.data(), out.data(), 16, std::uint32_t(stream.size()), 10, 8) & 0xFFFF, 0u);
}

TEST(lossless_jpeg, a_stream_cut_inside_the_coded_data_decodes_to_the_end)
{
    const auto image = test_image(16, 16, 1, 12, 0, 4);
    auto stream = lossless_jpeg_encode(enc(16, 16, 12, 1), image);
    // The cut must fall after the scan header: running out of coded data still counts as success,
    // whereas a stream with no scan is refused.
    stream.resize(stream.size() / 2 + 40);
    std::vector<std::uint16_t> out(256, 0);
    EXPECT_EQ(lossless_jpeg_decode(stream.data(), out.data(), 16, std::uint32_t(stream.size()), 16, 16), 0u);
    // Only the first pixel is compared, since pixels past the cut have no data behind them.
    EXPECT_EQ(out[0], image[0]);
}

TEST(lossless_jpeg, a_second_table_definition_replaces_the_first)
{
    const auto image = test_image(8, 4, 1, 12, 0, 3);
    auto stream = lossless_jpeg_encode(enc(8, 4, 12, 1), image);
    // A first definition of selector 0 with other codes, which the real one then replaces.
    const std::vector<std::uint8_t> decoy{0xFF, 0xC4, 0x00, 0x14, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
    // Offset 2 is just after the start-of-image marker, which puts the decoy ahead of the real
    // table. If the first definition were kept, the coded data would be read with the wrong codes.
    stream.insert(stream.begin() + 2, decoy.begin(), decoy.end());
    std::vector<std::uint16_t> out(32);
    ASSERT_EQ(lossless_jpeg_decode(stream.data(), out.data(), 16, std::uint32_t(stream.size()), 8, 4), 0u);
    EXPECT_EQ(out, image);
}

TEST(lossless_jpeg, difference_category_16_is_32768)
{
    // From 0 to 32768 and back: both differences are category 16.
    std::vector<std::uint16_t> image{0, 32768, 0, 32768};
    lossless_encoding e = enc(4, 1, 16, 1);
    std::vector<std::uint16_t> coded = image;
    coded[0] = 32768;  // the first pixel's prediction is 2^15
    // Predictor 1 on 32768, 32768, 0, 32768 gives differences 0, 0, -32768 and 32768. Differences
    // are taken modulo 65536, so the last two are the same value and share category 16.
    const auto stream = lossless_jpeg_encode(e, coded);
    std::vector<std::uint16_t> out(4);
    ASSERT_EQ(lossless_jpeg_decode(stream.data(), out.data(), 16, std::uint32_t(stream.size()), 4, 1), 0u);
    EXPECT_EQ(out, coded);
}

} // namespace
