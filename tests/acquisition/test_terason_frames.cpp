// Terason frame conversion: the colour remap tables, the cropped copy of the bottom-up
// image, the bands of the focal zones and the stitching of RF frames.
#include "acquisition/terason_frames.h"
#include "acquisition/terason_presets.h"
#include "acquisition/terason_remap.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

namespace {

// One expected table entry: what the given mode makes of an input byte.
struct remap_case {
    std::int16_t mode;
    int input;
    int output;
};

TEST(terason_remap, worked_values_of_every_mode)
{
    // Several inputs are neighbours on either side of a jump, such as 212, 213 and 214 in mode 3,
    // so a table shifted by one entry fails.
    const remap_case cases[] = {
        {0, 0, 0}, {0, 5, 255}, {0, 10, 1}, {0, 237, 255}, {0, 238, 255}, {0, 123, 128},
        {3, 0, 0}, {3, 9, 127}, {3, 10, 1}, {3, 176, 127}, {3, 181, 190}, {3, 212, 128},
        {3, 213, 127}, {3, 214, 193}, {3, 245, 255}, {3, 246, 127},
        {4, 0, 127}, {4, 9, 1}, {4, 175, 127}, {4, 181, 192}, {4, 244, 255}, {4, 254, 127}, {4, 255, 0},
        {5, 181, 192}, {5, 255, 0},
    };
    for (const remap_case& c : cases) {
        const terason_remap_table* table = terason_remap_for_mode(c.mode);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ((*table)[c.input], c.output) << "mode " << c.mode << " input " << c.input;
    }
    // No table is the sign for a plain copy, so callers must expect a null pointer here.
    for (std::int16_t mode : {1, 2, 6, 7})
        EXPECT_EQ(terason_remap_for_mode(mode), nullptr) << "mode " << mode << " copies its bytes";
}

// A scanner image whose stored byte at (column, stored row) is (column + 3 * stored row) mod 256.
std::vector<std::byte> scanner_image(int width, int height)
{
    // The width is widened before the multiplication, so the product is formed in std::size_t and
    // not in int.
    std::vector<std::byte> image(static_cast<std::size_t>(width) * height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            image[static_cast<std::size_t>(r) * width + c] = static_cast<std::byte>((c + 3 * r) & 0xFF);
    return image;
}

// The byte expected at a row counted from the top. The store is bottom-up, so in an image 6 high
// row 4 is stored row 1, and column 0 there holds 3.
int stored_value(int column, int image_row, int height)
{
    return (column + 3 * (height - 1 - image_row)) & 0xFF;
}

TEST(copy_terason_image, a_crop_window_past_the_right_edge_is_padded_with_zeros)
{
    const auto image = scanner_image(512, 512);
    // The fill of 0xEE shows up any byte the copy leaves untouched, so the zeros below must have
    // been written.
    std::vector<std::uint8_t> out(400 * 300, 0xEE);
    // From column 200 only 512 - 200 = 312 columns exist, so each row has data at 0 to 311 and
    // zeros from 312 on.
    copy_terason_image(image, 512, 512, 200, 100, 400, 300, nullptr, out);
    for (int k : {0, 150, 299}) {
        const std::uint8_t* row = &out[static_cast<std::size_t>(k) * 400];
        EXPECT_EQ(row[0], stored_value(200, 100 + k, 512)) << "rows are taken top down from the bottom-up store";
        EXPECT_EQ(row[311], stored_value(511, 100 + k, 512));
        EXPECT_TRUE(std::all_of(row + 312, row + 400, [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(copy_terason_image, rows_below_the_image_and_windows_outside_it_are_zero)
{
    const auto image = scanner_image(8, 6);
    std::vector<std::uint8_t> out(4 * 4, 0xEE);
    // The window covers rows 4 to 7 of an image with rows 0 to 5: two rows of 4 bytes are copied
    // and the rest, from byte 8, is zero.
    copy_terason_image(image, 8, 6, 0, 4, 4, 4, nullptr, out);
    EXPECT_EQ(out[0], stored_value(0, 4, 6));
    EXPECT_EQ(out[4], stored_value(0, 5, 6));
    EXPECT_TRUE(std::all_of(out.begin() + 8, out.end(), [](std::uint8_t b) { return b == 0; }));

    // The buffer still holds the first copy, so a window that lies wholly outside must clear it
    // and not just return.
    copy_terason_image(image, 8, 6, 50, 50, 4, 4, nullptr, out);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(copy_terason_image, nothing_is_read_beyond_the_block_handed_out)
{
    const auto image = scanner_image(8, 6);
    std::vector<std::uint8_t> out(8 * 6, 0xEE);
    // The receiver claims 8 x 6 but handed out only two rows: the top rows of the image.
    copy_terason_image(std::span<const std::byte>(image.data(), 16), 8, 6, 0, 0, 8, 6, nullptr, out);
    // The 16 bytes are stored rows 0 and 1, which the bottom-up order makes image rows 5 and 4.
    // Rows 0 to 3 lie beyond the block, and their 32 bytes become zero.
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 32, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(out[4 * 8 + 1], stored_value(1, 4, 6));
    // An empty block is allowed and gives a frame of zeros.
    copy_terason_image({}, 8, 6, 0, 0, 8, 6, nullptr, out);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }));
}

// Two outcomes are told apart. A frame that is negative or doesn't fit its buffer is refused with
// false and nothing is written; a frame that fits is filled and gives true, even when the source
// sizes or offsets leave only zeros for it.
TEST(copy_terason_image, sizes_near_the_int_limits_never_write_or_read_outside)
{
    const auto image = scanner_image(8, 6);
    struct size_case {
        const char* name;
        std::int32_t source_width, source_height, xpos, ypos, frame_width, frame_height;
        std::size_t out_bytes;
        bool copies;
    };
    // In the first case 65536 x 65536 wraps to 0 in 32 bits and would then seem to fit the
    // one-byte buffer.
    const size_case cases[] = {
        {"frame larger than its buffer", 8, 6, 0, 0, 65536, 65536, 1, false},
        {"negative frame width", 8, 6, 0, 0, -4, 4, 16, false},
        {"most negative source width", INT32_MIN, 6, 0, 0, 4, 4, 16, true},
        {"largest source", INT32_MAX, INT32_MAX, 0, 0, 4, 4, 16, true},
        {"offsets at the limit", 8, 6, INT32_MAX, INT32_MAX, 4, 4, 16, true},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight extra bytes lie behind the span that is handed over; they must still hold 0xEE
        // afterwards.
        std::vector<std::uint8_t> out(c.out_bytes + 8, 0xEE);
        const bool copied = copy_terason_image(image, c.source_width, c.source_height, c.xpos, c.ypos, c.frame_width,
                                               c.frame_height, nullptr, std::span(out.data(), c.out_bytes));
        EXPECT_EQ(copied, c.copies);
        const std::uint8_t inside = c.copies ? 0 : 0xEE;  // nothing of these sources lies in the window
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + c.out_bytes, [&](std::uint8_t b) { return b == inside; }));
        EXPECT_TRUE(std::all_of(out.begin() + c.out_bytes, out.end(), [](std::uint8_t b) { return b == 0xEE; }))
            << "nothing past the buffer";
    }
}

TEST(copy_terason_image, colour_modes_pass_through_their_table)
{
    // 181 becomes 192 in mode 4, as in the worked values above, so a copy that skipped the table
    // would leave 181.
    std::vector<std::byte> image(4, static_cast<std::byte>(181));
    std::vector<std::uint8_t> out(4);
    copy_terason_image(image, 2, 2, 0, 0, 2, 2, terason_remap_for_mode(4), out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>(4, 192)));
}

TEST(terason_zone_bands, zones_split_half_way_between_their_focal_positions)
{
    // Spacing 0.01: the focal position in samples is the focal depth itself.
    const std::vector<terason_zone> zones{{800, 0.01, 300.0}, {800, 0.01, 100.0}};
    // The focal positions are 300 and 100, so the border is at 200. Bands keep the order of the
    // zones and not of depth: the second zone is the shallower one and gets samples 0 to 200, the
    // first runs on to the scanner's last sample.
    const auto bands = terason_zone_bands(zones, 800, 1000, 0);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[1].start, 0);
    EXPECT_EQ(bands[1].end, 200);
    EXPECT_EQ(bands[0].start, 200);
    EXPECT_EQ(bands[0].end, 800);
}

TEST(terason_zone_bands, bands_are_fitted_to_the_output_and_the_sample_offset)
{
    const std::vector<terason_zone> zones{{900, 0.01, 100.0}, {900, 0.01, 500.0}, {900, 0.01, 700.0}};
    // The borders are at 300 and 600, half way between 100, 500 and 700. With only 400 output
    // samples, 600 is cut to 400 as an end but to 399 as a start, which keeps a start a valid
    // index.
    auto bands = terason_zone_bands(zones, 900, 400, 0);
    EXPECT_EQ(bands[0].end, 300);
    EXPECT_EQ(bands[1].start, 300);
    EXPECT_EQ(bands[1].end, 400) << "an end beyond the output is the output's end";
    EXPECT_EQ(bands[2].start, 399) << "a start beyond the output is its last sample";

    // The offset shortens the last band, 900 - 250 = 650, but doesn't move the border at 600.
    bands = terason_zone_bands(zones, 900, 1000, 250);
    EXPECT_EQ(bands[2].end, 650) << "no band reaches past the scanner's last sample";
    EXPECT_EQ(bands[2].start, 600);
    EXPECT_EQ(terason_focal_position({900, 0.0, 50.0}), 0) << "no spacing, no division";
}

TEST(terason_zone_bands, figures_near_the_limits_give_bands_within_the_output)
{
    // A focal position past 16 bits counts as none; an offset near the int limit leaves no
    // scanner samples, so every band starts and ends before the first.
    EXPECT_EQ(terason_focal_position({900, 1e-9, 1e9}), 0);
    EXPECT_EQ(terason_focal_position({900, 0.01, -1e12}), 0);
    const std::vector<terason_zone> zones{{900, 0.01, 100.0}, {900, 0.01, 500.0}};
    // 900 less such an offset is far below zero, and the bands must come out empty without the
    // subtraction wrapping to a large positive end.
    for (std::int32_t offset : {INT32_MAX, INT32_MAX - 5}) {
        const auto bands = terason_zone_bands(zones, 900, 1000, offset);
        for (const terason_band& b : bands) {
            EXPECT_LE(b.start, 0) << offset;
            EXPECT_LE(b.end, 0) << offset;
        }
    }
}

// Scanner lines, zone after zone: sample s of line L holds L * 1000 + s.
class scanner_lines {
public:
    scanner_lines(int zones, int vectors_sent, int samples) : zones_(zones)
    {
        for (int line = 0; line < zones * vectors_sent; ++line) {
            std::vector<std::int16_t> v(static_cast<std::size_t>(samples));
            for (int s = 0; s < samples; ++s)
                v[s] = static_cast<std::int16_t>((line * 1000 + s) % 30000);
            lines_.push_back(std::move(v));
        }
    }
    // Gives the lines through a callable, each short_by samples shorter than stored; short_by may
    // not exceed the line's length, or the size would wrap. The callable refers to this object,
    // which must outlive it.
    terason_vector_source source(std::size_t short_by = 0)
    {
        return [this, short_by](std::int16_t a, std::int16_t b) -> std::span<const std::int16_t> {
            const std::size_t line = static_cast<std::size_t>(a) * zones_ + b;
            if (line >= lines_.size())
                return {};
            return std::span<const std::int16_t>(lines_[line].data(), lines_[line].size() - short_by);
        };
    }

private:
    int zones_;
    std::vector<std::vector<std::int16_t>> lines_;
};

// The output is 1000 samples long but the scanner gives 800, so a tail of 200 samples must always
// be zeroed.
terason_rf_layout rf_layout(int zones, int vectors, int step)
{
    terason_rf_layout g;
    g.zones_reported = zones;
    g.vectors = vectors;
    g.step = step;
    g.rf_vectors = 4;
    g.rf_samples = 1000;
    g.scanner_samples = 800;
    return g;
}

TEST(stitch_terason_rf, each_zone_fills_its_band_and_the_rest_is_zero)
{
    scanner_lines lines(2, 128, 800);
    // One band per zone, in zone order: zone 0 is the deep one here and zone 1 fills the start of
    // each vector.
    const std::vector<terason_band> bands{{200, 800}, {0, 200}};
    // Filled with 7 so that a sample the stitching skips isn't taken for a zero.
    std::vector<std::int16_t> out(4 * 1000, 7);
    stitch_terason_rf(rf_layout(2, 128, 1), bands, lines.source(), out.data());
    for (int j = 0; j < 4; ++j) {
        const std::int16_t* v = &out[static_cast<std::size_t>(j) * 1000];
        EXPECT_EQ(v[0], (128 + j) * 1000 % 30000) << "zone 1 is line 128 + j";
        EXPECT_EQ(v[199], ((128 + j) * 1000 + 199) % 30000);
        EXPECT_EQ(v[200], j * 1000 + 200) << "zone 0 is line j";
        EXPECT_EQ(v[799], j * 1000 + 799);
        EXPECT_TRUE(std::all_of(v + 800, v + 1000, [](std::int16_t s) { return s == 0; }));
    }
}

TEST(stitch_terason_rf, doubled_vectors_take_every_second_line)
{
    scanner_lines lines(1, 256, 800);
    std::vector<std::int16_t> out(4 * 1000);
    stitch_terason_rf(rf_layout(1, 128, 2), {{0, 800}}, lines.source(), out.data());
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(out[static_cast<std::size_t>(j) * 1000 + 5], 2 * j * 1000 + 5);
}

TEST(stitch_terason_rf, copies_stop_at_the_samples_the_receiver_reported)
{
    scanner_lines lines(1, 128, 800);
    std::vector<std::int16_t> out(4 * 1000, 7);
    // Each line is 300 samples short, so 500 arrive although the band asks for 800.
    stitch_terason_rf(rf_layout(1, 128, 1), {{0, 800}}, lines.source(300), out.data());
    EXPECT_EQ(out[499], 499);
    EXPECT_EQ(out[500], 0) << "samples the receiver did not hand out are zero";
}

TEST(stitch_terason_rf, a_vector_window_past_the_scanners_vectors_is_zero)
{
    scanner_lines lines(1, 128, 800);
    auto g = rf_layout(1, 128, 1);
    // Only vectors 126 and 127 exist from here on, so output vectors 0 and 1 get data and the last
    // two, from sample 2000, are zero.
    g.vector_offset = 126;
    std::vector<std::int16_t> out(4 * 1000, 7);
    stitch_terason_rf(g, {{0, 800}}, lines.source(), out.data());
    EXPECT_EQ(out[1000 + 3], (127 * 1000 + 3) % 30000);
    EXPECT_TRUE(std::all_of(out.begin() + 2000, out.end(), [](std::int16_t s) { return s == 0; }));

    // The output still holds the previous result, so without zones it must be cleared and not left
    // alone.
    g.zones_reported = 0;
    stitch_terason_rf(g, {}, lines.source(), out.data());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; })) << "no zone, no data";
}

