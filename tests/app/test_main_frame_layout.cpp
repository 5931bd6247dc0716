// The main frame's window tree at both sides of the 1280-pixel boundary, the layout commands of
// the GUI menu, the sash limits, and a screenshot of the whole window.
#include "frame_fixture.h"

#include "app/control_ids.h"
#include "gui_test_support.h"

#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/testing.h>

namespace {

class window_tree_test : public ::testing::TestWithParam<int>, public qv_test::frame_fixture {};

TEST_P(window_tree_test, arrangement_follows_the_screen_width)
{
    const int width = GetParam();
    build_frame(width, 900);
    show_frame();
    const bool wide = width >= 1280;

    EXPECT_EQ(frame->GetTitle(), "Quorvane 6.03");
    ASSERT_TRUE(frame->main_splitter->IsSplit());
    EXPECT_EQ(frame->main_splitter->GetSplitMode(), wxSPLIT_VERTICAL);
    EXPECT_EQ(frame->main_splitter->GetWindow1(), frame->pages_splitter);
    EXPECT_EQ(frame->main_splitter->GetWindow2(), frame->data_splitter);
    EXPECT_EQ(frame->main_splitter->GetId(), ID_MAIN_SPLITTER);
    EXPECT_EQ(frame->data_splitter->GetId(), ID_DATA_SPLITTER);
    EXPECT_EQ(frame->pages_splitter->GetId(), ID_PAGES_SPLITTER);
    EXPECT_EQ(frame->task_notebook->GetParent(), frame->pages_splitter);
    if (wide) {
        EXPECT_EQ(frame->view_notebook->GetParent(), frame->data_splitter);
        EXPECT_EQ(frame->data_splitter->GetWindow1(), frame->data_panel);
        EXPECT_EQ(frame->data_splitter->GetWindow2(), frame->view_notebook);
        EXPECT_FALSE(frame->pages_splitter->IsSplit());
        EXPECT_EQ(frame->pages_splitter->GetWindow1(), frame->task_notebook);
    } else {
        EXPECT_EQ(frame->view_notebook->GetParent(), frame->pages_splitter);
        EXPECT_FALSE(frame->data_splitter->IsSplit());
        ASSERT_TRUE(frame->pages_splitter->IsSplit());
        EXPECT_EQ(frame->pages_splitter->GetSplitMode(), wxSPLIT_HORIZONTAL);
        EXPECT_EQ(frame->pages_splitter->GetWindow1(), frame->task_notebook);
        EXPECT_EQ(frame->pages_splitter->GetWindow2(), frame->view_notebook);
    }

    // The views: review and outline side by side over the lower splitter, which shows the blank window.
    EXPECT_EQ(frame->views_splitter->GetParent(), frame->data_panel);
    EXPECT_EQ(frame->views_splitter->GetSplitMode(), wxSPLIT_HORIZONTAL);
    EXPECT_EQ(frame->views_splitter->GetWindow1(), frame->upper_splitter);
    EXPECT_EQ(frame->views_splitter->GetWindow2(), frame->lower_splitter);
    EXPECT_EQ(frame->upper_splitter->GetSplitMode(), wxSPLIT_VERTICAL);
    EXPECT_EQ(frame->upper_splitter->GetWindow1(), frame->review_window);
    EXPECT_EQ(frame->upper_splitter->GetWindow2(), frame->outline_window);
    EXPECT_FALSE(frame->lower_splitter->IsSplit());
    EXPECT_EQ(frame->lower_splitter->GetWindow1(), frame->blank_window);
    EXPECT_FALSE(frame->centre_window->IsShown());
    EXPECT_FALSE(frame->corner_window->IsShown());
    EXPECT_EQ(frame->review_window->GetName(), "review_canvas");
    EXPECT_EQ(frame->outline_window->GetName(), "outline_canvas");
    EXPECT_EQ(frame->frame_slider->GetId(), ID_FRAME_SLIDER);
    EXPECT_EQ(frame->frame_slider->GetParent(), frame->data_panel);

    const wxString task_titles[] = {"Templates", "Record",   "Probe calib", "Isocentre",       "Pointer",
                                    "Cal with pointer", "Pressure", "Draw", "Landmarks", "Strain",
                                    "Thickness", "Fit shape model", "Scripts"};
    // Without the spine task the Spine page is out of the task notebook.
    ASSERT_EQ(frame->task_notebook->GetPageCount(), 13u);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(frame->task_notebook->GetPageText(i), task_titles[i]);
    // Without the spine task the view notebook keeps its Spine page out of sight.
    ASSERT_EQ(frame->view_notebook->GetPageCount(), 8u);
    EXPECT_EQ(frame->view_notebook->GetPageText(7), "RF Oscilloscope");

    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 3);
    EXPECT_EQ(frame->GetStatusBar()->GetName(), "status_line");
}

