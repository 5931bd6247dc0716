// Files made at test time by the field's own tools (dcmtk and GDCM), read by the import and
// compared with the tools' own decoding.
#include "tests/import/dicom_import_fixture.h"
#include "tests/support/test_form.h"

#include <wx/filefn.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace {

bool tools_present()
{
    return std::system("command -v dump2dcm dcmconv dcmcjpeg dcmdjpeg dcmcrle dcmdrle dcmcjpls dcmmkdir gdcmconv "
                       ">/dev/null 2>&1")
           == 0;
}

struct fixture_image {
    const char* name;
    int rows;
    int columns;
    int bits;
    int samples;
    bool is_signed;
    int planar;
    int frames;
};

// Sample k of a fixture: smooth ramps with noise, negative values when signed.
std::vector<std::uint16_t> fixture_values(const fixture_image& f)
{
    std::mt19937 random(11);
    const std::size_t count = std::size_t(f.rows) * f.columns * f.samples * f.frames;
    std::vector<std::uint16_t> values(count);
    for (std::size_t k = 0; k < count; ++k) {
        int v = int((k * 13) % 1500 + random() % 200);
        if (f.is_signed)
            v -= 1000;
        if (f.bits == 8)
            v = f.is_signed ? (v % 120) : (v % 256);
        values[k] = std::uint16_t(v);
    }
    return values;
}

class dicom_corpus : public dicom_import_test {
protected:
    void SetUp() override
    {
        if (!tools_present())
            GTEST_SKIP() << "dcmtk and libgdcm-tools are not installed (tools/install-deps installs them): "
                            "the corpus of tool-made DICOM files is not checked";
        dicom_import_test::SetUp();
    }