TEST(stitch_terason_rf, line_numbers_past_sixteen_bits_address_their_own_vector)
{
    // Two zones of 20000 vectors: zone 1's line of vector 15000 is line 35000, which is
    // vector 17500 of zone 0 in the receiver's addressing, not a wrapped negative line.
    std::vector<std::pair<int, int>> asked;
    std::vector<std::int16_t> samples(4);
    // Notes each address and fills the samples with its first part, so the output shows which line
    // a sample came from. The one buffer is refilled at each call, so samples must be copied out
    // before the next line is asked for.
    const terason_vector_source source = [&](std::int16_t a, std::int16_t b) -> std::span<const std::int16_t> {
        asked.emplace_back(a, b);
        std::fill(samples.begin(), samples.end(), a);
        return samples;
    };
    terason_rf_layout g = rf_layout(2, 20000, 1);
    g.vector_offset = 15000;
    g.rf_vectors = 1;
    g.rf_samples = 4;
    g.scanner_samples = 4;
    std::vector<std::int16_t> out(4, 7);
    stitch_terason_rf(g, {{0, 2}, {2, 4}}, source, out.data());
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{7500, 0}, {17500, 0}}));
    EXPECT_EQ(out, (std::vector<std::int16_t>{7500, 7500, 17500, 17500}));

    // A line beyond what a 16-bit address names has no samples.
    asked.clear();
    // With one zone the line number is itself the first part of the address, and 39990 is above
    // 32767. The source must not be asked at all.
    g.zones_reported = 1;
    g.vectors = 40000;
    g.vector_offset = 39990;
    stitch_terason_rf(g, {{0, 4}}, source, out.data());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(out, std::vector<std::int16_t>(4, 0));
}

