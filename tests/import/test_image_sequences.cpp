// Plain images and image sequences: grey TIFF through libtiff with its resolution, other
// images through the toolkit as grey, numbered sequences and multi-page files, written here
// with libtiff and the toolkit's own image writers.
#include "import/dicom_series_loading.h"
#include "tests/import/plain_image_import_fixture.h"

#include <tiffio.h>
#include <cstring>
#include <fstream>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/imagpng.h>

namespace {

// Builds small images whose every pixel follows from a formula, reads them back through the import
// code, and compares samples, scales and log messages with numbers worked out from that formula. A
// page description with defaults goes to the TIFF writer, so a test sets just the fields it is
// about; PNGs are filled with one colour. Single files are read through the fixture's read
// functions, whose result in these tests is the pixel count, or 0 when nothing was read. Folders
// and numbered sequences go through the series loader, which leaves its frames in the shared frame
// buffer and its scales in the shared resources, so checks must follow the load they concern.
struct tiff_page {
    int width = 3, height = 2, bits = 16, channels = 1;
    float x_resolution = 100, y_resolution = 50;
    int unit = RESUNIT_CENTIMETER;  // 0: no resolution tags at all
    bool tiled = false;
    int base = 0;
};

// Returns void because the fatal ASSERT macros need it; a failed one leaves this helper but does
// not by itself stop the calling test.
void write_tiff(const std::string& path, const std::vector<tiff_page>& pages)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (const tiff_page& p : pages) {
        // TIFF tile sides must be multiples of 16, so a tiled page ignores the width and height
        // asked for and becomes 16 x 16, which one tile fills exactly.
        const int width = p.tiled ? 16 : p.width, height = p.tiled ? 16 : p.height;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.channels);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // Unit 0 leaves the tags out altogether, which differs from RESUNIT_NONE, where the
        // resolutions are written without a physical unit.
        if (p.unit != 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, p.x_resolution);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, p.y_resolution);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, p.unit);
        }
        const std::size_t bytes_per = std::size_t(p.bits / 8 * p.channels);
        std::vector<std::uint8_t> all(std::size_t(width * height) * bytes_per);
        for (std::size_t i = 0; i < std::size_t(width * height); ++i) {
            // The 16-bit branch steps two bytes per pixel, so it suits one channel only. The
            // default page holds 0, 1000, 2000 and so on to 5000.
            if (p.bits == 16) {
                const std::uint16_t v = std::uint16_t(p.base + 1000 * int(i));
                std::memcpy(&all[i * 2], &v, 2);
            } else {
                // Values wrap at 256. With base 0, pixel 1 of a three-channel page is 10, 13, 16.
                for (std::size_t c = 0; c < std::size_t(p.channels); ++c)
                    all[i * bytes_per + c] = std::uint8_t(p.base + 10 * int(i) + 3 * int(c));
            }
        }
        if (p.tiled) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
            TIFFWriteTile(t, all.data(), 0, 0, 0, 0);
        } else {
            // Rows go in ascending order, since libtiff cannot write compressed scanlines at
            // random positions within a strip.
            for (int row = 0; row < height; ++row)
                TIFFWriteScanline(t, &all[std::size_t(row * width) * bytes_per], std::uint32_t(row), 0);
        }
        // Ends this page and starts an empty one, which is why each turn of the loop sets all its
        // tags again.
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
}

void write_png(const wxString& path, int width, int height, unsigned char red, unsigned char green, unsigned char blue)
{
    // The handler is registered once per process, and wxImage takes ownership of it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), red, green, blue);
    ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
}

using image_sequence_test = plain_image_import_test;

// Scales are in cm per pixel: 100 pixels per cm across gives 0.01 and 50 down gives 0.02, so
// swapped axes would show. The spacings hold the same sizes in mm, 0.1 and 0.2.
TEST_F(image_sequence_test, sixteen_bit_grey_tiff_keeps_its_samples_and_resolution)
{
    write_tiff(file("grey16.tif"), {tiff_page{}});
    const frame f = read(path("grey16.tif"));
    ASSERT_EQ(f.result, 6);
    EXPECT_DOUBLE_EQ(res->xscale->pending_value(), 0.01);
    EXPECT_DOUBLE_EQ(res->yscale->pending_value(), 0.02);
    EXPECT_DOUBLE_EQ(res->dicom_win_centre->pending_value(), 10000);
    EXPECT_DOUBLE_EQ(res->dicom_win_width->pending_value(), 20000);
    EXPECT_FALSE(res->pos_rec->pending_value());
    EXPECT_EQ(f.samples, (std::vector<std::uint16_t>{0, 1000, 2000, 3000, 4000, 5000}));
    EXPECT_FALSE(dicom_utility::frames_8bit);
    EXPECT_FALSE(dicom_utility::pose_valid);
    EXPECT_NEAR(dicom_utility::x_spacing[0], 0.1, 1e-9);
    EXPECT_NEAR(dicom_utility::y_spacing[0], 0.2, 1e-9);
}

