// Reslices saved as raw PPM and as pictures, in the colour map's colours.
#include "tests/reslice/reslice_fixture.h"
#include "tests/reslice/value_frames.h"
#include "tests/support/captured_log.h"
#include "tests/support/file_size_limit.h"
#include "views/globcmap.h"

#include <wx/dir.h>
#include <wx/ffile.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the whole file in binary, so the result can be compared byte for byte. A file that cannot
// be opened gives an empty string, the same as an empty file, and an empty string skips the read.
std::string file_text(const wxString& path)
{
    wxFFile file(path, "rb");
    std::string bytes(file.IsOpened() ? std::size_t(file.Length()) : 0, '\0');
    if (!bytes.empty())
        file.Read(bytes.data(), bytes.size());
    return bytes;
}

// Mode "wb" drops what the file held before. The file closes when the function returns, so the
// bytes can be read back straight afterwards.
void write_text(const wxString& path, const std::string& text)
{
    wxFFile file(path, "wb");
    file.Write(text.data(), text.size());
}

class reslice_export : public reslice_test {
protected:
    // A plane through frames of value 90: the frames' square and empty pixels around it.
    reslice_internals& built(int width, int height)
    {
        load_value_frames({{0.0, 90}}, 40, 0.05);
        reslice_internals& e = make_engine(0, width, height);
        // The plane constant is minus the normal dotted with the centre: (0, 0, 1) with (1, 1, 0)
        // gives 0. The up point lies one unit along y from the centre.
        e.set_plane({0, 0, 1}, 0, {1, 1, 0}, {1, 2, 0}, true);
        return e;
    }

    // The colour map's colours of the image, packed RGB.
    static std::vector<std::uint8_t> expected_colours(const reslice_internals& e)
    {
        // The bytes follow the order of the image buffer, so comparing with them also checks that
        // an export neither flips nor reorders the rows.
        const int pixels = e.description().width * e.description().height;
        std::vector<std::uint8_t> rgb;
        for (int i = 0; i < pixels; ++i)
            for (std::uint8_t c : {global_cmap->red_byte(e.image()[i]), global_cmap->green_byte(e.image()[i]),
                                   global_cmap->blue_byte(e.image()[i])})
                rgb.push_back(c);
        return rgb;
    }

};