TEST(terason_presets, probe_stems_and_patterns)
{
    const std::map<wxString, wxString> stems{{"5C2A", "4C2"}, {"12L5V", "10L5"}, {"15L4", "15L"}, {"", ""}};
    for (const auto& [probe, stem] : stems)
        EXPECT_EQ(terason_probe_stem(probe), stem) << probe;
    EXPECT_EQ(terason_preset_pattern("4C2"), "* Medium * 4C2*.uas");
    // The name is what stands before the word Medium; a file name without it is given back whole.
    EXPECT_EQ(terason_preset_name("Abdomen Medium Gen 4C2.uas"), "Abdomen");
    EXPECT_EQ(terason_preset_name("Thyroid.uas"), "Thyroid.uas");
}

TEST(terason_presets, the_version_after_the_colon_decides_the_interface)
{
    // The limit is 4.1, with the major number deciding first, so 5.0 passes and 4.0.9 doesn't. A
    // third part and extra spaces are ignored, while a missing colon or a trailing letter counts
    // as no version.
    const std::map<wxString, bool> versions{
        {"Server: 4.1", true}, {"Server: 4.0.9", false}, {"Server: 3.9", false}, {"Server: 5.0", true},
        {"Server:  4.2.7", true}, {"Server: none", false}, {"4.1", false}, {"Server: 4.1b", false}};
    for (const auto& [version, expected] : versions)
        EXPECT_EQ(terason_new_api(version), expected) << version;
}