TEST_F(image_sequence_test, resolution_units_give_the_pixel_size)
{
    struct unit_case {
        int unit;
        float resolution;
        double x_cm;
    };
    // 254 per inch is 100 per cm, hence 0.01 cm, and 40 per cm gives 1/40 = 0.025. Without a unit
    // the 40 is not converted, and 0.01 is expected. A zero resolution and absent tags both give
    // 0.1.
    for (const unit_case c : {unit_case{RESUNIT_INCH, 254, 0.01}, unit_case{RESUNIT_CENTIMETER, 40, 0.025},
                              unit_case{RESUNIT_NONE, 40, 0.01}, unit_case{RESUNIT_CENTIMETER, 0, 0.1},
                              unit_case{0, 0, 0.1}}) {
        tiff_page page;
        page.bits = 8;
        page.unit = c.unit;
        page.x_resolution = c.resolution;
        write_tiff(file("r.tif"), {page});
        ASSERT_EQ(read(path("r.tif")).result, 6) << c.unit;
        EXPECT_NEAR(res->xscale->pending_value(), c.x_cm, 1e-9) << c.unit << " " << c.resolution;
    }
}

// Bases 0, 100 and 200 make pixel 1 read 10, 110 and 210, so a page read twice or out of order
// fails. The brightest pixel, 200 + 50, still fits in 8 bits. Pages count from 0, so index 3 is
// past the end.
TEST_F(image_sequence_test, a_three_page_tiff_gives_three_frames_from_its_pages)
{
    std::vector<tiff_page> pages(3);
    for (int k = 0; k < 3; ++k)
        pages[std::size_t(k)].bits = 8, pages[std::size_t(k)].base = 100 * k;
    write_tiff(file("pages.tif"), pages);
    ASSERT_EQ(read(path("pages.tif")).result, 6);
    EXPECT_EQ(res->buf_frames->pending_value(), 3);
    for (int k = 0; k < 3; ++k) {
        const frame f = read_frame(path("pages.tif"), k, k);
        ASSERT_EQ(f.result, 6) << k;
        EXPECT_EQ(f.image[1], 100 * k + 10) << k;
        EXPECT_TRUE(dicom_utility::frames_8bit);
    }
    EXPECT_EQ(read_frame(path("pages.tif"), 3, 3).result, 0) << "no fourth page";
}

TEST_F(image_sequence_test, colour_and_tiled_tiffs_go_through_the_toolkit_as_grey)
{
    tiff_page colour;
    colour.bits = 8, colour.channels = 3;
    write_tiff(file("colour.tif"), {colour});
    const frame c = read(path("colour.tif"));
    ASSERT_EQ(c.result, 6);
    EXPECT_DOUBLE_EQ(res->xscale->pending_value(), 0.01);
    // Grey is the plain mean of the channels, 39 / 3 = 13; the usual luminance weights would give
    // about 12.4.
    EXPECT_EQ(c.image[1], (10 + 13 + 16) / 3);
    EXPECT_TRUE(dicom_utility::frames_8bit);

    tiff_page tiled;
    tiled.bits = 8, tiled.tiled = true;
    write_tiff(file("tiled.tif"), {tiled});
    const frame t = read(path("tiled.tif"));
    ASSERT_EQ(t.result, 256);
    EXPECT_EQ(t.image[1], 10);
    EXPECT_DOUBLE_EQ(res->xscale->pending_value(), 0.01) << "the toolkit's pixel size";
}

// Opening the second image must still load the sequence from the first: the third frame holds 90 =
// 3 x 30, which it would not if loading began at scan02. The fourth differs only in being 5 pixels
// wide instead of 4, and it is counted in the warning, not loaded.
TEST_F(image_sequence_test, a_numbered_png_sequence_skips_its_larger_fourth_image)
{
    for (int k = 1; k <= 3; ++k)
        write_png(path(wxString::Format("scan%02d.png", k)), 4, 3, 30 * k, 30 * k, 30 * k);
    write_png(path("scan04.png"), 5, 3, 200, 200, 200);
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("scan02.png"))));
    ASSERT_EQ(frame_buffer->images.size(), 3u);
    EXPECT_EQ(res->buf_frames->pending_value(), 3);
    EXPECT_EQ(frame_buffer->images[2].image()[0], 90);
    EXPECT_TRUE(frame_buffer->positions.empty());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Ignored a further 1 frames"));
}

TEST_F(image_sequence_test, the_search_drops_a_single_png_and_keeps_two)
{
    wxMkdir(path("one"));
    write_png(path("one/a.png"), 4, 3, 1, 2, 3);
    EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(path("one"))));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "There are no data files in this directory."));

    wxMkdir(path("two"));
    write_png(path("two/a.png"), 4, 3, 10, 10, 10);
    write_png(path("two/b.png"), 4, 3, 20, 20, 20);
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("two"))));
    ASSERT_EQ(dicom_utility::series_list.size(), 1u);
    EXPECT_EQ(dicom_utility::series_list[0].frames, 2);
    EXPECT_FALSE(dicom_utility::series_list[0].is_dicom);
    ASSERT_EQ(frame_buffer->images.size(), 2u);
    // The value 20 comes from b.png, so the frames follow the order of the file names.
    EXPECT_EQ(frame_buffer->images[1].image()[0], 20);
}

TEST_F(image_sequence_test, files_that_are_no_images_are_passed_on_silently)
{
    {
        std::ofstream(file("notes.txt")) << "no picture here";
        std::ofstream(file("bad.tif")) << "II*\0garbage";
    }
    EXPECT_EQ(read(path("notes.txt")).result, 0);
    EXPECT_EQ(read(path("bad.tif")).result, 0);
    // A result of 0 is not enough: a reader that turned the file down but logged a warning or an
    // error would fail here.
    EXPECT_EQ(log.count(wxLOG_Warning), 0u);
    EXPECT_EQ(log.count(wxLOG_Error), 0u);
}

} // namespace