INSTANTIATE_TEST_SUITE_P(widths, window_tree_test, ::testing::Values(1279, 1280));

// On a whole 1280 x 1024 screen (or one pixel narrower, with the view pages under the task pages)
// the side panes keep the width the construction gives them and the views share the rest: the
// review and 3-D views each hold a picture of at least 400 x 300.
TEST_P(window_tree_test, side_panes_keep_their_width_and_the_views_get_the_rest)
{
    const int width = GetParam();
    build_frame(width, 1024);
    show_frame();
    // The side panes are as wide as each other, 125 dialog units at most.
    const int pane = frame->pages_splitter->GetSize().x;
    EXPECT_LE(pane, frame->ConvertDialogToPixels(wxSize(125, 0)).x);
    EXPECT_GE(pane, 200);
    wxSplitterWindow* view_pane_splitter = width >= 1280 ? frame->data_splitter : frame->pages_splitter;
    const wxSize view_pages = frame->view_notebook->GetSize();
    EXPECT_NEAR(width >= 1280 ? view_pages.x : view_pages.y, pane, view_pane_splitter->GetSashSize());
    for (wxWindow* view : {frame->review_window, frame->outline_window}) {
        EXPECT_GE(view->GetClientSize().x, 400) << view->GetName();
        EXPECT_GE(view->GetClientSize().y, 300) << view->GetName();
    }
}

class layout_test : public ::testing::Test, public qv_test::frame_fixture {
protected:
    void SetUp() override
    {
        build_frame(1280, 900);
        show_frame();
    }
    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
        qv_test::flush_events();
    }
    int sash_after(int id, wxSplitterWindow* splitter, int requested)
    {
        wxSplitterEvent event(wxEVT_SPLITTER_SASH_POS_CHANGING, splitter);
        event.SetId(id);
        event.SetSashPosition(requested);
        frame->GetEventHandler()->ProcessEvent(event);
        return event.GetSashPosition();
    }
};

TEST_F(layout_test, windows_for_2d_and_3d_move_only_split_splitters)
{
    command(ID_GUI_WINDOWS_2D);
    const int upper_total = frame->review_window->GetSize().x + frame->outline_window->GetSize().x;
    EXPECT_NEAR(frame->upper_splitter->GetSashPosition(), upper_total - 40, 2);
    EXPECT_FALSE(frame->lower_splitter->IsSplit());
    command(ID_GUI_WINDOWS_3D);
    const int total = frame->review_window->GetSize().x + frame->outline_window->GetSize().x;
    EXPECT_NEAR(frame->upper_splitter->GetSashPosition(), total / 2, 2);
}

TEST_F(layout_test, controls_left_right_both_restore_the_wide_arrangement)
{
    command(ID_GUI_CONTROLS_LEFT);
    EXPECT_FALSE(frame->data_splitter->IsSplit());
    EXPECT_EQ(frame->view_notebook->GetParent(), frame->pages_splitter);
    EXPECT_TRUE(frame->pages_splitter->IsSplit());

    command(ID_GUI_CONTROLS_RIGHT);
    EXPECT_FALSE(frame->main_splitter->IsSplit());
    EXPECT_EQ(frame->pages_splitter->GetParent(), frame->data_splitter);
    EXPECT_EQ(frame->data_splitter->GetWindow2(), frame->pages_splitter);

    command(ID_GUI_CONTROLS_BOTH);
    EXPECT_TRUE(frame->main_splitter->IsSplit());
    EXPECT_EQ(frame->main_splitter->GetWindow1(), frame->pages_splitter);
    EXPECT_EQ(frame->data_splitter->GetWindow2(), frame->view_notebook);
    EXPECT_FALSE(frame->pages_splitter->IsSplit());
    EXPECT_TRUE(frame->task_notebook->IsShown());
    EXPECT_TRUE(frame->view_notebook->IsShown());
}