TEST(terason_presets, preset_files_of_the_probe_are_found_in_the_advset_folder)
{
    const wxString root = wxFileName::CreateTempFileName("qv_terason");
    // The call above creates a file to reserve a unique name. It has to go before a folder can
    // take that name.
    wxRemoveFile(root);
    ASSERT_TRUE(wxFileName::Mkdir(root + "/AdvSet", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // The first two names match. The others each miss on one point: another probe, no Medium, and
    // another extension.
    for (const char* name : {"Abdomen Medium Gen 4C2.uas", "Cardiac Medium Pen 4C2.uas", "Vascular Medium Gen 10L5.uas",
                             "Abdomen Gen 4C2.uas", "Notes Medium Gen 4C2.txt"}) {
        wxFFile file(root + "/AdvSet/" + name, "w");
        file.Write("preset");
    }
    std::vector<wxFileName> files = terason_preset_files(root, "4C2");
    std::vector<wxString> names;
    for (const wxFileName& f : files)
        names.push_back(f.GetFullName());
    // A folder gives its files in no fixed order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<wxString>{"Abdomen Medium Gen 4C2.uas", "Cardiac Medium Pen 4C2.uas"}));
    EXPECT_TRUE(terason_preset_files(root + "/missing", "4C2").empty());
    wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
}

} // namespace
