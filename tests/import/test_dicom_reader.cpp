/*
 * Tests the DICOM reader from outside: a dicom_builder assembles a file element by element, write
 * stores it, and read or read_frame runs the reader on it. The tests then compare the returned
 * frame, the values pending in res, the static state of dicom_utility and the log. That static
 * state outlives a read, so many tests that read unrelated files in turn call reset_reference
 * between them, while the frame matching test needs it kept. A refused file gives result 0, and
 * the log text tells the grounds for refusal apart. The later tests cover coded streams and file
 * layouts that must be stopped before GDCM gets them.
 */
#include "tests/import/dicom_import_fixture.h"
#include "tests/import/lossless_jpeg_encoder.h"

#include "resources/mtx.h"

#include <cmath>
#include <functional>
#include <random>

namespace {

// Six values for a 2 x 3 image, in row order. 40000 and 65535 lie above 32767, so a reader taking
// the stored words as signed would change them, and 1000 (0x03E8) turns into another number when
// its bytes are swapped, which the big endian case relies on.
const std::vector<std::uint16_t> ct_samples{0, 1, 1000, 2000, 40000, 65535};

// The builder's calls change it in place and return it, so they chain. image takes rows before
// columns: image(2, 3, 16) is two rows of three 16-bit pixels, and the tests on this file
// therefore expect a width of 3 and a height of 2.
dicom_builder ct_file(dicom_syntax syntax, bool preamble = true)
{
    dicom_builder b(syntax, preamble);
    b.text(0x0008, 0x0060, "CS", "CT").text(0x0020, 0x000E, "UI", "1.2.3").image(2, 3, 16);
    return b.pixels16(ct_samples);
}

struct syntax_case {
    const char* name;
    dicom_syntax syntax;
    // False makes the file start straight with its data set, without the 128 zero bytes and the
    // letters DICM.
    bool preamble;
};

class dicom_syntaxes : public dicom_import_test, public testing::WithParamInterface<syntax_case> {};

// The same image is written in each syntax and must come back identical, so a difference points at
// the reading of element headers or byte order and not at the picture.
TEST_P(dicom_syntaxes, give_the_same_samples_and_header)
{
    const wxString file = write("ct.dcm", ct_file(GetParam().syntax, GetParam().preamble));
    const frame f = read(file);
    // result counts pixels: 2 rows of 3 give 6. The assertion ends the test here on a refusal, as
    // the comparisons below would then have no frame to look at.
    ASSERT_EQ(f.result, 6);
    EXPECT_EQ(res->buf_width->pending_value(), 3);
    EXPECT_EQ(res->buf_height->pending_value(), 2);
    EXPECT_TRUE(res->buf_dicom->pending_value());
    // A CT file without rescale values holds its values as stored, as GDCM and pydicom read them.
    EXPECT_EQ(res->dicom_hum->pending_value(), 1.0);
    EXPECT_EQ(res->dicom_hub->pending_value(), 0.0);
    EXPECT_EQ(f.samples, ct_samples);
    // This flag is static state set by the read, so it tells how the last file's samples are held:
    // 16-bit samples are found in f.samples, 8-bit ones in f.image.
    EXPECT_FALSE(dicom_utility::frames_8bit);
}

INSTANTIATE_TEST_SUITE_P(reader, dicom_syntaxes,
                         testing::Values(syntax_case{"implicit_little", dicom_syntax::implicit_little, true},
                                         syntax_case{"explicit_little", dicom_syntax::explicit_little, true},
                                         syntax_case{"explicit_big", dicom_syntax::explicit_big, true},
                                         syntax_case{"no_preamble", dicom_syntax::explicit_little, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Elements before Pixel Data that the walker must step over whole.
struct skip_case {
    const char* name;
    // Writes the elements under test. It runs after the series UID and before the image elements,
    // so anything stepped over by a wrong length spoils the Rows, Columns and samples that follow.
    std::function<void(dicom_builder&)> add;
};

class dicom_skipping : public dicom_import_test, public testing::WithParamInterface<skip_case> {};

// The samples and the width are both checked because the skipped elements may hold a Rows, Columns
// or Pixel Data of their own: picking up those of an icon would give a 1 x 1 image instead of 2 x
// 3.
TEST_P(dicom_skipping, reaches_the_real_pixel_data)
{
    dicom_builder b(dicom_syntax::explicit_little);
    b.text(0x0020, 0x000E, "UI", "1.2.3");
    GetParam().add(b);
    b.image(2, 3, 16).pixels16(ct_samples);
    const frame f = read(write("f.dcm", b));
    ASSERT_EQ(f.result, 6);
    EXPECT_EQ(f.samples, ct_samples);
    EXPECT_EQ(res->buf_width->pending_value(), 3);
}

// Builds one sequence item around a 1 x 1 icon. With `undefined` the item's length is 0xFFFFFFFF
// and an item delimiter (FFFE,E00D) closes it; otherwise the length is the exact size of the
// content and no delimiter follows. The builder b serves to encode the item headers and is not
// changed.
std::vector<std::uint8_t> icon_item(const dicom_builder& b, bool undefined)
{
    // An item holding its own Rows, Columns and Pixel Data: an icon, not the image.
    dicom_builder inner(dicom_syntax::explicit_little, false);
    // The icon uses the same tags as the real image, with a size and bytes that the real image
    // does not have, so mistaking one for the other shows in the result.
    inner.us(0x0028, 0x0010, 1).us(0x0028, 0x0011, 1).raw(0x7FE0, 0x0010, "OB", {9, 9});
    std::vector<std::uint8_t> out = b.item(0xFFFE, 0xE000, undefined ? 0xFFFFFFFF : std::uint32_t(inner.data().size()));
    out.insert(out.end(), inner.data().begin(), inner.data().end());
    if (undefined) {
        const auto end = b.item(0xFFFE, 0xE00D, 0);
        out.insert(out.end(), end.begin(), end.end());
    }
    return out;
}

// Writes a sequence of undefined length in group 0022 around ready-made items and closes it with
// the sequence delimiter (FFFE,E0DD), whose own length is 0. The items must be complete, with
// their delimiters where their length is undefined, since nothing is added to them here.
void add_sequence(dicom_builder& b, std::uint16_t element, const std::vector<std::uint8_t>& items)
{
    b.bytes(b.header(0x0022, element, "SQ", 0xFFFFFFFF)).bytes(items).bytes(b.item(0xFFFE, 0xE0DD, 0));
}

INSTANTIATE_TEST_SUITE_P(
    reader, dicom_skipping,
    testing::Values(
        skip_case{"long_header_vrs",
                  [](dicom_builder& b) {
                      // Each of these has reserved bytes and a 32-bit length; a 16-bit reading goes astray.
                      const char* vrs[] = {"OD", "OF", "OL", "OV", "SV", "UC", "UR", "UV", "UT", "UN"};
                      // Each value representation gets its own element number, counting up from
                      // 0x0100, so the tags stay in the rising order that DICOM asks for.
                      std::uint16_t element = 0x0100;
                      for (const char* vr : vrs)
                          b.raw(0x0022, element++, vr, std::vector<std::uint8_t>(8, 0x41));
                  }},
        skip_case{"undefined_sequence_with_icon",
                  [](dicom_builder& b) { add_sequence(b, 0x0200, icon_item(b, true)); }},
        skip_case{"nested_undefined_sequences",
                  [](dicom_builder& b) {
                      // An item holding a sequence whose own delimiter must not end the outer one.
                      dicom_builder inner(dicom_syntax::explicit_little, false);
                      // The inner sequence ends with its own delimiter (FFFE,E0DD), which comes
                      // before the delimiters of the item and sequence around it. A walker has to
                      // keep track of depth here: stopping at the first delimiter it meets would
                      // leave it inside the outer item.
                      add_sequence(inner, 0x0201, icon_item(b, true));
                      // A Rows element placed after the inner sequence but still inside the outer
                      // item. A walker that had left the outer sequence too soon would meet it as
                      // if it belonged to the image.
                      inner.us(0x0028, 0x0010, 7);
                      // The outer item is assembled by hand because its content is a whole data
                      // set of its own: the header with undefined length, the inner builder's
                      // bytes, then the item delimiter.
                      std::vector<std::uint8_t> item = b.item(0xFFFE, 0xE000, 0xFFFFFFFF);
                      item.insert(item.end(), inner.data().begin(), inner.data().end());
                      const auto end = b.item(0xFFFE, 0xE00D, 0);
                      item.insert(item.end(), end.begin(), end.end());
                      add_sequence(b, 0x0200, item);
                  }},
        skip_case{"defined_length_sequence",
                  [](dicom_builder& b) {
                      // Both the item and the sequence around it state their length, so there is
                      // no delimiter to look for and the walker has to go by the byte counts.
                      const auto item = icon_item(b, false);
                      b.raw(0x0022, 0x0200, "SQ", item);
                  }},
        skip_case{"long_text_value", [](dicom_builder& b) { b.text(0x0020, 0x1041, "DS", std::string(3000, '1')); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Damaged files: each yields 0, without a crash or a read past the end.
struct damage_case {
    const char* name;
    // Makes the file when the test runs, so each case builds its own damage from a fresh builder.
    std::function<dicom_builder()> make;
};

class dicom_damage : public dicom_import_test, public testing::WithParamInterface<damage_case> {};

// Checks the result alone. Which message the reader logs for a refusal is checked in the tests
// further down.
TEST_P(dicom_damage, yields_nothing)
{
    const frame f = read(write("bad.dcm", GetParam().make()));
    EXPECT_EQ(f.result, 0);
}

INSTANTIATE_TEST_SUITE_P(
    reader, dicom_damage,
    testing::Values(
        damage_case{"length_past_the_end",
                    [] {
                        dicom_builder b;
                        // The element's header claims 0x7FFFFFF0 bytes and the file ends right
                        // behind it. The image elements before it are in order, so the refusal
                        // comes from the length or from the pixel data never being reached.
                        b.image(2, 3, 16).bytes(b.header(0x0018, 0x0100, "OB", 0x7FFFFFF0));
                        return b;
                    }},
        damage_case{"sequence_without_delimiter",
                    [] {
                        dicom_builder b;
                        b.image(2, 3, 16).bytes(b.header(0x0088, 0x0200, "SQ", 0xFFFFFFFF));
                        // The item of 4 bytes is complete, but the file ends where another item or
                        // the sequence delimiter should come. The walk has to notice the end of
                        // the data and not wait for a delimiter.
                        b.bytes(b.item(0xFFFE, 0xE000, 4)).bytes({1, 2, 3, 4});
                        return b;
                    }},
        damage_case{"no_pixel_data", [] { return std::move(dicom_builder().image(2, 3, 16)); }},
        damage_case{"pixel_data_too_short_to_be_a_frame",
                    [] { return std::move(dicom_builder().image(2, 3, 16).pixels16({1, 2})); }},
        damage_case{"deflated_syntax",
                    [] {
                        // The builder is started without its preamble so that the test can write
                        // the 128 bytes, the DICM letters and a transfer syntax of its own choice.
                        // The elements that follow are plain explicit little endian and could be
                        // read as such, so the refusal has to rest on the syntax named.
                        dicom_builder b(dicom_syntax::explicit_little, false);
                        b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
                        b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1.99");
                        // The chained calls return a reference to b, which a plain return would
                        // copy. std::move lets the returned builder take over its bytes; the
                        // lambda's return type is still a builder by value, so nothing refers to b
                        // after it is gone.
                        return std::move(b.image(2, 3, 16).pixels16(ct_samples));
                    }},
        damage_case{"big_endian_pixel_syntax",
                    [] {
                        // Built like the deflated case: the elements themselves would read well as
                        // explicit little endian, so it is the transfer syntax UID that must stop
                        // the file.
                        dicom_builder b(dicom_syntax::explicit_little, false);
                        b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
                        b.text(0x0002, 0x0010, "UI", "1.2.840.113619.5.2");
                        return std::move(b.image(2, 3, 16).pixels16(ct_samples));
                    }},
        damage_case{"twelve_bits_allocated",
                    [] { return std::move(dicom_builder().image(2, 2, 12).raw(0x7FE0, 0x0010, "OB", std::vector<std::uint8_t>(6, 1))); }},
        damage_case{"not_dicom_at_all",
                    [] {
                        dicom_builder b(dicom_syntax::explicit_little, false);
                        // 4096 zero bytes are longer than a preamble but have no DICM letters
                        // after byte 128, and read as elements they are nothing but empty tags.
                        return std::move(b.bytes(std::vector<std::uint8_t>(4096, 0)));
                    }},
        damage_case{"directory",
                    [] {
                        dicom_builder b;
                        // A directory file keeps its records in a sequence. The one record here
                        // holds a full 2 x 3 image of 16 bits (12 bytes), which belongs to the
                        // record and must not be taken for the file's own image.
                        b.bytes(b.header(0x0004, 0x1220, "SQ", 0xFFFFFFFF));
                        dicom_builder record(dicom_syntax::explicit_little, false);
                        record.us(0x0028, 0x0010, 2).us(0x0028, 0x0011, 3).raw(0x7FE0, 0x0010, "OW", std::vector<std::uint8_t>(12, 0));
                        b.bytes(b.item(0xFFFE, 0xE000, std::uint32_t(record.data().size()))).bytes(record.data());
                        return std::move(b.bytes(b.item(0xFFFE, 0xE0DD, 0)));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Four packed samples of 12 bits are 48 bits, just the 6 bytes given. The pixel data thus have the
// right length, and the message must be about the sample size, not about damage.
TEST_F(dicom_import_test, unsupported_syntaxes_and_sample_sizes_are_reported)
{
    dicom_builder b;
    b.image(2, 2, 12).raw(0x7FE0, 0x0010, "OB", std::vector<std::uint8_t>(6, 1));
    EXPECT_EQ(read(write("twelve.dcm", b)).result, 0);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "unsupported format"));
}

TEST_F(dicom_import_test, damaged_pixel_data_are_reported_as_damaged_not_as_unsupported)
{
    // Six 16-bit samples need 12 bytes and the file holds 4, so this is native pixel data that end
    // early in a format the reader does know.
    dicom_builder short_native;
    short_native.image(2, 3, 16).pixels16({1, 2});
    EXPECT_EQ(read(write("short.dcm", short_native)).result, 0);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "short.dcm: the file's pixel data are damaged or shorter"));

    // The reader keeps a reference from one file for the next, so the RLE file starts from a clean
    // state and is judged on its own.
    dicom_utility::reset_reference();
    dicom_builder rle(dicom_syntax::explicit_little, false);
    rle.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
    rle.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.5");
    // Four colour pixels, given as interleaved red, green and blue bytes. The encoder is told of 3
    // samples per pixel, and cutting the end off shortens the last segment while the header with
    // the segment offsets stays whole.
    auto fragment = rle_encode({30, 60, 90, 0, 0, 3, 200, 200, 200, 1, 2, 3}, 3);
    fragment.resize(fragment.size() - 4);  // the last segment ends early
    rle.image(2, 2, 8, 3).fragments({fragment});
    EXPECT_EQ(read(write("cut_rle.dcm", rle)).result, 0);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "cut_rle.dcm: the file's pixel data are damaged"));
    // The log holds the messages of both reads, so this also covers the short native file: neither
    // may be called unsupported.
    EXPECT_FALSE(log.contains(wxLOG_Warning, "unsupported format"));
}

// Sample conversion of signed and colour data.
struct sample_case {
    const char* name;
    int bits;
    // Samples per Pixel: 1 is grey, 3 is colour. Colour is reduced to one value a pixel, so
    // `stored` then has 12 entries while `expected` has 4.
    int samples;
    bool is_signed;
    // Nonzero writes Planar Configuration 1: `stored` then lists all of red, then green, then
    // blue. At 0 the element is left out and the three values of a pixel stand side by side.
    int planar;
    std::vector<std::uint16_t> stored;  // values as the file holds them
    std::vector<std::uint16_t> expected;  // 16-bit samples, or 8-bit bytes
    // Makes up for the shift of signed samples, so that a kept sample plus hub is the value the
    // file meant. For signed 16-bit data -1000 is kept as 31768, and 31768 - 32768 is -1000 again.
    double hub;  // RES_DICOM_HUB after the header read (slope 1, intercept 0)
};

class dicom_samples : public dicom_import_test, public testing::WithParamInterface<sample_case> {};

// Each case is one row of four pixels. The rescale elements are written as intercept 0 and slope
// 1, so an intercept other than 0 after the read can come from nothing but the shift of signed
// samples.
TEST_P(dicom_samples, are_stored_unsigned_with_the_intercept_shifted)
{
    const sample_case& c = GetParam();
    dicom_builder b;
    b.text(0x0028, 0x1052, "DS", "0").text(0x0028, 0x1053, "DS", "1").image(1, 4, c.bits, c.samples, c.is_signed);
    if (c.planar)
        b.us(0x0028, 0x0006, 1);
    if (c.bits == 8) {
        // Narrows the 16-bit entries to bytes. The 8-bit cases keep their entries at 255 or below,
        // and signed ones are written as their byte pattern, such as 0xFF for -1, so nothing is
        // lost.
        std::vector<std::uint8_t> bytes(c.stored.begin(), c.stored.end());
        b.pixels8(bytes);
    } else {
        b.pixels16(c.stored);
    }
    const frame f = read(write("s.dcm", b));
    // Four pixels, also for colour: result counts pixels and not the 12 stored samples.
    ASSERT_EQ(f.result, 4);
    EXPECT_EQ(res->dicom_hub->pending_value(), c.hub);
    // 8-bit frames are compared byte by byte in f.image and 16-bit ones in f.samples. Colour gives
    // the mean cut towards zero: 10, 20, 31 sum to 61 and give 20, and the signed -3, -3, -4 sum
    // to -10, give -3 and are kept as 32765.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(c.bits == 8 ? f.image[i] : f.samples[i], c.expected[i]) << i;
    EXPECT_EQ(dicom_utility::frames_8bit, c.bits == 8);
}

INSTANTIATE_TEST_SUITE_P(
    reader, dicom_samples,
    testing::Values(
        sample_case{"signed_16", 16, 1, true, 0, {std::uint16_t(-1000), 0, 32767, 32768},
                    {31768, 32768, 65535, 0}, -32768},
        // -1 gives 126, -127 gives 0, 127 gives 254 (-128 has no place: refused below).
        sample_case{"signed_8", 8, 1, true, 0, {0xFF, 0x81, 0x7F, 0}, {126, 0, 254, 127}, -127},
        sample_case{"unsigned_8", 8, 1, false, 0, {0xFF, 0x80, 0x7F, 0}, {255, 128, 127, 0}, 0},
        sample_case{"rgb_8_interleaved", 8, 3, false, 0, {3, 6, 9, 255, 255, 255, 0, 0, 2, 10, 20, 31},
                    {6, 255, 0, 20}, 0},
        sample_case{"rgb_8_planar", 8, 3, false, 1, {3, 255, 0, 10, 6, 255, 0, 20, 9, 255, 2, 31},
                    {6, 255, 0, 20}, 0},
        sample_case{"rgb_16_signed", 16, 3, true, 0,
                    {std::uint16_t(-3), std::uint16_t(-3), std::uint16_t(-4), 3, 3, 4, 0, 0, 0, 100, 200, 300},
                    {32765, 32771, 32768, 32968}, -32768}),
    [](const auto& info) { return std::string(info.param.name); });

// Signed 8-bit samples are kept moved up by 127: a frame holding -128 is refused by name, not
// read as -127.
TEST_F(dicom_import_test, a_signed_8_bit_frame_holding_minus_128_is_refused_by_name)
{
    dicom_builder b;
    // 0x80 is -128, which moved up by 127 would be -1 and fit no unsigned byte. The other three
    // bytes are -1, 127 and 0, which can all be kept, so one such sample is enough to refuse the
    // frame.
    b.image(1, 4, 8, 1, true).pixels8({0xFF, 0x80, 0x7F, 0});
    EXPECT_EQ(read(write("low.dcm", b)).result, 0);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "low.dcm: frame 1 is refused: it holds the signed 8-bit value -128"));
}

TEST_F(dicom_import_test, ct_padding_corners_become_air_where_the_file_calls_them_padding)
{
    dicom_builder b;
    b.text(0x0008, 0x0060, "CS", "CT").text(0x0028, 0x1052, "DS", "-1024").text(0x0028, 0x1053, "DS", "1");
    // Pixel Padding Value (0028,0120) is 2000 and every pixel but the middle one holds it. Those
    // eight are replaced and the 500 stays, so the replacement goes by the value and reaches the
    // edges as well as the corners.
    b.image(3, 3, 16).us(0x0028, 0x0120, 2000).pixels16({2000, 2000, 2000, 2000, 500, 2000, 2000, 2000, 2000});
    const frame f = read(write("pad.dcm", b));
    ASSERT_EQ(f.result, 9);
    // -1000 HU is raw 24 with intercept -1024.
    EXPECT_EQ(f.samples, (std::vector<std::uint16_t>{24, 24, 24, 24, 500, 24, 24, 24, 24}));
    // padding_value follows the replacement: it names the value the frame holds now, 24, not the
    // 2000 that the file declared.
    EXPECT_EQ(dicom_utility::padding_value, 24);

    // Equal corners the file does not call padding are image values: kept, and known as padding.
    dicom_builder kept;
    kept.text(0x0008, 0x0060, "CS", "CT").text(0x0028, 0x1052, "DS", "-1024").text(0x0028, 0x1053, "DS", "1");
    kept.image(3, 3, 16).pixels16({2000, 2000, 2000, 2000, 500, 2000, 2000, 2000, 2000});
    const frame g = read(write("corners_kept.dcm", kept));
    EXPECT_EQ(g.samples, (std::vector<std::uint16_t>{2000, 2000, 2000, 2000, 500, 2000, 2000, 2000, 2000}));
    EXPECT_EQ(dicom_utility::padding_value, 2000);

    dicom_builder c;
    // In a 2 x 2 image each pixel is a corner, and here all four differ. No common corner value
    // exists, so padding_value must go back to 0 and not keep the 2000 left by the read before.
    c.text(0x0008, 0x0060, "CS", "CT").image(2, 2, 16).pixels16({1, 2, 3, 4});
    read(write("corners.dcm", c));
    EXPECT_EQ(dicom_utility::padding_value, 0);
}

// Poses from Image Position, Image Orientation and Slice Location.
TEST_F(dicom_import_test, poses_follow_position_and_orientation)
{
    // A null pointer means that the element is left out of the file, which differs from giving it
    // zeros. The cases cover both for the orientation.
    struct pose_case {
        const char* name;
        const char* position;
        const char* orientation;
        const char* location;
        pose_t expected;
    };
    const pose_case cases[] = {
        // Image Position is the first pixel's centre: the frame's corner lies half a pixel (of
        // the default 0.1 mm) before it along the rows and the columns.
        {"identity", "10\\20\\30", "1\\0\\0\\0\\1\\0", nullptr, {0.995f, 1.995f, 3, 0, 0, 0}},
        // Without an orientation the slice is axial, at the z the file gives: a slice at 42.6 mm
        // is not mirrored to -42.6.
        {"zero_orientation_is_axial_at_its_z", "10\\20\\42.6", "0\\0\\0\\0\\0\\0", nullptr,
         {0.995f, 1.995f, 4.26f, 0, 0, 0}},
        {"no_orientation_is_axial_at_its_z", "10\\20\\-42.6", nullptr, nullptr, {0.995f, 1.995f, -4.26f, 0, 0, 0}},
        {"location_only_is_its_z", nullptr, nullptr, "-55", {0, 0, -5.5f, 0, 0, 0}},
    };
    for (const pose_case& c : cases) {
        // Each case is a file of its own, so the pose and reference of the case before must not
        // carry over into it.
        dicom_utility::reset_reference();
        dicom_builder b;
        if (c.position)
            b.text(0x0020, 0x0032, "DS", c.position);
        if (c.orientation)
            b.text(0x0020, 0x0037, "DS", c.orientation);
        if (c.location)
            b.text(0x0020, 0x1041, "DS", c.location);
        b.image(1, 1, 16).pixels16({5});
        const frame f = read(write(wxString(c.name) + ".dcm", b));
        ASSERT_EQ(f.result, 1) << c.name;
        EXPECT_TRUE(dicom_utility::pose_valid) << c.name;
        // Sets the order in which f.pose is compared: position x, y, z, then azimuth, elevation
        // and roll.
        const float expected[6] = {c.expected.x, c.expected.y, c.expected.z, c.expected.azimuth, c.expected.elevation,
                                   c.expected.roll};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(f.pose[k], expected[k], 1e-6) << c.name << " " << k;
        // What was taken on trust is said.
        if (c.position && (!c.orientation || c.orientation[0] == '0')) {
            // An orientation of six zeros starts with '0' and is reported like a missing one,
            // since it gives no direction. The identity case starts with '1' and does not come
            // here.
            EXPECT_TRUE(log.contains(wxLOG_Warning, std::string(c.name) + ".dcm: the file gives Image Position "
                                                                         "(Patient) but no Image Orientation (Patient)"));
        }
        // With Slice Location alone, only z is known: -55 mm gives -5.5 cm, x and y stay 0, and no
        // half pixel is taken off.
        if (c.location) {
            EXPECT_TRUE(log.contains(wxLOG_Warning, std::string(c.name) + ".dcm: the file gives Slice Location but no "
                                                                         "Image Position (Patient) or Orientation"));
        }
    }
    // A row direction along y and a column direction along z: the plane's normal is x.
    dicom_utility::reset_reference();
    dicom_builder b;
    b.text(0x0020, 0x0032, "DS", "0\\0\\0").text(0x0020, 0x0037, "DS", "0\\1\\0\\0\\0\\1").image(1, 1, 16).pixels16({5});
    read(write("turned.dcm", b));
    // Compares the turn as a matrix and not as angles, because different sets of three angles can
    // make the same turn. Its rows are the frame's axes: row 0 is the row direction (0, 1, 0), row
    // 1 the column direction (0, 0, 1), and row 2 their cross product (1, 0, 0).
    const mtx m = mtx_from_pose(0, 0, 0, dicom_utility::frame_pose[3], dicom_utility::frame_pose[4], dicom_utility::frame_pose[5]);
    EXPECT_NEAR(m.m[0][1], 1, 1e-6);
    EXPECT_NEAR(m.m[1][2], 1, 1e-6);
    EXPECT_NEAR(m.m[2][0], 1, 1e-6);
}

TEST_F(dicom_import_test, later_frames_must_match_the_first)
{
    // Makes a one-row file in which the series UID, the number of columns and the pixel spacing
    // can be varied one at a time. A null spacing leaves the element out.
    auto file = [](const char* uid, int columns, const char* spacing) {
        dicom_builder b;
        b.text(0x0020, 0x000E, "UI", uid);
        if (spacing)
            b.text(0x0028, 0x0030, "DS", spacing);
        b.image(1, columns, 16).pixels16(std::vector<std::uint16_t>(std::size_t(columns), 7));
        return b;
    };
    const wxString first = write("a.dcm", file("1.2", 2, "0.5\\0.5"));
    // This read sets the series, size and spacing that the read_frame calls below are held to, so
    // it has to come first and no reset may stand between them.
    ASSERT_EQ(read(first).result, 2);
    EXPECT_EQ(dicom_utility::x_spacing[0], 0.5);
    // From here each file differs from a.dcm in one respect: another series, another width and
    // another second spacing are refused. A file that gives no spacing contradicts nothing and is
    // accepted.
    EXPECT_EQ(read_frame(write("b.dcm", file("1.3", 2, "0.5\\0.5")), 0, 1).result, 0);
    EXPECT_EQ(read_frame(write("c.dcm", file("1.2", 3, "0.5\\0.5")), 0, 1, 3).result, 0);
    EXPECT_EQ(read_frame(write("d.dcm", file("1.2", 2, "0.5\\0.6")), 0, 1).result, 0);
    EXPECT_EQ(read_frame(write("e.dcm", file("1.2", 2, nullptr)), 0, 1).result, 2);
}

TEST_F(dicom_import_test, multi_frame_files_give_frame_k)
{
    dicom_builder b;
    b.text(0x0018, 0x0050, "DS", "2").text(0x0020, 0x0032, "DS", "0\\0\\0").text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    b.text(0x0028, 0x0008, "IS", "3").image(1, 2, 16).pixels16({1, 2, 3, 4, 5, 6});
    const wxString file = write("multi.dcm", b);
    // The count starts at 1 so that the check for 3 below shows that the read itself raised it to
    // what the file declares.
    res->buf_frames->write(1);
    ASSERT_EQ(read(file, 0, 0).result, 2);
    EXPECT_EQ(res->buf_frames->pending_value(), 3);
    const frame second = read_frame(file, 2, 2);
    // Frame index 2 is the third of three. With two pixels a frame it starts at sample 2 x 2 = 4,
    // which gives the values 5 and 6.
    ASSERT_EQ(second.result, 2);
    EXPECT_EQ(second.samples, (std::vector<std::uint16_t>{5, 6}));
    // Moved against the normal by the slice thickness per frame.
    EXPECT_NEAR(second.pose[2], -0.4, 1e-6);
    // Indices run from 0 to 2, so 3 is the first one past the end and must yield nothing.
    EXPECT_EQ(read_frame(file, 3, 3).result, 0);

    // Four frames declared, three stored: the claim is not trusted, the file is reported short.
    dicom_utility::reset_reference();
    dicom_builder short_value;
    // Six samples at two a frame make three frames against the four declared. The file is refused
    // at frame 0 already, although that frame is stored in full.
    short_value.text(0x0028, 0x0008, "IS", "4").image(1, 2, 16).pixels16({1, 2, 3, 4, 5, 6});
    const wxString cut = write("cut.dcm", short_value);
    EXPECT_EQ(read(cut, 0, 0).result, 0);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "cut.dcm: the file claims 4 frames, but its pixel data hold only 3"));
}

TEST_F(dicom_import_test, implicit_lengths_that_look_like_letters_stay_lengths)
{
    // A length of 0x4241 is stored as the bytes 'A' 'B' 0 0: in an implicit data set it is a
    // length, not a value representation.
    dicom_builder b(dicom_syntax::implicit_little);
    // The element has no value representation to write, hence the null pointer. Taking the two
    // letters for one would make the walk read the wrong length and miss the image elements that
    // follow.
    b.text(0x0020, 0x000E, "UI", "1.2").raw(0x0022, 0x0010, nullptr, std::vector<std::uint8_t>(0x4241, 'C'));
    b.image(2, 3, 16).pixels16(ct_samples);
    const frame f = read(write("letters.dcm", b));
    ASSERT_EQ(f.result, 6);
    EXPECT_EQ(f.samples, ct_samples);
}

TEST_F(dicom_import_test, encapsulated_frames_use_the_offset_table_and_join_fragments)
{
    const std::vector<std::uint8_t> a{1, 2, 3, 4}, b_{5, 6, 7, 8};
    auto rle = [](std::vector<std::uint8_t> p) { return rle_encode(p, 1); };
    // Frame 0 in two fragments, frame 1 in one: the offset table tells them apart.
    const auto f0 = rle(a);
    // An RLE frame begins with a header of 64 bytes. The cut at 40 falls inside it, so neither
    // fragment can be decoded alone and the test passes only when the two are joined in order.
    const std::vector<std::uint8_t> half1(f0.begin(), f0.begin() + 40), half2(f0.begin() + 40, f0.end());
    const auto f1 = rle(b_);
    dicom_builder multi;
    multi.text(0x0028, 0x0008, "IS", "2").image(2, 2, 8);
    // Offsets count from the first fragment's item header, and each fragment has 8 bytes of item
    // header before its data. Frame 1 therefore starts after two headers and both halves. Three
    // fragments for two frames could not be shared out without this table.
    multi.fragments({half1, half2, f1}, {0, std::uint32_t(8 + half1.size() + 8 + half2.size())});
    const wxString file = write("multi_rle.dcm", multi);
    res->buf_frames->write(2);
    ASSERT_EQ(read(file, 0, 0).result, 4);
    EXPECT_EQ(read_frame(file, 0, 0).image, a);
    EXPECT_EQ(read_frame(file, 1, 1).image, b_);
    EXPECT_EQ(read_frame(file, 2, 2).result, 0);

    // A single frame split in fragments without offsets is joined.
    dicom_utility::reset_reference();
    dicom_builder single;
    // The file declares no number of frames and has no offsets, so both fragments belong to the
    // one frame.
    single.image(2, 2, 8).fragments({half1, half2});
    EXPECT_EQ(read(write("single_rle.dcm", single)).image, a);
}

// An RLE header is a 32-bit segment count and then 32-bit offsets, little endian. Bytes 0, 4 and 8
// are thus the low bytes of the count, the first offset and the second offset.
TEST_F(dicom_import_test, rle_headers_that_do_not_match_are_unsupported)
{
    struct rle_case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // The sound header has 3 segments with the first at 64. The cases set the count to 2, the
    // first offset to 60, and the low byte of the second offset to 10. Setting byte 10 to 0x40
    // adds 0x400000 to the second offset, far past the fragment's end.
    const rle_case cases[] = {
        {"count_differs", [](auto& f) { f[0] = 2; }},
        {"first_offset_not_64", [](auto& f) { f[4] = 60; }},
        {"second_offset_before_first", [](auto& f) { f[8] = 10; }},
        {"offset_past_fragment", [](auto& f) { f[10] = 0x40; }},
    };
    const std::vector<std::uint8_t> pixels{30, 60, 90, 0, 0, 3, 200, 200, 200, 1, 2, 3};
    for (const rle_case& c : cases) {
        dicom_utility::reset_reference();
        auto fragment = rle_encode(pixels, 3);
        c.damage(fragment);
        dicom_builder b;
        b.image(2, 2, 8, 3).fragments({fragment});
        EXPECT_EQ(read(write("rle.dcm", b)).result, 0) << c.name;
        EXPECT_TRUE(log.contains(wxLOG_Warning, "unsupported format")) << c.name;
    }
    dicom_utility::reset_reference();
    dicom_builder rgb;
    rgb.image(2, 2, 8, 3).fragments({rle_encode(pixels, 3)});
    // The same pixels with an unchanged header do decode, which shows that the refusals above come
    // from the damage. The result is the mean of each pixel: 30, 60, 90 give 60 and 0, 0, 3 give
    // 1.
    EXPECT_EQ(read(write("rgb.dcm", rgb)).image, (std::vector<std::uint8_t>{60, 1, 200, 2}));
}

// The number keeps its width where it can: zeros stay in front (0007 to 0010), and spaces behind
// it are used up as it grows, so 7 with two spaces becomes 12 with one and 507 with none. Without
// either it gets longer, as 9 to 10. A name without a number stays as it is, whatever digits its
// directory has.
TEST_F(dicom_import_test, numbered_names_move_the_number_of_the_file_name_only)
{
    struct name_case {
        const char* name;
        int step;
        const char* expected;
    };
    const name_case cases[] = {
        {"/d/ct0007.dcm", 3, "/d/ct0010.dcm"},
        {"/d/ct0007.dcm", -2, "/d/ct0005.dcm"},
        {"/d/im9.dcm", 1, "/d/im10.dcm"},
        {"/d/im7  .dcm", 5, "/d/im12 .dcm"},
        {"/d/im7  .dcm", 500, "/d/im507.dcm"},
        {"/d/series12/image", 1, "/d/series12/image"},
    };
    for (const name_case& c : cases)
        EXPECT_EQ(resolve_dicom_name(wxFileName(c.name), c.step, true).GetFullPath(), c.expected) << c.name;
}

} // namespace

// Coded frames that GDCM, the last decoder tried, would end the program on (a failed
// assertion: stray bytes between JPEG markers) or leak on (JPEG 2000 headers it cannot read): each is refused with the fault of its stream named, and the program
// goes on.
namespace {

// Takes rows first, as image does, and hands them to the encoder as height. The samples are
// interleaved by pixel and must number rows x columns x components.
std::vector<std::uint8_t> lossless_16bit_stream(int rows, int columns, int components,
                                                const std::vector<std::uint16_t>& samples)
{
    lossless_encoding e;
    e.width = columns;
    e.height = rows;
    e.precision = 16;
    e.components = components;
    return lossless_jpeg_encode(e, samples);
}

// Fills the picture with a pattern when its content does not matter. The product is cut to 16
// bits, so it wraps: sample 67 is 65459 and sample 68 is 66436 - 65536 = 900.
std::vector<std::uint8_t> lossless_16bit_stream(int rows, int columns, int components = 1)
{
    std::vector<std::uint16_t> samples(std::size_t(rows * columns * components));
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] = std::uint16_t(k * 977);
    return lossless_16bit_stream(rows, columns, components, samples);
}

// The stream with `junk` after the frame header, and its scan naming a Huffman table the
// stream does not define, which the own decoders refuse, so that GDCM is tried.
std::vector<std::uint8_t> with_stray_bytes_after_frame_header(std::vector<std::uint8_t> stream,
                                                               const std::vector<std::uint8_t>& junk)
{
    // 0xFFDA starts the scan header. Behind it come two length bytes, the component count and the
    // first component's id, so byte 6 is that component's table choice, and 0x10 selects DC table
    // 1. With empty `junk` this is the one change made to the stream.
    for (std::size_t at = 0; at + 4 < stream.size(); ++at)
        if (stream[at] == 0xFF && stream[at + 1] == 0xDA)
            stream[at + 6] = 0x10;
    for (std::size_t at = 0; at + 4 < stream.size(); ++at)
        if (stream[at] == 0xFF && stream[at + 1] == 0xC3) {
            // A segment's length counts its own two bytes but not the marker before them. For one
            // component it is 11, so the segment ends 13 bytes after the marker starts, and the
            // junk goes in right there.
            const std::size_t end = at + 2 + (stream[at + 2] << 8 | stream[at + 3]);
            stream.insert(stream.begin() + std::ptrdiff_t(end), junk.begin(), junk.end());
            return stream;
        }
    // Marks the test as failed but does not stop it, so the stream is still returned to the
    // caller.
    ADD_FAILURE() << "no frame header";
    return stream;
}

// A JPEG 2000 main header up to its first tile: start marker, image size segment, `between`,
// then coding style (unless left out) and quantization.
std::vector<std::uint8_t> jpeg2000_header(std::uint32_t width, std::uint32_t height, std::uint8_t components,
                                          const std::vector<std::uint8_t>& between = {}, bool coding_style = true)
{
    // The size segment's length is 38 plus 3 bytes a component, 47 for three. The two bytes after
    // it are the capabilities field.
    std::vector<std::uint8_t> s{0xFF, 0x4F, 0xFF, 0x51, 0, std::uint8_t(38 + 3 * components), 0, 0};
    // Eight 32-bit values, high byte first: image width and height, image origin, tile width and
    // height, tile origin. Width starts at byte 8 and each value takes 4, so the image's left edge
    // is at 16, the tile height at 28 and the tiles' top edge at 36. The cases below patch single
    // bytes at these places, so the order must not change.
    for (std::uint32_t v : {width, height, 0u, 0u, width, height, 0u, 0u})
        for (int shift : {24, 16, 8, 0})
            s.push_back(std::uint8_t(v >> shift));
    s.push_back(0);
    s.push_back(components);
    for (int c = 0; c < components; ++c)
        s.insert(s.end(), {15, 1, 1});
    s.insert(s.end(), between.begin(), between.end());
    if (coding_style)  // one layer, five levels, 64 x 64 blocks, reversible
        s.insert(s.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 5, 4, 4, 0, 1});
    s.insert(s.end(), {0xFF, 0x5C, 0, 4, 0x40, 0x48});
    // The tile-part header takes the last 12 bytes: marker, length 10, tile index, a 32-bit
    // tile-part length, part index and part count. A tile-part length of 0 means that it runs to
    // the end of the stream. The cases reach these fields by counting back from the end, so
    // nothing may be added after them here.
    s.insert(s.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1});
    return s;
}

