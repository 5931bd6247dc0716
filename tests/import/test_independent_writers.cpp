// The readers against files made by writers that share no code with them: Analyze volumes by
// nibabel, TIFF pages joined by tiffcp and given a resolution by tiffset, 16-bit grey TIFF and
// numbered PNG sequences by ImageMagick. tools/install-deps installs all of these; a missing
// tool fails the test with its name.
#include "import/dicom_series_loading.h"
#include "tests/import/plain_image_import_fixture.h"

#include <cstdlib>
#include <fstream>

namespace {

constexpr const char* imagemagick = "convert-im6.q16";

class independent_writer_test : public plain_image_import_test {
protected:
    // Runs `command` in the test's folder after checking that `tool` is installed.
    void run(const std::string& tool, const std::string& command)
    {
        const std::string probe = "command -v " + tool + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(probe.c_str()), 0) << tool << " is missing: run tools/install-deps";
        const std::string in_folder = "cd '" + file("") + "' && " + command;
        ASSERT_EQ(std::system(in_folder.c_str()), 0) << command;
    }

    // Little-endian 16-bit grey samples for ImageMagick's raw "gray:" input.
    void write_grey16(const char* name, const std::vector<std::uint16_t>& samples)
    {
        std::ofstream out(file(name), std::ios::binary);
        for (std::uint16_t v : samples) {
            const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
            out.write(bytes, 2);
        }
    }
};

TEST_F(independent_writer_test, an_analyze_volume_written_by_nibabel)
{
    // Signed samples -500 + 10 i, x fastest; no four equal corners, so nothing counts as padding.
    run("/usr/bin/python3",
        "/usr/bin/python3 -c \"import nibabel as nib, numpy as np\n"
        "a = (np.arange(24, dtype=np.int16) * 10 - 500).reshape((4, 3, 2), order='F')\n"
        "img = nib.AnalyzeImage(a, np.diag([0.6, 0.8, 2.5, 1]))\n"
        "h = img.header\n"
        "h['extents'] = 16384; h['regular'] = b'r'; h['glmax'] = 1500; h['glmin'] = -100\n"
        "nib.save(img, 'ct.hdr')\"");
    const frame f0 = read(path("ct.hdr"));
    ASSERT_EQ(f0.result, 12);
    EXPECT_EQ(res->buf_frames->pending_value(), 2);
    EXPECT_EQ(res->buf_width->pending_value(), 4);
    EXPECT_EQ(res->buf_height->pending_value(), 3);
    EXPECT_NEAR(res->xscale->pending_value(), 0.06, 1e-7);
    EXPECT_NEAR(res->yscale->pending_value(), 0.08, 1e-7);
    EXPECT_DOUBLE_EQ(res->dicom_hum->pending_value(), 1);
    EXPECT_DOUBLE_EQ(res->dicom_hub->pending_value(), -32768);
    EXPECT_DOUBLE_EQ(res->dicom_win_centre->pending_value(), 700);
    EXPECT_DOUBLE_EQ(res->dicom_win_width->pending_value(), 1600);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(f0.samples[std::size_t(i)], 32768 - 500 + 10 * i) << i;
    const frame f1 = read_frame(path("ct.hdr"), 1, 1);
    ASSERT_EQ(f1.result, 12);
    EXPECT_EQ(f1.samples[11], 32768 - 500 + 10 * 23);
    EXPECT_NEAR(f1.pose[2], 0.25, 1e-6);
    EXPECT_NEAR(dicom_utility::slice_thickness, 0.25, 1e-7);
}

TEST_F(independent_writer_test, sixteen_bit_grey_tiff_written_by_imagemagick_at_100_pixels_per_cm)
{
    write_grey16("grey.raw", {0, 1000, 2000, 3000, 40000, 65535});
    run(imagemagick, std::string(imagemagick) + " -size 3x2 -depth 16 -endian LSB gray:grey.raw"
                         " -units PixelsPerCentimeter -density 100 grey16.tif");
    const frame f = read(path("grey16.tif"));
    ASSERT_EQ(f.result, 6);
    EXPECT_EQ(f.samples, (std::vector<std::uint16_t>{0, 1000, 2000, 3000, 40000, 65535}));
    EXPECT_DOUBLE_EQ(res->xscale->pending_value(), 0.01);
    EXPECT_DOUBLE_EQ(res->yscale->pending_value(), 0.01);
    EXPECT_FALSE(dicom_utility::frames_8bit);
}

TEST_F(independent_writer_test, pages_joined_by_tiffcp_with_a_resolution_set_by_tiffset)
{
    for (int k = 1; k <= 3; ++k) {
        const std::string page = "p" + std::to_string(k) + ".tif";
        run(imagemagick, std::string(imagemagick) + " -size 4x3 xc:'gray(" + std::to_string(40 * k) +
                             ")' -depth 8 -type Grayscale " + page);
    }
    run("tiffcp", "tiffcp p1.tif p2.tif p3.tif pages.tif");
    run("tiffset", "tiffset -s 296 3 pages.tif && tiffset -s 282 40 pages.tif && tiffset -s 283 20 pages.tif");
    ASSERT_EQ(read(path("pages.tif")).result, 12);
    EXPECT_EQ(res->buf_frames->pending_value(), 3);
    EXPECT_DOUBLE_EQ(res->xscale->pending_value(), 0.025);
    EXPECT_DOUBLE_EQ(res->yscale->pending_value(), 0.05);
    for (int k = 0; k < 3; ++k) {
        const frame f = read_frame(path("pages.tif"), k, k);
        ASSERT_EQ(f.result, 12) << k;
        EXPECT_EQ(f.image[5], 40 * (k + 1)) << k;
        EXPECT_TRUE(dicom_utility::frames_8bit);
    }
}

TEST_F(independent_writer_test, a_numbered_png_sequence_written_by_imagemagick)
{
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "slice" + std::to_string(k) + ".png";
        run(imagemagick, std::string(imagemagick) + " -size 5x4 xc:'gray(" + std::to_string(50 * k) +
                             ")' -depth 8 -type Grayscale " + name);
    }
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("slice2.png"))));
    ASSERT_EQ(frame_buffer->images.size(), 3u);
    EXPECT_EQ(res->buf_width->pending_value(), 5);
    EXPECT_EQ(res->buf_height->pending_value(), 4);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(frame_buffer->images[k].image()[7], 50 * (k + 1)) << k;
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{0, 1, 2}));
}

} // namespace