    // The command's exit status, run in the test's folder; -1 when it did not exit.
    int exit_status(const std::string& command)
    {
        const std::string line = "cd '" + path("").utf8_string() + "' && " + command + " >/dev/null 2>&1";
        const int status = std::system(line.c_str());
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool run(const std::string& command) { return exit_status(command) == 0; }

    // Writes the fixture as explicit little-endian DICOM through dump2dcm.
    std::string make(const fixture_image& f)
    {
        auto values = fixture_values(f);
        if (f.planar) {
            // The same pixels, stored plane after plane.
            const std::size_t pixels = values.size() / 3;
            std::vector<std::uint16_t> planes(values.size());
            for (std::size_t p = 0; p < pixels; ++p)
                for (std::size_t s = 0; s < 3; ++s)
                    planes[s * pixels + p] = values[p * 3 + s];
            values = planes;
        }
        std::ofstream raw(path(wxString(f.name) + ".raw").utf8_string(), std::ios::binary);
        for (std::uint16_t v : values) {
            if (f.bits == 8)
                raw.put(char(v));
            else
                raw.put(char(v & 0xFF)).put(char(v >> 8));
        }
        raw.close();
        std::ostringstream dump;
        dump << "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [1.2.3." << f.rows << "]\n"
             << "(0008,0020) DA [20260101]\n(0008,0030) TM [101010]\n(0008,0033) TM [101112.5]\n"
             << "(0008,0060) CS [" << (f.bits == 16 ? "CT" : "OT") << "]\n(0010,0010) PN [Test]\n"
             << "(0010,0020) LO [1]\n(0018,0050) DS [2]\n(0020,000d) UI [1.2.3.7]\n(0020,000e) UI [1.2.3.8]\n"
             << "(0020,0010) SH [1]\n(0020,0011) IS [1]\n(0020,0013) IS [1]\n"
             << "(0020,0032) DS [-10\\20\\30]\n(0020,0037) DS [1\\0\\0\\0\\1\\0]\n"
             << "(0028,0002) US " << f.samples << "\n(0028,0004) CS ["
             << (f.samples == 3 ? "RGB" : "MONOCHROME2") << "]\n";
        if (f.samples == 3)
            dump << "(0028,0006) US " << f.planar << "\n";
        if (f.frames > 1)
            dump << "(0028,0008) IS [" << f.frames << "]\n";
        dump << "(0028,0010) US " << f.rows << "\n(0028,0011) US " << f.columns << "\n(0028,0030) DS [0.5\\0.25]\n"
             << "(0028,0100) US " << f.bits << "\n(0028,0101) US " << f.bits << "\n(0028,0102) US " << f.bits - 1
             << "\n(0028,0103) US " << (f.is_signed ? 1 : 0) << "\n(0028,1050) DS [40]\n(0028,1051) DS [400]\n"
             << "(7fe0,0010) " << (f.bits == 8 ? "OB" : "OW") << " =" << f.name << ".raw\n";
        std::ofstream(path(wxString(f.name) + ".dump").utf8_string()) << dump.str();
        const std::string file = std::string(f.name) + ".dcm";
        EXPECT_TRUE(run("dump2dcm +te " + std::string(f.name) + ".dump " + file)) << f.name;
        return file;
    }

    struct decoded {
        long result = 0;
        std::vector<frame> frames;
    };

    decoded read_all(const std::string& name, int frames)
    {
        decoded d;
        dicom_utility::reset_reference();
        res->buf_frames->write(frames);
        const wxString file = path(wxString::FromUTF8(name));
        d.result = dicom_utility::read_dicom_data(wxFileName(file), -1, 0, nullptr, nullptr, nullptr, nullptr);
        for (int k = 0; k < frames && d.result; ++k) {
            d.frames.push_back(read_frame(file, k, k));
            if (d.frames.back().result == 0)
                d.result = 0;
        }
        return d;
    }

    void expect_same(const std::string& file, const std::string& reference, int frames, int tolerance = 0)
    {
        const decoded got = read_all(file, frames);
        const decoded want = read_all(reference, frames);
        ASSERT_NE(want.result, 0) << reference;
        ASSERT_NE(got.result, 0) << file;
        for (int k = 0; k < frames; ++k) {
            const frame& a = got.frames[std::size_t(k)];
            const frame& b = want.frames[std::size_t(k)];
            for (std::size_t i = 0; i < a.samples.size(); ++i) {
                ASSERT_NEAR(a.samples[i], b.samples[i], tolerance) << file << " frame " << k << " sample " << i;
                ASSERT_NEAR(a.image[i], b.image[i], tolerance) << file << " frame " << k << " byte " << i;
            }
        }
    }
};

const fixture_image ct_unsigned{"ct16u", 64, 48, 16, 1, false, 0, 1};
const fixture_image ct_signed{"ct16s", 40, 33, 16, 1, true, 0, 1};
const fixture_image grey8{"grey8", 30, 40, 8, 1, false, 0, 1};
const fixture_image rgb{"rgb", 24, 20, 8, 3, false, 0, 1};
const fixture_image rgb_planar{"rgbp", 24, 20, 8, 3, false, 1, 1};
const fixture_image multi{"multi", 16, 16, 16, 1, false, 0, 3};

TEST_F(dicom_corpus, uncompressed_forms_equal_the_written_samples)
{
    const std::string base = make(ct_unsigned);
    ASSERT_TRUE(run("dcmconv +ti " + base + " implicit.dcm && dcmconv +tb " + base + " big.dcm && dcmconv -F " + base
                    + " bare.dcm"));
    const auto values = fixture_values(ct_unsigned);
    for (const char* file : {"ct16u.dcm", "implicit.dcm", "big.dcm", "bare.dcm"}) {
        const decoded d = read_all(file, 1);
        ASSERT_EQ(d.result, 64 * 48) << file;
        EXPECT_EQ(d.frames[0].samples, values) << file;
        // The header values as the tools wrote them.
        EXPECT_EQ(res->buf_width->pending_value(), 48) << file;
        EXPECT_EQ(res->buf_height->pending_value(), 64) << file;
        // Pixel Spacing 0.5\0.25: rows 0.5 mm apart, columns 0.25 mm.
        EXPECT_DOUBLE_EQ(res->xscale->pending_value(), 0.025) << file;
        EXPECT_DOUBLE_EQ(res->yscale->pending_value(), 0.05) << file;
        EXPECT_DOUBLE_EQ(res->dicom_win_width->pending_value(), 400) << file;
        EXPECT_EQ(dicom_utility::content_time[0], 101112) << file;
        EXPECT_NEAR(d.frames[0].pose[0] + 0.025 / 2, -1.0, 1e-6) << file << ": the first pixel's centre";
    }
    const std::string planar = make(rgb_planar);
    const std::string interleaved = make(rgb);
    expect_same(planar, interleaved, 1);
}

TEST_F(dicom_corpus, lossless_jpeg_of_every_predictor_and_point_transform)
{
    const std::string ct = make(ct_unsigned);
    const std::string signed_ct = make(ct_signed);
    const std::string grey = make(grey8);
    const std::string colour = make(rgb);
    for (int sv = 1; sv <= 7; ++sv) {
        const std::string out = "sv" + std::to_string(sv) + ".dcm";
        ASSERT_TRUE(run("dcmcjpeg +el +sv " + std::to_string(sv) + " " + ct + " " + out));
        expect_same(out, ct, 1);
    }
    ASSERT_TRUE(run("dcmcjpeg +el +pt 2 " + ct + " pt2.dcm && dcmdjpeg pt2.dcm pt2_ref.dcm"));
    expect_same("pt2.dcm", "pt2_ref.dcm", 1);
    ASSERT_TRUE(run("dcmcjpeg +e1 " + signed_ct + " signed.dcm"));
    expect_same("signed.dcm", signed_ct, 1);
    ASSERT_TRUE(run("dcmcjpeg +e1 " + grey + " grey_ll.dcm && dcmcjpeg +e1 " + colour + " rgb_ll.dcm"));
    expect_same("grey_ll.dcm", grey, 1);
    expect_same("rgb_ll.dcm", colour, 1);
    // Small fragments: one frame in several items.
    ASSERT_TRUE(run("dcmcjpeg +e1 +fs 1 " + ct + " fragments.dcm"));
    expect_same("fragments.dcm", ct, 1);
}

TEST_F(dicom_corpus, multi_frame_files_uncompressed_and_encapsulated)
{
    const std::string base = make(multi);
    ASSERT_TRUE(run("dcmcjpeg +e1 " + base + " multi_ll.dcm && dcmcrle " + make({"multi8", 16, 16, 8, 1, false, 0, 3})
                    + " multi_rle.dcm"));
    expect_same("multi_ll.dcm", base, 3);
    expect_same("multi_rle.dcm", "multi8.dcm", 3);
    const decoded d = read_all(base, 3);
    const auto values = fixture_values(multi);
    EXPECT_EQ(d.frames[2].samples, std::vector<std::uint16_t>(values.begin() + 512, values.end()));
}

TEST_F(dicom_corpus, rle_baseline_and_jpeg_2000)
{
    const std::string grey = make(grey8);
    const std::string colour = make(rgb);
    const std::string ct = make(ct_unsigned);
    const std::string signed_ct = make(ct_signed);
    ASSERT_TRUE(run("dcmcrle " + grey + " grey_rle.dcm && dcmcrle " + colour + " rgb_rle.dcm"));
    expect_same("grey_rle.dcm", grey, 1);
    expect_same("rgb_rle.dcm", colour, 1);
    ASSERT_TRUE(run("dcmcjpeg +eb " + grey + " grey_eb.dcm && dcmdjpeg grey_eb.dcm grey_eb_ref.dcm"));
    expect_same("grey_eb.dcm", "grey_eb_ref.dcm", 1);
    ASSERT_TRUE(run("dcmcjpeg +eb " + colour + " rgb_eb.dcm && dcmdjpeg rgb_eb.dcm rgb_eb_ref.dcm"));
    expect_same("rgb_eb.dcm", "rgb_eb_ref.dcm", 1, 1);
    ASSERT_TRUE(run("gdcmconv --j2k " + ct + " ct_j2k.dcm && gdcmconv --j2k " + signed_ct + " signed_j2k.dcm"));
    expect_same("ct_j2k.dcm", ct, 1);
    expect_same("signed_j2k.dcm", signed_ct, 1);
}

TEST_F(dicom_corpus, sixteen_bit_rle_deflated_and_big_endian_bytes_in_words)
{
    const std::string ct = make(ct_unsigned);
    const std::string signed_ct = make(ct_signed);
    const std::string grey = make(grey8);
    ASSERT_TRUE(run("dcmcrle " + ct + " rle16.dcm && dcmcrle " + signed_ct + " rle16s.dcm"));
    ASSERT_TRUE(run("dcmdrle rle16.dcm rle16_ref.dcm && dcmdrle rle16s.dcm rle16s_ref.dcm"));
    expect_same("rle16.dcm", "rle16_ref.dcm", 1);
    expect_same("rle16s.dcm", "rle16s_ref.dcm", 1);
    expect_same("rle16.dcm", ct, 1);
    ASSERT_TRUE(run("dcmconv +td " + ct + " deflated.dcm && dcmconv +td " + grey + " deflated8.dcm"));
    expect_same("deflated.dcm", ct, 1);
    expect_same("deflated8.dcm", grey, 1);
    // dcmtk stores 8-bit pixels of a big-endian file as 16-bit words.
    ASSERT_TRUE(run("dcmconv +tb " + grey + " grey_big.dcm && gdcmconv --raw grey_big.dcm grey_big_ref.dcm"));
    expect_same("grey_big.dcm", grey, 1);
    expect_same("grey_big.dcm", "grey_big_ref.dcm", 1);
}

TEST_F(dicom_corpus, what_the_own_decoders_refuse_is_read_through_gdcm)
{
    const std::string ct = make(ct_unsigned);
    const std::string colour = make(rgb);
    const std::string colour16 = make({"rgb16", 12, 10, 16, 3, false, 0, 1});
    const std::string wide = make({"wide", 2, 4100, 16, 1, false, 0, 1});
    ASSERT_TRUE(run("dcmcjpls " + ct + " jpeg_ls.dcm && dcmcjpls +en " + ct + " near_ls.dcm"
                    " && dcmdjpls near_ls.dcm near_ls_ref.dcm"));
    expect_same("jpeg_ls.dcm", ct, 1);
    expect_same("near_ls.dcm", "near_ls_ref.dcm", 1);
    ASSERT_TRUE(run("dcmcjpeg +ee " + ct + " extended.dcm && dcmdjpeg extended.dcm extended_ref.dcm"));
    expect_same("extended.dcm", "extended_ref.dcm", 1);
    ASSERT_TRUE(run("gdcmconv --j2k " + colour + " rgb_j2k.dcm && gdcmconv --raw rgb_j2k.dcm rgb_j2k_ref.dcm"));
    expect_same("rgb_j2k.dcm", "rgb_j2k_ref.dcm", 1);
    expect_same("rgb_j2k.dcm", colour, 1);
    ASSERT_TRUE(run("dcmcjpeg +e1 " + colour16 + " rgb16_ll.dcm && dcmcjpeg +e1 " + wide + " wide_ll.dcm"));
    expect_same("rgb16_ll.dcm", colour16, 1);
    expect_same("wide_ll.dcm", wide, 1);
}

// The frames' streams of an encapsulated file a tool wrote: the fragments after the offset
// table of its Pixel Data.
std::vector<std::vector<std::uint8_t>> fragments_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    const std::string pixel_data("\xE0\x7F\x10\x00OB\0\0\xFF\xFF\xFF\xFF", 12);
    std::size_t at = file.rfind(pixel_data);
    if (at == std::string::npos)
        return {};
    const auto length_at = [&](std::size_t item) {
        std::uint32_t length = 0;
        for (int k = 3; k >= 0; --k)
            length = length << 8 | std::uint8_t(file[item + 4 + std::size_t(k)]);
        return length;
    };
    at += pixel_data.size();
    at += 8 + length_at(at);  // the offset table
    std::vector<std::vector<std::uint8_t>> fragments;
    while (at + 8 <= file.size() && file.compare(at, 4, "\xFE\xFF\x00\xE0", 4) == 0) {
        const std::uint32_t length = length_at(at);
        if (at + 8 + length > file.size())
            return {};
        const auto* first = reinterpret_cast<const std::uint8_t*>(file.data() + at + 8);
        fragments.emplace_back(first, first + length);
        at += 8 + length;
    }
    return fragments;
}