struct hostile_stream_case {
    const char* name;
    // Transfer syntax UID written to the file. It need not fit the stream: some cases give a
    // stream of another coding on purpose.
    const char* syntax;
    int samples;
    std::function<std::vector<std::uint8_t>()> stream;
    // The text expected after "frame 1 is refused: " in the log, which ties each case to the check
    // it is meant for.
    const char* fault;
};

// GoogleTest finds this by the argument's type and prints the case's name where it would otherwise
// dump the bytes of the struct. It has to stay in the same namespace as the struct to be found.
void PrintTo(const hostile_stream_case& c, std::ostream* os)
{
    *os << c.name;
}

class dicom_hostile_streams : public dicom_import_test, public testing::WithParamInterface<hostile_stream_case> {};

} // namespace

TEST_P(dicom_hostile_streams, are_refused_with_their_fault)
{
    const hostile_stream_case& c = GetParam();
    dicom_builder b(dicom_syntax::explicit_little, false);
    b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
    b.text(0x0002, 0x0010, "UI", c.syntax);
    // The data set says 16 rows and 24 columns of 16 bits. The streams keep to 24 x 16 pixels
    // except where a wrong size is the point of the case.
    b.image(16, 24, 16, c.samples).fragments({c.stream()});
    EXPECT_EQ(read(write("hostile.dcm", b)).result, 0);
    // Result 0 would also come from a decoder that merely failed, so the text is needed to show
    // that the reader itself found the fault. Frames are counted from 1 in messages.
    EXPECT_TRUE(log.contains(wxLOG_Warning, std::string("hostile.dcm: frame 1 is refused: ") + c.fault));
}