TEST_F(layout_test, controls_both_sides_narrows_wide_task_pages)
{
    frame->main_splitter->SetSashPosition(900, true);
    qv_test::flush_events();
    command(ID_GUI_CONTROLS_BOTH);
    EXPECT_EQ(frame->main_splitter->GetSashPosition(), 250);
}

TEST_F(layout_test, sash_limits)
{
    EXPECT_EQ(sash_after(ID_MAIN_SPLITTER, frame->main_splitter, 10), 125);
    const int main_limit =
        frame->main_splitter->GetSashPosition() + frame->data_splitter->GetSashPosition() - 125;
    EXPECT_EQ(sash_after(ID_MAIN_SPLITTER, frame->main_splitter, main_limit + 50), main_limit);
    EXPECT_EQ(sash_after(ID_DATA_SPLITTER, frame->data_splitter, 3), 125);
    const int data_limit = frame->data_splitter->GetClientSize().x - 125;
    EXPECT_EQ(sash_after(ID_DATA_SPLITTER, frame->data_splitter, data_limit + 1), data_limit);
    EXPECT_EQ(sash_after(ID_PAGES_SPLITTER, frame->pages_splitter, 5), 22);
    const int pages_limit = frame->pages_splitter->GetClientSize().y - 29;
    EXPECT_EQ(sash_after(ID_PAGES_SPLITTER, frame->pages_splitter, pages_limit + 10), pages_limit);
    EXPECT_EQ(sash_after(ID_PAGES_SPLITTER, frame->pages_splitter, 100), 100);
}

TEST_F(layout_test, the_main_limit_wins_even_below_the_minimum)
{
    // With the data splitter unsplit the limit is the client width minus 125. The toolkit keeps
    // this frame no narrower than its contents allow (304 pixels here) and says so only when the
    // window system answers, a moment later, or later still on a busy machine; until then the
    // frame has the client size it was given. So the sash moves at once, with no event run in
    // between, against the size asked for.
    command(ID_GUI_CONTROLS_LEFT);
    frame->SetClientSize(200, 600);
    ASSERT_EQ(frame->GetClientSize(), wxSize(200, 600));
    const int limit = 200 - 125;
    EXPECT_EQ(sash_after(ID_MAIN_SPLITTER, frame->main_splitter, 160), limit);
}

// Closes the colour dialog with a button. (The toolkit's own dialog takes the colour of its
// widget on OK, so a test cannot pick another one through the dialog.)
class close_colour_dialog : public wxExpectModalBase<wxColourDialog, close_colour_dialog> {
public:
    explicit close_colour_dialog(int answer) : answer(answer) {}

protected:
    int OnInvoked(wxColourDialog* dialog) const override
    {
        dialog->GetColourData().SetColour(*wxRED);
        return answer;
    }

private:
    int answer;
};

TEST_F(layout_test, window_colour_is_stored_as_html_text_unless_cancelled)
{
    res->background->write("#a0b0c0");
    wxTEST_DIALOG(command(ID_GUI_COLOUR), close_colour_dialog(wxID_CANCEL));
    EXPECT_EQ(res->background->read(), "#a0b0c0");
    wxTEST_DIALOG(command(ID_GUI_COLOUR), close_colour_dialog(wxID_OK));
    EXPECT_EQ(res->background->read(), "#A0B0C0");
    EXPECT_EQ(colour_text(wxColour(255, 0, 0)), "#FF0000");
    EXPECT_EQ(colour_text(wxColour(0x0a, 0xbc, 0x0d)), "#0ABC0D");
}

TEST_F(layout_test, screenshot_of_the_main_window)
{
    frame->SetSize(1280, 900);
    qv_test::flush_events();
    command(ID_GUI_WINDOWS_3D);
    wxMilliSleep(200);
    qv_test::flush_events();
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, "main_window.png").GetFullPath();
    ASSERT_TRUE(qv_test::save_window_picture(frame, path));
    EXPECT_TRUE(wxFileName::FileExists(path));
}

} // namespace