std::vector<std::uint8_t> first_fragment(const std::string& path)
{
    const auto fragments = fragments_of(path);
    return fragments.empty() ? std::vector<std::uint8_t>() : fragments.front();
}

// Where the last marker with this second byte starts.
std::size_t last_marker(const std::vector<std::uint8_t>& s, std::uint8_t marker)
{
    for (std::size_t at = s.size() - 1; at > 0; --at)
        if (s[at - 1] == 0xFF && s[at] == marker)
            return at - 1;
    return 0;
}

TEST_F(dicom_corpus, jpeg_ls_of_every_interleave_is_read_and_a_damaged_stream_is_refused_by_its_check)
{
    const std::string colour = make(rgb);
    const std::string grey = make(grey8);
    ASSERT_TRUE(run("dcmcjpls +il " + colour + " rgb_line.dcm && dcmcjpls +is " + colour + " rgb_sample.dcm"
                    " && dcmcjpls +in " + colour + " rgb_none.dcm && dcmcjpls +pz " + grey + " grey_zero_padded.dcm"
                    " && gdcmconv --jpegls " + grey + " grey_gdcm.dcm && dcmcjpls " + grey + " grey_ls.dcm"));
    for (const char* file : {"rgb_line.dcm", "rgb_sample.dcm", "rgb_none.dcm"})
        expect_same(file, colour, 1);
    expect_same("grey_zero_padded.dcm", grey, 1);
    expect_same("grey_gdcm.dcm", grey, 1);

    // Damage the stream check finds is named by it before CharLS is given the stream.
    struct damage {
        const char* what;
        const char* file;
        int samples;
        std::function<void(std::vector<std::uint8_t>&)> apply;
        const char* fault;
    };
    const damage cases[] = {
        {"scan cut short", "grey_ls.dcm", 1, [](auto& s) { s.resize(s.size() / 2); },
         "its stream ends before the end of its scan"},
        {"marker inside the scan", "grey_ls.dcm", 1,
         [](auto& s) { s.insert(s.begin() + std::ptrdiff_t(s.size() / 2), {0xFF, 0xC4}); },
         "its stream has a misplaced marker among its scans"},
        {"bytes after the end of image", "grey_ls.dcm", 1, [](auto& s) { s.insert(s.end(), {0x12, 0x34, 0x56}); },
         "its stream has bytes after its end of image"},
        {"no end of image", "grey_ls.dcm", 1, [](auto& s) { s.resize(last_marker(s, 0xD9)); },
         "its stream ends before the end of its scan"},
        {"scan of the last component missing", "rgb_none.dcm", 3,
         [](auto& s) { s.erase(s.begin() + std::ptrdiff_t(last_marker(s, 0xDA)), s.begin() + std::ptrdiff_t(last_marker(s, 0xD9))); },
         "its stream ends before a scan of every component"},
        {"colour components sampled unlike", "rgb_line.dcm", 3, [](auto& s) { s[last_marker(s, 0xF7) + 14] = 0x21; },
         "its stream's components are subsampled, which its decoder does not read"},
        {"scan with a mapping table", "grey_ls.dcm", 1, [](auto& s) { s[last_marker(s, 0xDA) + 6] = 2; },
         "its stream's scan uses a mapping table, which its decoder does not read"},
        {"scan with a point transform", "grey_ls.dcm", 1, [](auto& s) { s[last_marker(s, 0xDA) + 9] = 1; },
         "its stream's scan uses a point transform, which its decoder does not read"},
        // A lone component's factors are let through: the frame header around them is not.
        {"lone component of zero factors in a frame header too long", "grey_ls.dcm", 1,
         [](auto& s) {
             const std::size_t header = last_marker(s, 0xF7);
             s[header + 11] = 0x00;
             s[header + 3] = 14;
             s.insert(s.begin() + std::ptrdiff_t(header + 13), {0x02, 0x11, 0x00});
         },
         "its stream's frame header has the wrong length"},
        {"lone component of zero factors counted as three", "grey_ls.dcm", 1,
         [](auto& s) {
             const std::size_t header = last_marker(s, 0xF7);
             s[header + 11] = 0x00;
             s[header + 9] = 3;
         },
         "its stream's frame header has the wrong length"},
        {"stream cut inside a frame header of zero factors", "grey_ls.dcm", 1,
         [](auto& s) {
             const std::size_t header = last_marker(s, 0xF7);
             s[header + 11] = 0x00;
             s.resize(header + 12);
         },
         "its stream has a marker segment longer than the stream"},
        {"second frame header of zero factors", "grey_ls.dcm", 1,
         [](auto& s) {
             const std::size_t header = last_marker(s, 0xF7);
             s[header + 11] = 0x00;
             const std::vector<std::uint8_t> copy(s.begin() + std::ptrdiff_t(header), s.begin() + std::ptrdiff_t(header + 13));
             s.insert(s.begin() + std::ptrdiff_t(header), copy.begin(), copy.end());
         },
         "its stream has two frame headers"},
        {"scan header longer than the stream", "rgb_line.dcm", 3,
         [](auto& s) {
             const std::size_t scan = last_marker(s, 0xDA);
             s[scan + 2] = 0x7F;
         },
         "its stream has a marker segment longer than the stream"},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.what);
        std::vector<std::uint8_t> stream = first_fragment(path(d.file).utf8_string());
        ASSERT_GT(stream.size(), 16u);
        d.apply(stream);
        dicom_builder b(dicom_syntax::explicit_little, false);
        b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
        b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.80");
        b.image(d.samples == 3 ? rgb.rows : grey8.rows, d.samples == 3 ? rgb.columns : grey8.columns, 8, d.samples)
            .fragments({stream});
        EXPECT_EQ(read(write("damaged.dcm", b)).result, 0);
        EXPECT_TRUE(log.contains(wxLOG_Warning, std::string("damaged.dcm: frame 1 is refused: ") + d.fault));
    }

    // A lone component has nothing to be sampled against: its factors, zeros as DCMTK writes
    // them in some frames or any others, do not keep its frame from decoding.
    const auto values = fixture_values(grey8);
    for (const std::uint8_t factors : {0x00, 0x22}) {
        SCOPED_TRACE(testing::Message() << "sampling factors " << int(factors));
        std::vector<std::uint8_t> stream = first_fragment(path("grey_ls.dcm").utf8_string());
        const std::size_t frame_header = last_marker(stream, 0xF7);
        ASSERT_GT(frame_header, 0u);
        stream[frame_header + 11] = factors;
        dicom_builder b(dicom_syntax::explicit_little, false);
        b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
        b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.80");
        b.image(grey8.rows, grey8.columns, 8, 1).fragments({stream});
        const frame f = read(write("factors.dcm", b));
        ASSERT_NE(f.result, 0);
        EXPECT_EQ(f.image, std::vector<std::uint8_t>(values.begin(), values.end()));
    }
}