INSTANTIATE_TEST_SUITE_P(
    reader, dicom_hostile_streams,
    testing::Values(
        hostile_stream_case{"stray_bytes_between_jpeg_markers", "1.2.840.10008.1.2.4.57", 1,
                            [] { return with_stray_bytes_after_frame_header(lossless_16bit_stream(16, 24), {4, 0, 0, 0}); },
                            "its stream has stray bytes between markers"},
        hostile_stream_case{"progressive_dct_of_16_bits", "1.2.840.10008.1.2.4.70", 1,
                            [] {
                                auto s = with_stray_bytes_after_frame_header(lossless_16bit_stream(16, 24), {});
                                // Turns the lossless frame marker into that of progressive DCT
                                // coding and leaves the precision byte at 16, a depth which that
                                // coding does not have: it allows 8 or 12 bits.
                                for (std::size_t at = 0; at + 1 < s.size(); ++at)
                                    if (s[at] == 0xFF && s[at + 1] == 0xC3)
                                        s[at + 1] = 0xC2;
                                return s;
                            },
                            "its stream's precision of 16 bits is not one its DCT coding allows"},
        hostile_stream_case{"jpeg_size_not_the_data_set_s", "1.2.840.10008.1.2.4.57", 3,
                            [] { return lossless_16bit_stream(8, 24, 3); },
                            "its stream is 24 x 8 pixels, the data set's 24 x 16"},
        // The decoder is picked by the syntax: a stream of another coding is refused by name.
        hostile_stream_case{"lossless_jpeg_under_the_jpeg_ls_syntax", "1.2.840.10008.1.2.4.80", 3,
                            [] { return lossless_16bit_stream(16, 24, 3); },
                            "its stream is not coded as its transfer syntax says"},
        hostile_stream_case{"jpeg_ls_frame_under_a_jpeg_syntax", "1.2.840.10008.1.2.4.70", 3,
                            [] {
                                auto s = lossless_16bit_stream(16, 24, 3);
                                // 0xF7 is the frame marker of JPEG-LS, while the syntax named is
                                // lossless JPEG.
                                for (std::size_t at = 0; at + 1 < s.size(); ++at)
                                    if (s[at] == 0xFF && s[at + 1] == 0xC3)
                                        s[at + 1] = 0xF7;
                                return s;
                            },
                            "its stream is not coded as its transfer syntax says"},
        hostile_stream_case{"jpeg2000_without_its_start_marker", "1.2.840.10008.1.2.4.90", 3,
                            [] {
                                auto s = jpeg2000_header(24, 16, 3);
                                // Breaks the second byte of the start marker 0xFF4F; the rest of
                                // the header stays whole.
                                s[1] = 0x50;
                                return s;
                            },
                            "its stream does not start with a JPEG 2000 code stream header"},
        hostile_stream_case{"jpeg2000_size_past_its_origin", "1.2.840.10008.1.2.4.91", 3,
                            [] {
                                auto s = jpeg2000_header(24, 16, 3);
                                // Byte 16 is the high byte of the left edge, which becomes
                                // 0xFF000000 against a width of 24, so no pixel column remains.
                                s[16] = 0xFF;  // the image's left edge far past its width
                                return s;
                            },
                            "its stream's image or tile size is empty"},
        hostile_stream_case{"jpeg2000_tiles_starting_past_the_image", "1.2.840.10008.1.2.4.90", 3,
                            [] {
                                auto s = jpeg2000_header(24, 16, 3);
                                // Byte 39 is the low byte of the tiles' top edge: 20, in an image
                                // 16 rows high. The first tile would start below the picture.
                                s[39] = 20;  // the tiles' top edge below the image's
                                return s;
                            },
                            "its stream's tiles do not start over its image"},
        hostile_stream_case{"jpeg2000_tile_height_past_2_to_the_31", "1.2.840.10008.1.2.4.90", 3,
                            [] {
                                auto s = jpeg2000_header(24, 16, 3);
                                // Byte 28 is the high byte of the tile height, which becomes
                                // 0xFE000010.
                                s[28] = 0xFE;  // a tile height past 2^31, whose signed count is 0
                                return s;
                            },
                            "its stream has a size or position past 2^31"},
        hostile_stream_case{"jpeg2000_stray_bytes_after_its_size", "1.2.840.10008.1.2.4.90", 3,
                            [] { return jpeg2000_header(24, 16, 3, {0xEF, 0x90}); },
                            "its stream has stray bytes between markers"},
        hostile_stream_case{"jpeg2000_without_coding_style", "1.2.840.10008.1.2.4.91", 3,
                            [] { return jpeg2000_header(24, 16, 3, {0xFF, 0x64, 0, 4, 0, 1}, false); },
                            "its stream's main header lacks its coding style or quantization"},
        hostile_stream_case{"jpeg2000_tile_part_header_of_the_wrong_length", "1.2.840.10008.1.2.4.90", 3,
                            [] {
                                auto s = jpeg2000_header(24, 16, 3);
                                // Ten bytes from the end is the high byte of the tile-part
                                // header's length, so 10 (0x000A) becomes 0x800A.
                                s[s.size() - 10] = 0x80;  // the tile-part header's length, 32778
                                return s;
                            },
                            "its stream's first tile-part header has the wrong length"},
        hostile_stream_case{"jpeg2000_tile_part_without_start_of_data", "1.2.840.10008.1.2.4.90", 3,
                            [] {
                                auto s = jpeg2000_header(24, 16, 3);
                                s.insert(s.end(), {0x74, 0x35, 0x63, 0x74, 0x79, 0x70});  // data, no marker
                                return s;
                            },
                            "its stream has a tile part without a start of data"},
        hostile_stream_case{"jpeg2000_stray_bytes_after_a_tile_part", "1.2.840.10008.1.2.4.90", 3,
                            [] {
                                auto s = jpeg2000_header(24, 16, 3);
                                // Three bytes from the end is the low byte of the tile part's
                                // length. 14 is the 12 bytes of its header plus the 2 of the start
                                // of data marker 0xFF93, so the four bytes after that marker lie
                                // outside the tile part, where another marker is due.
                                s[s.size() - 3] = 14;  // the tile part: its header and start of data
                                s.insert(s.end(), {0xFF, 0x93, 0x74, 0x35, 0x63, 0x74});
                                return s;
                            },
                            "its stream has stray bytes after a tile part"},
        hostile_stream_case{"jpeg2000_tile_part_longer_than_the_stream", "1.2.840.10008.1.2.4.90", 3,
                            [] {
                                auto s = jpeg2000_header(24, 16, 3);
                                // Six bytes from the end is the high byte of the tile part's
                                // length, giving 0x01000000, or 16777216 bytes, in a stream of
                                // some hundred bytes.
                                s[s.size() - 6] = 0x01;  // the tile part's length, 16 MB
                                return s;
                            },
                            "its stream's first tile part is longer than the stream"}),
    [](const auto& info) { return std::string(info.param.name); });