TEST_F(reslice_export, a_ppm_holds_the_header_lines_and_the_colour_bytes)
{
    reslice_internals& e = built(512, 400);
    ASSERT_NE(e.image(), nullptr);
    const wxString path = folder + "/reslice.ppm";
    ASSERT_TRUE(e.reslice_ppm_file_name_chosen(path));
    wxFFile file(path, "rb");
    ASSERT_TRUE(file.IsOpened());
    const std::string header = "P6\n512 400\n255\n";
    // 512 * 400 pixels of 3 bytes make 614400, after a header of 15 bytes. The exact length rules
    // out padding or trailing bytes, and keeps the comparison below inside the buffer.
    ASSERT_EQ(file.Length(), wxFileOffset(header.size() + 614400));
    std::vector<char> bytes(file.Length());
    ASSERT_EQ(file.Read(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(std::string(bytes.data(), header.size()), header);
    const std::vector<std::uint8_t> colours = expected_colours(e);
    EXPECT_EQ(std::memcmp(bytes.data() + header.size(), colours.data(), colours.size()), 0);
}

TEST_F(reslice_export, a_picture_goes_to_the_writer_in_the_colour_maps_colours)
{
    reslice_internals& e = built(64, 48);
    std::vector<std::uint8_t> seen;
    // Starts as a type other than the one asked for, so the check below fails if the writer is not
    // called.
    picture_type seen_type = picture_type::bmp;
    installed_reslice_services().save_picture = [&](std::uint8_t* rgb, int width, int height, const wxString&,
                                                    picture_type type) {
        // Copied during the call, because the test does not own the buffer behind the pointer.
        // Here that is 64 * 48 * 3 = 9216 bytes.
        seen.assign(rgb, rgb + std::size_t(width) * height * 3);
        seen_type = type;
        return true;
    };
    ASSERT_TRUE(e.reslice_file_name_chosen(folder + "/reslice.jpeg", picture_type::jpeg));
    EXPECT_EQ(seen_type, picture_type::jpeg);
    EXPECT_EQ(seen, expected_colours(e));
}

TEST_F(reslice_export, an_export_that_fails_part_way_leaves_the_earlier_export_intact)
{
    reslice_internals& e = built(128, 96);
    const wxString ppm = folder + "/reslice.ppm";
    const wxString png = folder + "/reslice.png";
    ASSERT_TRUE(e.reslice_ppm_file_name_chosen(ppm));
    write_text(png, "earlier picture");
    // 128 * 96 * 3 colour bytes and a 14-byte header make 36878 bytes, well above the limit of
    // 4096 set below, so the second export gets past its header and fails among the pixels.
    const std::string earlier_ppm = file_text(ppm);

    captured_log log;
    {
        // The inner block ends the limit before the picture writer below writes its own file.
        const file_size_limit full_disk(4096);
        EXPECT_FALSE(e.reslice_ppm_file_name_chosen(ppm));
    }
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error writing ppm file data."));
    // A picture writer that fails after writing part of the picture.
    installed_reslice_services().save_picture = [](std::uint8_t*, int, int, const wxString& path, picture_type) {
        // Writes to the path it was handed. If that were the final path, the earlier picture would
        // be overwritten and the comparison below would fail.
        write_text(path, "half a pic");
        return false;
    };
    EXPECT_FALSE(e.reslice_file_name_chosen(png, picture_type::png));

    const std::string ppm_after = file_text(ppm);
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the binary
    // contents.
    EXPECT_TRUE(ppm_after == earlier_ppm) << "the earlier PPM of " << earlier_ppm.size() << " bytes now holds "
                                          << ppm_after.size();
    EXPECT_EQ(file_text(png), "earlier picture");
    wxArrayString entries;
    // Names that begin with a dot count as hidden on Unix, so without wxDIR_HIDDEN the search
    // would miss them and pass for the wrong reason.
    EXPECT_EQ(wxDir::GetAllFiles(folder, &entries, ".reslice*", wxDIR_FILES | wxDIR_HIDDEN), 0u)
        << "a failed export left a temporary file behind";
}

TEST_F(reslice_export, nothing_is_written_without_an_image_or_a_file)
{
    struct row {
        const char* name;
        bool image;
        const char* file;
        const char* message;
    };
    const row rows[] = {
        {"no image: ppm refused", false, "/none.ppm", "has no image to save"},
        {"no image: picture refused", false, "/none.png", "has no image to save"},
        {"a folder that does not exist", true, "/missing/reslice.ppm", "Error opening ppm file for writing."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reslice_info& d = plane(0);
        // Set before the engine is made. A row without an image also skips set_plane, and the
        // assertion on image() confirms that the row starts from the state it names.
        d.placed = r.image;
        reslice_internals& e = make_engine(0, 32, 32);
        if (r.image)
            e.set_plane({0, 0, 1}, 0, {1, 1, 0}, {1, 2, 0}, true);
        ASSERT_EQ(e.image() != nullptr, r.image);
        bool writer_called = false;
        installed_reslice_services().save_picture = [&](std::uint8_t*, int, int, const wxString&, picture_type) {
            writer_called = true;
            return true;
        };
        captured_log log;
        const wxString path = folder + r.file;
        const bool saved = wxString(r.file).EndsWith(".png") ? e.reslice_file_name_chosen(path, picture_type::png)
                                                             : e.reslice_ppm_file_name_chosen(path);
        EXPECT_FALSE(saved);
        EXPECT_FALSE(writer_called);
        EXPECT_FALSE(wxFileExists(path));
        EXPECT_TRUE(log.contains(wxLOG_Error, r.message));
        // The engine goes before the next row changes plane(0) and makes its own.
        engine.reset();
    }
}

} // namespace
