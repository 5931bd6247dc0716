// Picture exports of chosen frames: names, picture types, JPEG quality 95 and the single
// registered picture handler.
#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/image.h>
#include <wx/imagjpeg.h>
#include <wx/mstream.h>

#include "files/data_set_io.h"
#include "files/frame_selection.h"
#include "files/gui/picture_export.h"
#include "tests/files/data_set_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tools/synthetic_recording.h"

namespace {

// Exports frames of a small synthetic recording as pictures, then reads files back and compares
// them with pictures built from the frame buffer. Set-up writes the recording, and each test calls
// the export with a selection, a name and a filter number that picks the type. The export leaves
// the handler of that type registered with wxImage, and the tests rely on it for loading. A
// picture that fails to save is looked for in the captured log, as the export's result need not
// show it.
constexpr int frame_count = 16;
constexpr int width = 24;
constexpr int height = 18;

class picture_export : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        synthetic_recording_options options;
        options.frames = frame_count;
        options.width = width;
        options.height = height;
        ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), options));
    }

    // The frame as the grey picture the export makes without a colour map.
    static wxImage grey_picture(int frame)
    {
        const image_handle image = frame_buffer->imagecp(frame);
        wxImage picture(width, height);
        for (int i = 0; i < width * height; ++i)
            picture.GetData()[3 * i] = picture.GetData()[3 * i + 1] = picture.GetData()[3 * i + 2] = image.image()[i];
        return picture;
    }

    static std::string jpeg_bytes(wxImage picture, int quality)
    {
        // wxImage takes over the handler, and the clean-up below deletes it, so a second call
        // starts without one and can add its own.
        wxImage::AddHandler(new wxJPEGHandler);
        picture.SetOption(wxIMAGE_OPTION_QUALITY, quality);
        wxMemoryOutputStream out;
        EXPECT_TRUE(picture.SaveFile(out, wxBITMAP_TYPE_JPEG));
        std::string bytes(out.GetSize(), '\0');
        out.CopyTo(bytes.data(), bytes.size());
        wxImage::CleanUpHandlers();
        return bytes;
    }

    captured_log log;
};

// The lossless flag decides the tolerance: such a picture must match exactly, while a JPEG byte
// may differ by up to 16.
struct format_case {
    int filter;
    const char* extension;
    wxBitmapType type;
    bool lossless;
};

TEST_F(picture_export, writes_numbered_pictures_of_the_chosen_type_holding_the_frames)
{
    const format_case cases[] = {
        {1, "bmp", wxBITMAP_TYPE_BMP, true},
        {2, "png", wxBITMAP_TYPE_PNG, true},
        {3, "jpeg", wxBITMAP_TYPE_JPEG, false},
        {4, "tiff", wxBITMAP_TYPE_TIFF, true},
    };
    for (const format_case& c : cases) {
        // Pictures are numbered by frame, not by order of export: "12,3" gives scan0003 and
        // scan0012.
        ASSERT_TRUE(export_frames_as_pictures(parse_frame_ranges("12,3", frame_count), path("scan"), c.filter));
        // The loop exports four types in turn, so a handler left from an earlier round would raise
        // this count to 2.
        EXPECT_EQ(wxImage::GetHandlers().GetCount(), 1u) << "only the handler of the chosen type stays";
        for (int frame : {3, 12}) {
            const wxString name = path(wxString::Format("scan%04d.%s", frame, c.extension));
            wxImage picture;
            ASSERT_TRUE(picture.LoadFile(name, c.type)) << name;
            ASSERT_EQ(picture.GetWidth(), width);
            ASSERT_EQ(picture.GetHeight(), height);
            const wxImage expected = grey_picture(frame);
            int worst = 0;
            for (int i = 0; i < 3 * width * height; ++i)
                worst = std::max(worst, std::abs(int(picture.GetData()[i]) - int(expected.GetData()[i])));
            EXPECT_LE(worst, c.lossless ? 0 : 16) << name;
        }
    }
    EXPECT_EQ(log.count(wxLOG_Error), 0u);
}