// GDCM ends the program reading file meta information with a value representation DICOM does
// not define: such a file is not given to it.
TEST_F(dicom_import_test, files_with_an_unknown_value_representation_are_not_given_to_gdcm)
{
    dicom_builder b(dicom_syntax::explicit_little, false);
    b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
    // The unknown value representation "UY" stands in the file meta information, before the
    // transfer syntax. The walk has to go on past it or refuse there, and the message shows that
    // it was seen as unknown.
    b.text(0x0002, 0x0002, "UY", "1.2.840.10008.5.1.4.1.1.2");
    b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.90");
    b.image(16, 24, 16, 3).fragments({jpeg2000_header(24, 16, 3)});
    EXPECT_EQ(read(write("unknown_vr.dcm", b)).result, 0);
    EXPECT_TRUE(log.contains(wxLOG_Warning,
                             "unknown_vr.dcm: the file is refused: it holds a value representation DICOM does not define."));
}

// GDCM asks for memory for the declared length of every element after the pixel data.
TEST_F(dicom_import_test, files_with_an_element_after_the_pixel_data_longer_than_the_file_are_not_given_to_gdcm)
{
    dicom_builder b(dicom_syntax::explicit_little, false);
    b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
    b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.90");
    b.image(16, 24, 16, 3).fragments({jpeg2000_header(24, 16, 3)});
    // The element claims 0xF8F8F8F8 bytes, more than 4 GB, and has 16. It stands behind the
    // fragments, so the walk must go on to the end of the file and not stop once it has the pixel
    // data.
    b.bytes(b.header(0xFFFA, 0xFFFA, "OB", 0xF8F8F8F8)).bytes(std::vector<std::uint8_t>(16, 0xF8));
    EXPECT_EQ(read(write("long_trailer.dcm", b)).result, 0);
    EXPECT_TRUE(log.contains(
        wxLOG_Warning, "long_trailer.dcm: the file is refused: it declares an element or fragment longer than the file."));
}