// A lone component's sampling factors of every kind decode to the written samples as DCMTK's
// decoder decodes them, in DCMTK's own file; with fill bytes before the frame header, which
// the stream check passes and CharLS reads, they decode as factors of one do. Colour
// components with factors of zero stay refused.
TEST_F(dicom_corpus, jpeg_ls_lone_component_of_any_sampling_factors_decodes_as_dcmtk_does)
{
    const std::string grey = make(grey8);
    const std::string colour = make(rgb);
    ASSERT_TRUE(run("dcmcjpls " + grey + " grey_ls.dcm && dcmcjpls +il " + colour + " rgb_line.dcm"));
    const auto values = fixture_values(grey8);
    const std::vector<std::uint8_t> written(values.begin(), values.end());
    const std::uint8_t factor_bytes[] = {0x11, 0x00, 0x0F, 0xF0, 0x12, 0xFF};

    // DCMTK's file with the factors changed in place, so that its decoder reads it.
    std::string file;
    {
        std::ifstream in(path("grey_ls.dcm").utf8_string(), std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t file_frame_header = file.rfind("\xFF\xF7");
    ASSERT_NE(file_frame_header, std::string::npos);
    int compared = 0;
    for (const std::uint8_t factors : factor_bytes) {
        SCOPED_TRACE(testing::Message() << "sampling factors " << int(factors) << " in DCMTK's file");
        const std::string name = "lone_" + std::to_string(int(factors));
        std::string changed = file;
        changed[file_frame_header + 11] = char(factors);
        std::ofstream(path(wxString::FromUTF8(name + ".dcm")).utf8_string(), std::ios::binary) << changed;
        const frame f = read(path(wxString::FromUTF8(name + ".dcm")));
        ASSERT_NE(f.result, 0) << "refused";
        EXPECT_EQ(f.image, written);
        ASSERT_TRUE(run("dcmdjpls " + name + ".dcm " + name + "_ref.dcm")) << "DCMTK did not read it";
        expect_same(name + ".dcm", name + "_ref.dcm", 1);
        ++compared;
    }

    const auto write_stream = [&](const std::string& name, const std::vector<std::uint8_t>& stream, int samples) {
        dicom_builder b(dicom_syntax::explicit_little, false);
        b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
        b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.80");
        b.image(samples == 3 ? rgb.rows : grey8.rows, samples == 3 ? rgb.columns : grey8.columns, 8, samples)
            .fragments({stream});
        return write(wxString::FromUTF8(name), b);
    };
    int refused = 0;
    for (const int fill : {1, 3})
        for (const std::uint8_t factors : factor_bytes) {
            SCOPED_TRACE(testing::Message() << "sampling factors " << int(factors) << ", " << fill
                                            << " fill bytes before the frame header");
            std::vector<std::uint8_t> stream = first_fragment(path("grey_ls.dcm").utf8_string());
            const std::size_t frame_header = last_marker(stream, 0xF7);
            ASSERT_GT(frame_header, 0u);
            stream[frame_header + 11] = factors;
            stream.insert(stream.begin() + std::ptrdiff_t(frame_header), std::size_t(fill), 0xFF);
            if (stream.size() % 2 != 0)
                stream.push_back(0);
            const frame f = read(write_stream("filled.dcm", stream, 1));
            if (f.result == 0) {
                ADD_FAILURE() << "refused";
                ++refused;
                continue;
            }
            EXPECT_EQ(f.image, written);
        }
    std::printf("%d lone-component frames compared with DCMTK's voxel by voxel; %d of 12 with fill bytes refused\n",
                compared, refused);

    for (const std::uint8_t factors : {0x00, 0xFF}) {
        SCOPED_TRACE(testing::Message() << "colour sampling factors " << int(factors));
        std::vector<std::uint8_t> stream = first_fragment(path("rgb_line.dcm").utf8_string());
        const std::size_t frame_header = last_marker(stream, 0xF7);
        ASSERT_GT(frame_header, 0u);
        for (int c = 0; c < 3; ++c)
            stream[frame_header + 11 + 3 * std::size_t(c)] = factors;
        EXPECT_EQ(read(write_stream("colour_factors.dcm", stream, 3)).result, 0);
        EXPECT_TRUE(log.contains(wxLOG_Warning, "colour_factors.dcm: frame 1 is refused: its stream's components are "
                                                "subsampled, which its decoder does not read"));
    }
}

// A whole stream the check passes and CharLS reads as it is: a fill byte before an application
// segment ahead of the frame header. Reading the fill byte and the marker after it as a
// segment's length leads into the segment's data, which may hold what looks like a marker
// segment leading on into the coded data; where those hold bytes 0xF7 and 1 ten bytes apart
// they look like a frame header of one component. Nothing there may be rewritten.
TEST_F(dicom_corpus, jpeg_ls_coded_data_is_not_taken_for_a_frame_header_after_a_fill_byte)
{
    // An 8-bit frame with a byte 0xF7 in its coded data that a hop can reach; widths are tried
    // in turn until one has it (the fixture's rows of one width start alike).
    constexpr std::size_t app_length = 0xE200;
    // From the fill byte, its marker's second byte and the length's high byte read as a length.
    constexpr std::size_t first_hop = 2 + (0xE1 << 8 | (app_length >> 8));
    for (int columns = 300; columns < 332; ++columns) {
        const std::string name = "hop" + std::to_string(columns);
        const fixture_image f{name.c_str(), 300, columns, 8, 1, false, 0, 1};
        ASSERT_TRUE(run("dcmcjpls " + make(f) + " " + name + "_ls.dcm"));
        const std::vector<std::uint8_t> coded = first_fragment(path(wxString::FromUTF8(name + "_ls.dcm")).utf8_string());
        const std::size_t frame_header = last_marker(coded, 0xF7);
        ASSERT_GT(frame_header, 0u);

        std::vector<std::uint8_t> s(coded.begin(), coded.begin() + std::ptrdiff_t(frame_header));
        const std::size_t fill = s.size();
        s.insert(s.end(), {0xFF, 0xFF, 0xE1, std::uint8_t(app_length >> 8), std::uint8_t(app_length & 0xFF)});
        s.resize(s.size() + app_length - 2, 0);
        const std::size_t moved = s.size() - frame_header;
        s.insert(s.end(), coded.begin() + std::ptrdiff_t(frame_header), coded.end());
        const std::size_t hop = fill + first_hop;
        const std::size_t first_scan = last_marker(s, 0xDA);
        std::size_t target = 0;
        for (std::size_t t = first_scan + 12; t + 12 < s.size() && t <= hop + 2 + 0xFFFF; ++t)
            if (s[t] != 0xFF && s[t + 1] == 0xF7 && s[t + 9] == 1 && s[t + 11] != 0x11) {
                target = t;
                break;
            }
        if (target == 0)
            continue;
        // The stream as it is, no segment looked for in the application data, decodes.
        const auto values = fixture_values(f);
        const std::vector<std::uint8_t> written(values.begin(), values.end());
        const auto read_stream = [&](const std::string& file, std::vector<std::uint8_t> stream) {
            if (stream.size() % 2 != 0)
                stream.push_back(0);
            dicom_builder b(dicom_syntax::explicit_little, false);
            b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
            b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.80");
            b.image(f.rows, f.columns, 8, 1).fragments({stream});
            return read(write(wxString::FromUTF8(file), b));
        };
        const frame plain = read_stream("plain.dcm", s);
        ASSERT_NE(plain.result, 0) << "the stream without a segment in its application data is refused";
        ASSERT_EQ(plain.image, written);

        const std::size_t distance = target - hop - 2;
        s[hop] = 0xFF;
        s[hop + 1] = 0xE1;
        s[hop + 2] = std::uint8_t(distance >> 8);
        s[hop + 3] = std::uint8_t(distance & 0xFF);
        SCOPED_TRACE(testing::Message() << f.columns << " x " << f.rows << ": coded byte " << target + 11 - moved
                                        << " of " << coded.size() << " reached");
        const frame got = read_stream("hopped.dcm", s);
        ASSERT_NE(got.result, 0) << "refused";
        EXPECT_EQ(got.image, written);
        return;
    }
    FAIL() << "no frame size tried had a byte 0xF7 in reach";
}

// The JPEG-LS corpus through CharLS: signed, multi-frame, near-lossless colour and GDCM's own
// JPEG-LS files, each the samples written or what dcmtk or GDCM decode.
TEST_F(dicom_corpus, jpeg_ls_of_signed_multi_frame_and_near_lossless_data_decodes_as_dcmtk_and_gdcm_do)
{
    const std::string ct = make(ct_unsigned);
    const std::string signed_ct = make(ct_signed);
    const std::string colour = make(rgb);
    const std::string base = make(multi);
    ASSERT_TRUE(run("dcmcjpls " + signed_ct + " signed_ls.dcm && dcmcjpls " + base + " multi_ls.dcm"
                    " && dcmcjpls +en " + colour + " rgb_near.dcm && dcmdjpls rgb_near.dcm rgb_near_ref.dcm"
                    " && gdcmconv --jpegls " + ct + " ct_gdcm_ls.dcm && gdcmconv --jpegls " + colour
                    + " rgb_gdcm_ls.dcm"));
    expect_same("signed_ls.dcm", signed_ct, 1);
    expect_same("multi_ls.dcm", base, 3);
    expect_same("rgb_near.dcm", "rgb_near_ref.dcm", 1);
    expect_same("ct_gdcm_ls.dcm", ct, 1);
    expect_same("rgb_gdcm_ls.dcm", colour, 1);
}

// Multi-frame JPEG-LS as DCMTK writes it, lossless and near-lossless, of sizes drawn at random
// (the seed is printed on failure) after the fixed draws below: DCMTK ends a frame of odd
// length with a pad byte of any value after its end of image. Every frame decodes as DCMTK's
// decoder decodes it; the draws go on until some frame has carried a pad byte that is not zero.
// DCMTK 3.6.7 overruns its memory while coding some small near-lossless frames: it aborts,
// crashes or waits on a lock for ever, so its coder runs under a time limit far beyond the
// tenth of a second it takes; and its decoder refuses some of its own near-lossless 8-bit files
// (GDCM refuses them too): such draws have no reference and are counted, not compared.
TEST_F(dicom_corpus, dcmtk_multi_frame_jpeg_ls_decodes_every_frame_as_dcmtk_does)
{
    // QV_JPEG_LS_SEED replays the draws of a run whose seed a failure printed.
    const char* replayed = std::getenv("QV_JPEG_LS_SEED");
    const unsigned seed = replayed != nullptr ? unsigned(std::stoul(replayed)) : std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    int files = 0, frames = 0, padded = 0, nonzero_pads = 0, unwritten = 0, unfinished = 0, unread = 0;
    const auto check = [&](const fixture_image& f, int near) {
        const std::string name = f.name;
        const std::string options = near > 0 ? "+en +md " + std::to_string(near) : "";
        const std::string base = make(f);
        const std::string coded = name + "_ls.dcm", reference = name + "_ref.dcm";
        SCOPED_TRACE(testing::Message() << coded << ": " << f.columns << " x " << f.rows << ", " << f.frames
                                        << " frames, " << f.bits << " bits" << (f.is_signed ? " signed" : "")
                                        << (near > 0 ? ", near-lossless " + options : ", lossless"));
        const int coding = exit_status("timeout -k 5 30 dcmcjpls " + options + " " + base + " " + coded);
        if (coding != 0) {
            ++unwritten;
            unfinished += coding == 124 || coding == 137;
            return;
        }
        if (!run("dcmdjpls " + coded + " " + reference)) {
            ++unread;
            return;
        }
        const auto streams = fragments_of(path(wxString::FromUTF8(coded)).utf8_string());
        ASSERT_EQ(streams.size(), std::size_t(f.frames));
        for (const auto& s : streams) {
            ASSERT_GE(s.size(), 4u);
            const bool pad = s[s.size() - 2] != 0xFF || s[s.size() - 1] != 0xD9;
            padded += pad;
            nonzero_pads += pad && s.back() != 0;
        }
        ++files;
        frames += f.frames;
        expect_same(coded, reference, f.frames);
        EXPECT_FALSE(log.contains(wxLOG_Warning, coded)) << "a frame of " << coded << " was refused";
    };
    // Draws that once failed. DCMTK writes the third frame of this one with sampling factors of
    // zero for its lone component.
    const struct {
        fixture_image f;
        int near;
    } fixed[] = {
        {{"zero_factors", 27, 29, 8, 1, false, 0, 6}, 2},
    };
    for (const auto& d : fixed)
        check(d.f, d.near);
    // The random draws go on as if the fixed ones had not been made.
    const int fixed_files = files, fixed_nonzero_pads = nonzero_pads;
    for (int draw = 0; (files < fixed_files + draws(16, 4) || nonzero_pads == fixed_nonzero_pads) && draw < 100;
         ++draw) {
        const std::string name = "ls" + std::to_string(draw);
        const int bits = random() % 2 ? 16 : 8;
        const bool is_signed = random() % 2;
        const fixture_image f{name.c_str(), 2 + int(random() % 30), 2 + int(random() % 30), bits, 1, is_signed, 0,
                              2 + int(random() % 5)};
        // DCMTK codes signed samples losslessly only.
        const bool near = !is_signed && random() % 2;
        check(f, near ? int(1 + random() % 4) : 0);
    }
    EXPECT_EQ(fixed_files, int(std::size(fixed))) << "DCMTK did not write or read a fixed draw";
    EXPECT_GE(files, fixed_files + draws(16, 4));
    EXPECT_GT(nonzero_pads, fixed_nonzero_pads) << "no frame drawn carried a pad byte that is not zero";
    std::printf("%d files, %d frames, %d with a pad byte, %d of them not zero; DCMTK did not write %d draws (%d of "
                "them unfinished in time) and did not read %d\n",
                files, frames, padded, nonzero_pads, unwritten, unfinished, unread);
}

// Forty frames of JPEG-LS, each damaged inside its scan, one byte changed or the scan cut
// short, at places drawn at random. A cut frame is refused with a message naming the file and
// the frame. A changed byte breaks most frames' coding, and those are refused alike; where it
// leaves a stream that still decodes (JPEG-LS holds no check sum), dcmtk's decoder reads the
// same pixels from that frame. Nothing the decoder was given is kept: the sanitizer build checks
// for leaks.
TEST_F(dicom_corpus, jpeg_ls_frames_damaged_inside_their_scans_are_refused_with_a_message)
{
    const fixture_image forty{"forty", 24, 20, 16, 1, false, 0, 40};
    ASSERT_TRUE(run("dcmcjpls " + make(forty) + " forty_ls.dcm"));
    const auto streams = fragments_of(path("forty_ls.dcm").utf8_string());
    ASSERT_EQ(streams.size(), 40u);
    const auto file_of = [&](const std::vector<std::vector<std::uint8_t>>& frames) {
        dicom_builder b(dicom_syntax::explicit_little, false);
        b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
        b.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.80");
        // The image elements dcmtk's decoder needs as well.
        b.us(0x0028, 0x0002, 1).text(0x0028, 0x0004, "CS", "MONOCHROME2");
        if (frames.size() > 1)
            b.text(0x0028, 0x0008, "IS", std::to_string(frames.size()));
        b.us(0x0028, 0x0010, std::uint16_t(forty.rows)).us(0x0028, 0x0011, std::uint16_t(forty.columns));
        b.us(0x0028, 0x0100, 16).us(0x0028, 0x0101, 16).us(0x0028, 0x0102, 15).us(0x0028, 0x0103, 0);
        return std::move(b.fragments(frames));
    };
    std::size_t still_decoding = 0;
    for (unsigned seed : {5u, 6u, 7u})
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(testing::Message() << (cut ? "cut" : "one byte changed") << " seed " << seed);
            std::mt19937 random(seed);
            std::vector<std::vector<std::uint8_t>> damaged;
            for (std::vector<std::uint8_t> s : streams) {
                const std::size_t scan = last_marker(s, 0xDA);
                const std::size_t data = scan + 2 + (std::size_t(s[scan + 2]) << 8 | s[scan + 3]);
                const std::size_t end = last_marker(s, 0xD9);
                ASSERT_LT(data + 20, end);
                const std::size_t margin = (end - data) / 10;
                const std::size_t at = std::uniform_int_distribution<std::size_t>(data + margin, end - margin)(random);
                if (cut)
                    s.resize(at);
                else
                    s[at] ^= std::uint8_t(std::uniform_int_distribution<int>(1, 255)(random));
                damaged.push_back(s);
            }
            const wxString name = write("damaged_forty.dcm", file_of(damaged));
            dicom_utility::reset_reference();
            res->buf_frames->write(40);
            ASSERT_NE(dicom_utility::read_dicom_data(wxFileName(name), -1, 0, nullptr, nullptr, nullptr, nullptr), 0);
            for (int k = 0; k < 40; ++k) {
                const std::size_t logged = log.records().size();
                const frame f = read_frame(name, k, k);
                if (f.result != 0) {
                    EXPECT_FALSE(cut) << "frame " << k << " decoded from a scan cut short";
                    const std::string single = "still_decoding_" + std::to_string(still_decoding++) + ".dcm";
                    write(wxString::FromUTF8(single), file_of({damaged[std::size_t(k)]}));
                    ASSERT_TRUE(run("dcmdjpls " + single + " " + single + ".ref")) << "frame " << k;
                    res->buf_frames->write(1);
                    EXPECT_EQ(read_all(single + ".ref", 1).frames.at(0).samples, f.samples) << "frame " << k;
                    dicom_utility::reset_reference();
                    res->buf_frames->write(40);
                    continue;
                }
                bool said = false;
                for (std::size_t r = logged; r < log.records().size(); ++r)
                    said = said || log.records()[r].text.find("damaged_forty.dcm: frame " + std::to_string(k + 1)
                                                              + " is refused: its ") != std::string::npos;
                EXPECT_TRUE(said) << "frame " << k;
            }
        }
    std::printf("%zu of 120 frames with a byte changed still decode\n", still_decoding);
}

TEST_F(dicom_corpus, a_directory_file_yields_no_image_in_any_mode)
{
    wxMkdir(path("dir"));
    const std::string ct = make(ct_unsigned);
    ASSERT_TRUE(run("cp " + ct + " dir/CT1 && cd dir && dcmmkdir +I CT1"));
    const wxFileName dicomdir(path("dir/DICOMDIR"));
    ASSERT_TRUE(dicomdir.FileExists());
    std::vector<std::uint16_t> samples(64 * 48);
    std::vector<std::uint8_t> image(64 * 48);
    for (int mode : {-2, -1, 0})
        EXPECT_EQ(dicom_utility::read_dicom_data(dicomdir, mode, 0, mode >= 0 ? samples.data() : nullptr,
                                                 mode >= 0 ? image.data() : nullptr, nullptr, nullptr),
                  0)
            << mode;
}

// Damaged files, each loaded as File > Open loads one: a warning names the file and what is
// wrong with it, not a general failure.
TEST_F(dicom_corpus, damaged_files_are_refused_naming_the_file_and_the_fault)
{
    const std::string ct = make(ct_unsigned);
    ASSERT_TRUE(run("dcmconv +td " + ct + " deflate_corrupt.dcm && dcmcrle " + ct + " rle.dcm"));
    const auto bytes_of = [&](const std::string& name) {
        std::ifstream in(path(wxString::FromUTF8(name)).utf8_string(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto save = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(path(wxString::FromUTF8(name)).utf8_string(), std::ios::binary) << bytes;
    };
    // The deflated data set garbled half-way.
    std::string deflated = bytes_of("deflate_corrupt.dcm");
    for (std::size_t k = deflated.size() / 2; k < deflated.size() / 2 + 64; ++k)
        deflated[k] = char(k * 37);
    save("deflate_corrupt.dcm", deflated);
    // The RLE fragment cut short, and its length made to reach beyond the file.
    const std::string rle = bytes_of("rle.dcm");
    save("fragment_cut.dcm", rle.substr(0, rle.size() - 500));
    std::string beyond = rle;
    const std::string item("\xFE\xFF\x00\xE0", 4);
    const std::size_t offsets = beyond.find(item, beyond.find(std::string("\xE0\x7F\x10\x00", 4)));
    const std::size_t fragment = beyond.find(item, offsets + 4);
    ASSERT_NE(fragment, std::string::npos);
    beyond.replace(fragment + 4, 4, std::string("\xF0\xFF\xFF\x7F", 4));
    save("fragment_beyond.dcm", beyond);

    // 640 x 480 bytes of pixels under a claim of 65535 x 65535.
    const std::string vast = make({"vast", 480, 640, 8, 1, false, 0, 1});
    ASSERT_TRUE(run("dcmodify -nb -m '(0028,0010)=65535' -m '(0028,0011)=65535' " + vast));

    const struct {
        const char* name;
        const char* fault;
    } cases[] = {
        {"deflate_corrupt.dcm", "its deflated data set is damaged"},
        {"fragment_cut.dcm", "a fragment of its pixel data is cut short or reaches beyond the end of the file"},
        {"fragment_beyond.dcm", "a fragment of its pixel data is cut short or reaches beyond the end of the file"},
        {"vast.dcm", "the file's pixel data are damaged or shorter than its header says: it claims frames of "
                     "65535 x 65535 pixels, but its pixel data hold only 307200 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t from = log.records().size();
        EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(path(c.name))));
        std::string said;
        for (std::size_t k = from; k < log.records().size(); ++k)
            said += log.records()[k].text + "\n";
        EXPECT_NE(said.find(std::string(c.name) + ": " + c.fault), std::string::npos) << said;
        EXPECT_EQ(said.find("Failed to read image data"), std::string::npos) << said;
        EXPECT_EQ(said.find("memory"), std::string::npos) << said;
        EXPECT_EQ(said.find("unsupported"), std::string::npos) << said;
    }
}

} // namespace
