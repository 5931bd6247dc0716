// The status report on the toolkit's screen under Xvfb: the box answered through the
// modal-dialog hook, the picture window beside it (saved as a PNG in the build folder) that
// closes with the box, and the progress dialog.
#include "positions/gui/toolkit_report_ui.h"

#include "tests/support/gui_test_support.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/splash.h>

namespace {

// A window closed with Destroy() stays in wxTopLevelWindows until the event loop deletes it, so a
// splash already on its way out is passed over and counts as closed.
wxSplashScreen* picture_window()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* splash = dynamic_cast<wxSplashScreen*>(window); splash && !splash->IsBeingDeleted())
            return splash;
    return nullptr;
}

// Answers the report's box, noting its text and what was beside it.
class report_box_answer : public wxModalDialogHook {
public:
    // wxWidgets asks the registered hooks in ShowModal, so this object must exist before the
    // report is shown; it stops answering boxes when it goes out of scope.
    report_box_answer() { Register(); }
    ~report_box_answer() override { Unregister(); }

    wxString title, message;
    bool picture_shown = false;
    wxSize picture_size;

protected:
    int Enter(wxDialog* dialog) override
    {
        title = dialog->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            message = box->GetMessage();
        // The picture has to be open before the box is asked for, or the splash would not be found
        // here.
        if (wxSplashScreen* splash = picture_window()) {
            picture_shown = true;
            const wxBitmap& bitmap = splash->GetSplashWindow()->GetBitmap();
            picture_size = bitmap.GetSize();
            bitmap.SaveFile("sensor_report_picture.png", wxBITMAP_TYPE_PNG);
        }
        // A result other than wxID_NONE makes ShowModal return it at once without showing the box,
        // so the test does not hang waiting for a click.
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

tracker_picture striped_picture()
{
    tracker_picture picture = tracker_picture::filled(96, 40, 224);
    // Every fourth row is a ramp of red, x * 2, which reaches 190 at x = 95 and so fits a byte;
    // the rows between stay at 224.
    for (int y = 0; y < 40; y += 4)
        for (int x = 0; x < 96; ++x)
            picture.set(x, y, static_cast<std::uint8_t>(x * 2), 0, 0);
    return picture;
}

class report_screen : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "main");
        frame->Show();
        qv_test::wait_until_shown(frame);
    }
    void TearDown() override
    {
        // The frame's deletion is deferred to the event loop; the flush carries it out before the
        // next test looks through the top-level windows.
        frame->Destroy();
        qv_test::flush_events();
    }

    wxFrame* frame = nullptr;
};

TEST_F(report_screen, the_box_shows_the_text_with_the_picture_beside_it_until_closed)
{
    toolkit_report_ui ui(frame);
    report_box_answer answer;
    ui.show_report("Polaris detected.\n\n", striped_picture());
    EXPECT_EQ(answer.title, "Position sensor status");
    EXPECT_EQ(answer.message, "Polaris detected.\n\n");
    EXPECT_TRUE(answer.picture_shown);
    EXPECT_EQ(answer.picture_size, wxSize(96, 40));
    EXPECT_TRUE(wxFileExists("sensor_report_picture.png"));
    qv_test::flush_events();
    EXPECT_EQ(picture_window(), nullptr);  // closed with the box
}

TEST_F(report_screen, an_empty_picture_opens_no_window)
{
    toolkit_report_ui ui(frame);
    report_box_answer answer;
    ui.show_report("No position sensor available.", tracker_picture{});
    EXPECT_EQ(answer.message, "No position sensor available.");
    EXPECT_FALSE(answer.picture_shown);
}

TEST_F(report_screen, the_progress_dialog_counts_rows_until_closed)
{
    toolkit_report_ui ui(frame);
    ui.progress_start("Optitrack camera frames", "Currently retrieving images from Optitrack cameras", 4);
    // Steps count from 0 and the texts from 1, so the last update is 3 in a range of 4, short of
    // the maximum.
    for (int e = 0; e < 4; ++e)
        EXPECT_TRUE(ui.progress_update(e, wxString::Format("Currently retrieving image %i from Optitrack Camera", e + 1)));
    ui.progress_end();
}

TEST(report_picture, becomes_an_image_of_its_pixels)
{
    const tracker_picture picture = striped_picture();
    const wxImage image = picture_image(picture);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 96);
    // Row 0 is striped, so red at x = 10 is 20; row 1 is not, so green keeps the fill of 224.
    EXPECT_EQ(image.GetRed(10, 0), 20);
    EXPECT_EQ(image.GetGreen(10, 1), 224);
    EXPECT_FALSE(picture_image(tracker_picture{}).IsOk());
}

}  // namespace