// GDCM reads the inside of every sequence the walk steps over whole, and asks for memory for
// the declared length of every element and fragment it finds there before reading it.
TEST_F(dicom_import_test, files_with_a_nested_length_longer_than_the_file_are_not_given_to_gdcm)
{
    // An icon of encapsulated pixel data whose one fragment claims 2.8 GB and holds 8 bytes.
    dicom_builder icon(dicom_syntax::explicit_little, false);
    icon.us(0x0028, 0x0010, 1).us(0x0028, 0x0011, 1);
    icon.bytes(icon.header(0x7FE0, 0x0010, "OB", 0xFFFFFFFF)).bytes(icon.item(0xFFFE, 0xE000, 0));
    // The icon has no further content, so its data set is 56 bytes long. The lengths written
    // around it are true to that size; the fragment's claim is the one length that does not fit,
    // and it shows up only by looking inside.
    icon.bytes(icon.item(0xFFFE, 0xE000, 0xB0000000)).bytes(std::vector<std::uint8_t>(8, 0xFF));
    // Wraps bytes in an item of stated length. The icon builder is used for nothing but the
    // encoding of the item header.
    const auto defined_item = [&](const std::vector<std::uint8_t>& inside) {
        std::vector<std::uint8_t> item = icon.item(0xFFFE, 0xE000, std::uint32_t(inside.size()));
        item.insert(item.end(), inside.begin(), inside.end());
        return item;
    };
    // The icon's sequence of defined length, at the top or inside an item of undefined length.
    dicom_builder nested(dicom_syntax::explicit_little, false);
    nested.raw(0x0088, 0x0200, "SQ", defined_item(icon.data()));
    std::vector<std::uint8_t> undefined_item = icon.item(0xFFFE, 0xE000, 0xFFFFFFFF);
    undefined_item.insert(undefined_item.end(), nested.data().begin(), nested.data().end());
    const auto item_end = icon.item(0xFFFE, 0xE00D, 0);
    undefined_item.insert(undefined_item.end(), item_end.begin(), item_end.end());
    const std::vector<std::uint8_t> at_the_top = nested.data();
    const std::vector<std::uint8_t> in_an_undefined_item = [&] {
        // The outer sequence and its item both have undefined length, with the sequence of defined
        // length inside. The check therefore has to work when a walk guided by delimiters passes
        // into one guided by byte counts.
        std::vector<std::uint8_t> outer = icon.header(0x0088, 0x0201, "SQ", 0xFFFFFFFF);
        outer.insert(outer.end(), undefined_item.begin(), undefined_item.end());
        const auto end = icon.item(0xFFFE, 0xE0DD, 0);
        outer.insert(outer.end(), end.begin(), end.end());
        return outer;
    }();
    const std::pair<const char*, const std::vector<std::uint8_t>*> cases[] = {
        {"at_the_top.dcm", &at_the_top}, {"in_an_undefined_item.dcm", &in_an_undefined_item}};
    for (const auto& [name, sequence] : cases) {
        SCOPED_TRACE(name);
        dicom_builder b(dicom_syntax::explicit_little, false);
        b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
        b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.90");
        b.image(16, 24, 16, 3).bytes(*sequence).fragments({jpeg2000_header(24, 16, 3)});
        // Taken before the file is written and read, so the difference below is what this case
        // added. Memory for the fragment's claimed 2.8 GB would go far over the bound of 100 MB.
        const double before = peak_megabytes();
        EXPECT_EQ(read(write(name, b)).result, 0);
        EXPECT_LT(peak_megabytes() - before, 100.0);
        EXPECT_TRUE(log.contains(wxLOG_Warning, std::string(name) + ": the file is refused: it declares an element or "
                                                                    "fragment longer than the file."));
    }
}

