// File > Open directory as a new user does it, under a display: the series choice and the sort
// question answered through the toolkit's modal-dialog hook; the frames
// loaded, their display images those of the window, and one saved as a PNG for a look.
#include "files/data_set_io.h"
#include "import/dicom_display.h"
#include "import/dicom_import_services.h"
#include "import/gui/toolkit_import_ui.h"
#include "tests/files/file_menu_dialogs.h"
#include "tests/import/dicom_import_fixture.h"

#include <wx/choicdlg.h>
#include <wx/frame.h>
#include <wx/image.h>

namespace {

class expect_series_choice : public wxExpectModalBase<wxSingleChoiceDialog, expect_series_choice> {
public:
    explicit expect_series_choice(int choice) : choice_(choice) {}

protected:
    int OnInvoked(wxSingleChoiceDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Load data series");
        dialog->SetSelection(choice_);
        return wxID_OK;
    }

private:
    int choice_;
};

class open_directory_gui : public dicom_import_test {
protected:
    void SetUp() override
    {
        dicom_import_test::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Open directory test");
        frame->Show();
        dialogs = std::make_unique<toolkit_import_ui>(frame);
        install_import_ui(dialogs.get());
        install_dicom_import(&services);
        res->ascii_filename->write(wxFileName(path("quorvane_data_1.qv")));
    }
    void TearDown() override
    {
        install_dicom_import(nullptr);
        install_import_ui(nullptr);
        frame->Destroy();
        wxTheApp->ProcessIdle();
        dicom_import_test::TearDown();
    }

    // A CT slice of 32 x 24: a bright disc on air, at height z.
    static dicom_builder ct_slice(const char* uid, double z, int step)
    {
        dicom_builder b;
        b.text(0x0008, 0x0060, "CS", "CT").text(0x0020, 0x000E, "UI", uid);
        b.text(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(z)).text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
        b.text(0x0028, 0x0030, "DS", "0.7\\0.7").text(0x0028, 0x1050, "DS", "40").text(0x0028, 0x1051, "DS", "400");
        b.text(0x0028, 0x1052, "DS", "-1024").text(0x0028, 0x1053, "DS", "1").image(24, 32, 16);
        std::vector<std::uint16_t> samples(24 * 32);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const int dx = x - 16, dy = y - 12;
                samples[std::size_t(y) * 32 + x] = std::uint16_t(dx * dx + dy * dy < 64 ? 900 + 20 * step + x : 24);
            }
        return std::move(b.pixels16(samples));
    }

    wxFrame* frame = nullptr;
    std::unique_ptr<toolkit_import_ui> dialogs;
    dicom_import_services services;
};

TEST_F(open_directory_gui, a_ct_series_is_chosen_loaded_sorted_and_shown_through_the_window)
{
    wxMkdir(path("study"));
    // Four slices named against their heights, and a second, smaller series beside them.
    const double heights[] = {20, 30, 10, 0};
    for (int i = 0; i < 4; ++i)
        ct_slice("1.2.840.1", heights[i], i).save(path(wxString::Format("study/ct%d.dcm", i)).utf8_string());
    dicom_builder other;
    other.text(0x0020, 0x000E, "UI", "1.2.840.2").image(2, 2, 16).pixels16({1, 2, 3, 4});
    other.save(path("study/zz_scout.dcm").utf8_string());

    // The native folder dialog of GTK reports a folder only when the user presses its button,
    // which the hook cannot do: the folder goes to the command the dialog's OK runs.
    wxTEST_DIALOG(EXPECT_TRUE(open_dicom(path("study"))), expect_series_choice(0),
                  expect_message("Sort DICOM frames", wxID_YES));

    ASSERT_EQ(res->buf_frames->current_value(), 4);
    ASSERT_EQ(frame_buffer->images.size(), 4u);
    // Sorted from the lowest slice up: files 3, 2, 0, 1.
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{3, 2, 0, 1}));
    const int steps[] = {3, 2, 0, 1};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(frame_buffer->images[std::size_t(k)].data16()[12 * 32 + 16], 900 + 20 * steps[k] + 16) << k;
    EXPECT_EQ(res->dicom_win_centre->current_value(), 40);
    EXPECT_DOUBLE_EQ(res->xscale->current_value(), 0.07);

    // Each frame's display image is the conversion of its samples through the window.
    const std::uint8_t* shown = frame_buffer->images[0].image();
    ASSERT_NE(shown, nullptr);
    std::unique_ptr<std::uint8_t[]> expected;
    std::int32_t size = 0, stamp = -1;
    dicom_utility::dicom_to_display(frame_buffer->images[0].data16(), expected, size, stamp);
    ASSERT_EQ(size, 24 * 32);
    EXPECT_TRUE(std::equal(shown, shown + size, expected.get()));
    EXPECT_EQ(shown[0], 1);  // padded air

    wxImage picture(32, 24);
    for (int i = 0; i < 24 * 32; ++i)
        picture.SetRGB(i % 32, i / 32, shown[i], shown[i], shown[i]);
    wxImage::AddHandler(new wxPNGHandler);
    EXPECT_TRUE(picture.SaveFile("open_directory_first_frame.png", wxBITMAP_TYPE_PNG));
}

} // namespace