TEST_F(picture_export, jpeg_pictures_are_saved_with_quality_95)
{
    ASSERT_TRUE(export_frames_as_pictures(parse_frame_ranges("5", frame_count), path("one.jpeg"), 3));
    const std::string written = file_bytes(path("one.jpeg"));
    EXPECT_EQ(written, jpeg_bytes(grey_picture(5), 95));
    // Shows that the bytes do depend on the quality; without this, the match above would also hold
    // for an encoder that ignored it.
    EXPECT_NE(written, jpeg_bytes(grey_picture(5), 75));
}

TEST_F(picture_export, a_single_frame_goes_to_the_chosen_name_and_a_typed_extension_stays)
{
    ASSERT_TRUE(export_frames_as_pictures(parse_frame_ranges("2", frame_count), path("single.bmp"), 2));
    wxImage picture;
    EXPECT_TRUE(picture.LoadFile(path("single.bmp"), wxBITMAP_TYPE_PNG)) << "the filter's type, not the name's";

    // With two frames the number goes between the name and its typed extension.
    ASSERT_TRUE(export_frames_as_pictures(parse_frame_ranges("0:1", frame_count), path("pair.bmp"), 2));
    EXPECT_TRUE(picture.LoadFile(path("pair0000.bmp"), wxBITMAP_TYPE_PNG));
    EXPECT_TRUE(picture.LoadFile(path("pair0001.bmp"), wxBITMAP_TYPE_PNG));
    EXPECT_EQ(res->buf_frames->current_value(), frame_count) << "a picture export changes nothing in memory";
}

TEST_F(picture_export, a_picture_that_cannot_be_saved_is_reported_and_the_rest_are_written)
{
    wxMkdir(path("scan0003.png"));  // a folder where the first picture should go
    // The result stays true although frame 3 cannot be saved; the log is what tells.
    ASSERT_TRUE(export_frames_as_pictures(parse_frame_ranges("3,4", frame_count), path("scan"), 2));
    EXPECT_GT(log.count(wxLOG_Error), 0u);
    EXPECT_TRUE(wxFileExists(path("scan0004.png")));
}

TEST_F(picture_export, an_export_that_fails_part_way_leaves_the_earlier_picture_intact)
{
    ASSERT_TRUE(export_frames_as_pictures(parse_frame_ranges("2", frame_count), path("one.bmp"), 1));
    const std::string earlier = file_bytes(path("one.bmp"));
    // The limit below has to stop the second export part-way. A 24-bit BMP of 24 by 18 pixels
    // holds 24 * 18 * 3 = 1296 bytes of colour alone, so its replacement exceeds 1024 bytes as
    // well.
    ASSERT_GT(earlier.size(), 1024u);
    {
        const file_size_limit full_disk(1024);
        export_frames_as_pictures(parse_frame_ranges("9", frame_count), path("one.bmp"), 1);
    }
    EXPECT_GT(log.count(wxLOG_Error), 0u);
    EXPECT_TRUE(file_bytes(path("one.bmp")) == earlier) << "the earlier picture was overwritten";
    wxArrayString leftovers;
    // The pattern starts with a dot, and such names are hidden on Unix, so the search needs
    // wxDIR_HIDDEN to see a leftover temporary.
    EXPECT_EQ(wxDir::GetAllFiles(folder.path(), &leftovers, ".one.bmp*", wxDIR_FILES | wxDIR_HIDDEN), 0u);
}

TEST_F(picture_export, a_picture_buffer_that_cannot_be_had_is_refused_with_a_message)
{
    // A width of 0 leaves a picture without any bytes, for which the renderer has no buffer.
    res->buf_width->write(0);
    EXPECT_FALSE(export_frames_as_pictures(parse_frame_ranges("3", frame_count), path("scan"), 2));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error allocating buffer for saving image file."));
}

} // namespace