// Where an icon's fragments hold something other than items, GDCM reads the file again by
// other rules and asks for memory for lengths found that way.
TEST_F(dicom_import_test, files_whose_nested_fragments_hold_something_other_than_items_are_not_given_to_gdcm)
{
    dicom_builder icon(dicom_syntax::explicit_little, false);
    icon.us(0x0028, 0x0010, 1).us(0x0028, 0x0011, 1);
    // The first fragment header has the tag (F5FE,E000) where the item tag (FFFE,E000) belongs, in
    // the place of the empty offset table. The next one is a true item with a length past the end
    // of the file.
    icon.bytes(icon.header(0x7FE0, 0x0010, "OB", 0xFFFFFFFF)).bytes(icon.item(0xF5FE, 0xE000, 0));
    icon.bytes(icon.item(0xFFFE, 0xE000, 0xB0000000)).bytes(std::vector<std::uint8_t>(8, 0xFF));
    std::vector<std::uint8_t> item = icon.item(0xFFFE, 0xE000, std::uint32_t(icon.data().size()));
    item.insert(item.end(), icon.data().begin(), icon.data().end());
    dicom_builder b(dicom_syntax::explicit_little, false);
    b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
    b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.90");
    b.image(16, 24, 16, 3).raw(0x0088, 0x0200, "SQ", item).fragments({jpeg2000_header(24, 16, 3)});
    const double before = peak_megabytes();
    EXPECT_EQ(read(write("stray_tag.dcm", b)).result, 0);
    EXPECT_LT(peak_megabytes() - before, 100.0);
    // The expected message is about the layout and not about a length, although both faults are
    // present: the wrong tag comes first in the file.
    EXPECT_TRUE(log.contains(wxLOG_Warning, "stray_tag.dcm: the file is refused: it holds elements, sequences or "
                                            "fragments laid out as DICOM does not allow."));
}

// Files of JPEG 2000 frames laid out so that GDCM would end the program reading them: each
// is refused, or its frames left undecoded, before GDCM sees it.
namespace {

struct gdcm_hostile_file {
    const char* name;
    // Has to write the transfer syntax as well as the image, because where that element stands,
    // and what comes before it, is part of what the cases vary.
    std::function<void(dicom_builder&)> build;  // after the preamble
    // Most cases give the whole message with the file's name, which the test forms from the case's
    // name, so renaming a case means changing this text too.
    const char* warning;
};

void PrintTo(const gdcm_hostile_file& c, std::ostream* os)
{
    *os << c.name;
}

class dicom_gdcm_hostile_files : public dicom_import_test, public testing::WithParamInterface<gdcm_hostile_file> {};

} // namespace

TEST_P(dicom_gdcm_hostile_files, are_kept_from_gdcm)
{
    const gdcm_hostile_file& c = GetParam();
    dicom_builder b(dicom_syntax::explicit_little, false);
    b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
    c.build(b);
    EXPECT_EQ(read(write(std::string(c.name) + ".dcm", b)).result, 0);
    EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning));
}

INSTANTIATE_TEST_SUITE_P(
    reader, dicom_gdcm_hostile_files,
    testing::Values(
        // Pixel data of undefined length in other words than bytes or 16-bit words.
        gdcm_hostile_file{"fragments_as_32_bit_words",
                          [](dicom_builder& b) {
                              b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.90");
                              const std::vector<std::uint8_t> stream = jpeg2000_header(24, 16, 3);
                              // The fragments are written by hand because the value representation
                              // OL is the point here. Everything else is regular: an empty offset
                              // table, one fragment of the true length and the closing delimiter.
                              b.image(16, 24, 16, 3).bytes(b.header(0x7FE0, 0x0010, "OL", 0xFFFFFFFF));
                              b.bytes(b.item(0xFFFE, 0xE000, 0)).bytes(b.item(0xFFFE, 0xE000, std::uint32_t(stream.size())));
                              b.bytes(stream).bytes(b.item(0xFFFE, 0xE0DD, 0));
                          },
                          "fragments_as_32_bit_words.dcm: the file is refused: it holds elements, sequences or "
                          "fragments laid out as DICOM does not allow."},
        // A retired recognition code that no ACR-NEMA version wrote.
        gdcm_hostile_file{"recognition_code",
                          [](dicom_builder& b) {
                              b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.90");
                              b.text(0x0008, 0x0010, "UI", "1.2.3.4.multi");
                              b.image(16, 24, 16, 3).fragments({jpeg2000_header(24, 16, 3)});
                          },
                          "recognition_code.dcm: the file is refused: its recognition code is not one of ACR-NEMA's."},
        // A transfer syntax named after some other group is not the file's: GDCM reads such a
        // file by a guess, then again by other rules.
        gdcm_hostile_file{"transfer_syntax_after_another_group",
                          [](dicom_builder& b) {
                              // A complete element of group 0001, 4 bytes as a UL should have,
                              // stands before the file meta information. The group 0002 element
                              // after it is correct in itself, so its position alone makes the
                              // syntax count as not given.
                              b.raw(0x0001, 0x5C04, "UL", {0xA0, 0, 0, 0});
                              b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.90");
                              b.image(16, 24, 16, 3).fragments({jpeg2000_header(24, 16, 3)});
                          },
                          "unsupported format"}),
    [](const auto& info) { return std::string(info.param.name); });

// GDCM reads the delimiter that ends the fragments as one more fragment, asking for its length.
TEST_F(dicom_import_test, files_whose_fragments_end_with_a_delimiter_longer_than_the_file_are_not_given_to_gdcm)
{
    dicom_builder b(dicom_syntax::explicit_little, false);
    b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
    b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.90");
    const std::vector<std::uint8_t> stream = jpeg2000_header(24, 16, 3);
    b.image(16, 24, 16, 3).bytes(b.header(0x7FE0, 0x0010, "OB", 0xFFFFFFFF)).bytes(b.item(0xFFFE, 0xE000, 0));
    // The fragment is in order. The sequence delimiter, whose length should be 0, claims
    // 0xD9000000 bytes, about 3.6 GB, so the walk has to check the length of the delimiter as well
    // as those of the fragments.
    b.bytes(b.item(0xFFFE, 0xE000, std::uint32_t(stream.size()))).bytes(stream).bytes(b.item(0xFFFE, 0xE0DD, 0xD9000000));
    const double before = peak_megabytes();
    EXPECT_EQ(read(write("long_delimiter.dcm", b)).result, 0);
    EXPECT_LT(peak_megabytes() - before, 100.0);
    EXPECT_TRUE(log.contains(
        wxLOG_Warning, "long_delimiter.dcm: the file is refused: it declares an element or fragment longer than the file."));
}

// GDCM is given only the frames, in a file of the reader's own: elements of the user's file
// that GDCM would end the program on (here a CT image's Pixel Spacing as a code string, where it
// asserts on the value representation) never reach it, and frames spread over fragments still
// decode.
TEST_F(dicom_import_test, frames_gdcm_decodes_are_read_whatever_else_the_file_holds)
{
    constexpr int rows = 4, columns = 6;
    // The seed is fixed, so the samples are the same in each run, and it is printed with a
    // failure.
    constexpr unsigned seed = 20261214;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(0, 65535);
    std::vector<std::vector<std::uint16_t>> colour(2), expected(2);
    std::vector<std::vector<std::uint8_t>> streams;
    for (int f = 0; f < 2; ++f) {
        for (int k = 0; k < rows * columns * 3; ++k)
            colour[f].push_back(std::uint16_t(sample(random)));
        // One grey value a pixel: the integer mean of its three samples, cut down, as for the
        // other colour files. The sum is at most 3 x 65535 and fits an int.
        for (int p = 0; p < rows * columns; ++p)
            expected[f].push_back(std::uint16_t((colour[f][3 * p] + colour[f][3 * p + 1] + colour[f][3 * p + 2]) / 3));
        streams.push_back(lossless_16bit_stream(rows, columns, 3, colour[f]));
    }
    // Frame 0 in two fragments, frame 1 in one.
    const std::size_t half = streams[0].size() / 2 & ~std::size_t(1);
    const std::vector<std::uint8_t> first(streams[0].begin(), streams[0].begin() + std::ptrdiff_t(half));
    const std::vector<std::uint8_t> second(streams[0].begin() + std::ptrdiff_t(half), streams[0].end());
    dicom_builder b(dicom_syntax::explicit_little, false);
    b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
    // The class UID in the file meta information is that of CT images, which is what makes the odd
    // Pixel Spacing below matter to GDCM.
    b.text(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.2").text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.70");
    b.text(0x0028, 0x0008, "IS", "2").text(0x0028, 0x0030, "CS", "0.5\\0.5").image(rows, columns, 16, 3);
    // Frame 1 starts after frame 0's two fragments, each with 8 bytes of item header, so its
    // offset is 16 plus the sizes of both.
    b.fragments({first, second, streams[1]}, {0, std::uint32_t(8 + first.size() + 8 + second.size())});
    const wxString file = write("spacing_as_code_string.dcm", b);
    res->buf_frames->write(2);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // Frame 0 shows that its two fragments are joined, frame 1 that the offset table leads to the
    // right stream.
    EXPECT_EQ(read(file, 0, 0).samples, expected[0]);
    EXPECT_EQ(read_frame(file, 1, 1).samples, expected[1]);
}

// A frame's stream may code a far larger picture than its own size: GDCM is given the frame
// read, not every frame of the file, so a small file of many such frames costs one frame.
TEST_F(dicom_import_test, reading_one_frame_through_gdcm_costs_one_frame_whatever_the_file_holds)
{
    // A decoded frame is 512 x 512 x 3 samples of 2 bytes, about 1.6 MB. All 200 would take about
    // 315 MB, well over the bound of 60 MB below.
    constexpr int side = 512, frames = 200;
    std::vector<std::uint8_t> stream = lossless_16bit_stream(side, side, 3);
    std::size_t scan = 0;
    // Looks for the scan header, where the coded samples begin. The assertion after the loop
    // guards the reads of its length bytes against a stream without one.
    while (scan + 1 < stream.size() && !(stream[scan] == 0xFF && stream[scan + 1] == 0xDA))
        ++scan;
    ASSERT_LT(scan + 1, stream.size());
    // Keeps everything up to the end of the scan header plus 16 bytes of coded data. The end
    // marker added next makes it a closed but very short stream that still declares the full 512 x
    // 512 picture.
    stream.resize(scan + 2 + (stream[scan + 2] << 8 | stream[scan + 3]) + 16);  // the scan's first bytes
    stream.insert(stream.end(), {0xFF, 0xD9});
    dicom_builder b(dicom_syntax::explicit_little, false);
    b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
    b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.70");
    b.text(0x0028, 0x0008, "IS", std::to_string(frames)).image(side, side, 16, 3);
    // One fragment for each frame and no offset table, so the fragment's place gives the frame's
    // number.
    b.fragments(std::vector<std::vector<std::uint8_t>>(frames, stream));
    const wxString file = write("many_short_frames.dcm", b);
    // Keeps the file small, so that high memory use could not be put down to its own size.
    EXPECT_LT(b.data().size(), 100'000u);
    const double before = peak_megabytes();
    // The result is not checked: whether such a cut frame decodes does not matter here, only what
    // reading it costs.
    read(file);
    EXPECT_LT(peak_megabytes() - before, 60.0) << "a frame decodes to " << side * side * 6 / 1e6 << " MB";
}
