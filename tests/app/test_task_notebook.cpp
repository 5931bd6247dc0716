// The task notebook: every switch between two pages keeps the task-bound objects and the view
// pages in order; configuration mode and its password; help following the user.
#include "frame_fixture.h"

#include "app/control_ids.h"
#include "app/program_parts.h"
#include "stand_in_program_parts.h"
#include "reslice/image_correlation.h"
#include "gui_test_support.h"

#include <wx/generic/aboutdlgg.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <wx/tglbtn.h>

#include <set>

namespace {

// Keeps the log records of a test.
class captured_log : public wxLog {
public:
    // SetActiveTarget hands back the former target, kept here so that the destructor can put it
    // back. `records` is declared before `previous`, so it is already built when this object
    // starts to receive messages.
    captured_log() : previous(wxLog::SetActiveTarget(this)) {}
    ~captured_log() override { wxLog::SetActiveTarget(previous); }
    // The level must match exactly, while the text only has to occur somewhere in the message.
    int count(wxLogLevel level, const wxString& text) const
    {
        int n = 0;
        for (const auto& [l, t] : records)
            n += (l == level && t.Contains(text)) ? 1 : 0;
        return n;
    }
    std::vector<std::pair<wxLogLevel, wxString>> records;

protected:
    // Messages are stored and not passed on to the previous target, so a test can read them
    // afterwards.
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        records.emplace_back(level, msg);
    }

private:
    wxLog* previous;
};

// Closes the About box and keeps its title.
class close_about : public wxExpectModalBase<wxGenericAboutDialog, close_about> {
public:
    // OnInvoked is const, so the title leaves through this pointer; the caller's string must
    // outlive the dialog call.
    explicit close_about(wxString* title) : title(title) {}

protected:
    // Runs in place of the modal loop, and the returned id is what the code that opened the dialog
    // gets from ShowModal.
    int OnInvoked(wxGenericAboutDialog* dialog) const override
    {
        *title = dialog->GetTitle();
        return wxID_OK;
    }

private:
    wxString* title;
};

// Types an entry into the password dialog (OK), or cancels it.
class type_password : public wxExpectModalBase<wxPasswordEntryDialog, type_password> {
public:
    // With wxID_CANCEL the entry is still put into the field, but the caller sees a cancelled
    // dialog.
    explicit type_password(const wxString& entry, int answer = wxID_OK) : entry(entry), answer(answer) {}

protected:
    int OnInvoked(wxPasswordEntryDialog* dialog) const override
    {
        dialog->SetValue(entry);
        return answer;
    }

private:
    wxString entry;
    int answer;
};

// Indexed by task page number, so the order must follow the notebook's: entry 6 is pressure.htm,
// entry 7 draw.htm. The last entry, 13, is reached only when the Spine page is present.
const char* const task_help[] = {"templates.htm", "record.htm",    "calibrate.htm", "isocentre.htm", "pointer.htm",
                                 "pointcal.htm",  "pressure.htm",  "draw.htm",      "landmarks.htm", "strain.htm",
                                 "thickness.htm", "fit_model.htm", "script.htm",    "spine_intro.htm"};

// The view pages a task allows; all for the tasks without a view page of their own.
std::set<int> allowed_view_pages(int task)
{
    switch (task) {
    // The RF Oscilloscope page (7) follows its own rule: without RF data it stays disabled.
    case 6: return {5};
    case 10: return {6};
    case 13: return {8};
    default: return {0, 1, 2, 3, 4, 5, 6, 8};
    }
}

// The parameter says whether the spine task is on, so the tests run with 14 task pages and with
// 13.
class task_notebook_test : public ::testing::TestWithParam<bool>, public qv_test::frame_fixture {
protected:
    void SetUp() override
    {
        install_stand_in_program_parts();
        qv_test::install_counted_calibration_objects();
        // The hook takes over the correction and must free it as well as count it.
        installed_program_parts().delete_correction = [this](image_correlation* correction) {
            ++corrections_deleted;
            delete correction;
        };
        build_frame(1280, 900, [] { res->spine_task->write(GetParam()); });
    }
    // SetSelection sends the page-change events, unlike ChangeSelection, so the frame's own
    // handlers run as they do for a user's click.
    void select(int page) { frame->task_notebook->SetSelection(page); }
    // ProcessEvent returns only after the handler has finished, so a dialog opened by the command
    // appears within this call, where wxTEST_DIALOG expects it.
    void menu(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // IsThisEnabled reads the page's own flag; IsEnabled would also turn false because of a
    // disabled parent.
    bool view_page_enabled(int page) { return frame->view_notebook->GetPage(page)->IsThisEnabled(); }
    int corrections_deleted = 0;
};

// Goes through the ordered pairs on one frame, 14 x 13 = 182 with the Spine page and 13 x 12 = 156
// without. State left by one pair is carried into the next, so an object that is not released
// shows up in later counts.
TEST_P(task_notebook_test, every_switch_between_two_pages)
{
    const int view_pages = static_cast<int>(frame->view_notebook->GetPageCount());
    // Without the spine task the Spine page is out of the notebook.
    const int task_pages = GetParam() ? 14 : 13;
    // The loops below use this number to index pages and `task_help`, so a wrong count has to stop
    // the test here.
    ASSERT_EQ(static_cast<int>(frame->task_notebook->GetPageCount()), task_pages);
    for (int from = 0; from < task_pages; ++from) {
        for (int to = 0; to < task_pages; ++to) {
            if (from == to)
                continue;
            select(from);
            select(to);
            SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
            ASSERT_EQ(res->current_task_page->read(), to);
            // Pages 2 and 5 share one calibration object: going from 2 to 5 must leave the count
            // at 1, not 2 or 0.
            const bool calibrating = to == 2 || to == 5;
            EXPECT_EQ(qv_test::live_calibration_objects(), calibrating ? 1 : 0);
            EXPECT_EQ(res->calib_active->read() != nullptr, calibrating);
            EXPECT_EQ(frame->help_page, task_help[to]);
            const std::set<int> allowed = allowed_view_pages(to);
            for (int page = 0; page < view_pages; ++page)
                EXPECT_EQ(view_page_enabled(page), allowed.count(page) == 1) << "view page " << page;
            if (to == 6 || to == 10 || (to == 13 && GetParam())) {
                EXPECT_EQ(frame->view_notebook->GetSelection(), to == 6 ? 5 : to == 10 ? 6 : 8);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(spine_task, task_notebook_test, ::testing::Bool());

// A suite name of its own for the single-scenario tests, with the same set-up and the same two
// parameter values.
class tasks_test : public task_notebook_test {};

TEST_P(tasks_test, leaving_pressure_deletes_the_correction_and_keeps_the_view)
{
    select(6);
    // A job on no data: the Pressure view page reads what it corrects.
    res->correlation->write(new image_correlation(false, false));
    select(7);
    EXPECT_EQ(corrections_deleted, 1);
    EXPECT_EQ(res->correlation->read(), nullptr);
    // Page 5 is also among the pages the new task allows, so nothing forces the view to change.
    EXPECT_EQ(frame->view_notebook->GetSelection(), 5);
}

TEST_P(tasks_test, strain_switches_the_rf_display_only_with_rf_data)
{
    select(9);
    EXPECT_EQ(res->rf_display->read(), 1);
    EXPECT_FALSE(res->rf_dual_display->read());
    // The display is chosen on entering page 9, so the test leaves it before changing the RF flag
    // and then enters again.
    select(0);
    res->buf_rf->write(true);
    select(9);
    EXPECT_EQ(res->rf_display->read(), 3);
    EXPECT_TRUE(res->rf_dual_display->read());
}

// Leaving with tool 4 gives `see_draw` 2 and leaving with tool 1 gives 0; the second round also
// shows that the forced value is taken back.
TEST_P(tasks_test, the_draw_tool_keeps_objects_forced_when_the_draw_page_is_left)
{
    select(7);
    frame->select_tool(4);
    select(0);
    EXPECT_EQ(res->see_draw->read(), 2);
    select(7);
    frame->select_tool(1);
    select(0);
    EXPECT_EQ(res->see_draw->read(), 0);
}

TEST_P(tasks_test, leaving_probe_calib_while_marking_a_line_releases_both_toggles)
{
    select(2);
    wxCommandEvent pressed(wxEVT_TOGGLEBUTTON, ID_MARK_FIRST_LINE);
    pressed.SetInt(1);
    frame->GetEventHandler()->ProcessEvent(pressed);
    // Without this check the later test for a released toggle could pass without a line ever
    // having been started.
    ASSERT_TRUE(res->calib_defining_scaleline->read());
    select(5);
    EXPECT_EQ(qv_test::live_calibration_objects(), 1) << "the object stays between the two calibration pages";
    select(7);
    EXPECT_FALSE(res->calib_defining_scaleline->read());
    EXPECT_EQ(qv_test::live_calibration_objects(), 0);
    EXPECT_FALSE(res->calib_line_avail->read());
    EXPECT_EQ(res->calib_scale_points->read(), (scale_point_pos_t{0, 0, 0, 0}));
    // The cleared message is 27 spaces, not an empty string.
    EXPECT_EQ(res->cal_message_1->read(), wxString(' ', 27));
}

TEST_P(tasks_test, protected_mode_guards_the_configuration_pages)
{
    // Starts on a calibration page, so that entering protected mode has to move the user to page 0
    // and free the calibration object.
    select(2);
    captured_log log;
    wxTEST_DIALOG(menu(ID_GUI_CONFIG), type_password("PELMKOTH"));
    EXPECT_EQ(frame->task_notebook->GetSelection(), 0);
    EXPECT_EQ(qv_test::live_calibration_objects(), 0);
    EXPECT_EQ(frame->view_notebook->GetSelection(), 3);
    EXPECT_EQ(frame->menu_bar->FindItem(ID_GUI_CONFIG)->GetItemLabel(), "Enable &config mode");
    // The top-level menu at index 2 is disabled in protected mode; the checks below use it to tell
    // which mode is on.
    EXPECT_FALSE(frame->menu_bar->IsEnabledTop(2));
    for (int id : {ID_FILE_SAVE_TEMPLATE, ID_TASK_RECORD, ID_TASK_PROBE_CALIB, ID_TASK_CAL_WITH_POINTER,
                   ID_TASK_ISOCENTRE, ID_TASK_POINTER, ID_GUI_PASSWORD})
        EXPECT_FALSE(frame->menu_bar->IsEnabled(id)) << id;

    // A disabled page cannot be selected: the selection and all state stay.
    select(7);
    const wxString help = frame->help_page;
    select(1);
    EXPECT_EQ(frame->task_notebook->GetSelection(), 7);
    EXPECT_EQ(res->current_task_page->read(), 7);
    EXPECT_EQ(frame->help_page, help);

    // A wrong password changes nothing; the master password is accepted.
    wxTEST_DIALOG(menu(ID_GUI_CONFIG), type_password("guess"));
    EXPECT_EQ(log.count(wxLOG_Warning, "Access password not recognised - remaining in current mode"), 1);
    EXPECT_FALSE(frame->menu_bar->IsEnabledTop(2));
    wxTEST_DIALOG(menu(ID_GUI_CONFIG), type_password("7lumb%q"));
    EXPECT_TRUE(frame->menu_bar->IsEnabledTop(2));
    EXPECT_EQ(frame->task_notebook->GetSelection(), 7);
    // The same page was refused above, so this shows that leaving protected mode enables it again.
    select(1);
    EXPECT_EQ(frame->task_notebook->GetSelection(), 1);
}

// The capital is in the stored password here and not in the entry, so case must be ignored on both
// sides. The disabled menu shows that the entry was accepted.
TEST_P(tasks_test, a_stored_password_with_capitals_still_matches)
{
    res->password->write("Secret77");
    wxTEST_DIALOG(menu(ID_GUI_CONFIG), type_password("secret77"));
    EXPECT_FALSE(frame->menu_bar->IsEnabledTop(2));
}

TEST_P(tasks_test, setting_the_access_password)
{
    captured_log log;
    // Five characters fail the length check, so no second dialog is expected. Six pass it in the
    // next case, where cancelling the repeat counts as a difference.
    wxTEST_DIALOG(menu(ID_GUI_PASSWORD), type_password("short"));
    EXPECT_EQ(log.count(wxLOG_Warning, "Passwords must contain at least six characters"), 1);
    wxTEST_DIALOG(menu(ID_GUI_PASSWORD), type_password("abcdef"), type_password("", wxID_CANCEL));
    EXPECT_EQ(log.count(wxLOG_Warning, "New passwords differ - keeping original password"), 1);
    EXPECT_EQ(res->password->read(), "pelmkoth");
    // The two entries differ only in case; they are accepted as equal and stored in lower case.
    wxTEST_DIALOG(menu(ID_GUI_PASSWORD), type_password("NewOne"), type_password("newone"));
    EXPECT_EQ(res->password->read(), "newone");
}

TEST_P(tasks_test, help_follows_the_last_page_chosen)
{
    ASSERT_TRUE(frame->help_available);
    EXPECT_EQ(frame->help_page, "using_quorvane.htm");
    select(8);
    EXPECT_EQ(frame->help_page, "landmarks.htm");
    // A view page chosen after a task page takes over the help topic, as the latest choice in
    // either notebook counts.
    frame->view_notebook->SetSelection(4);
    EXPECT_EQ(frame->help_page, "panorama.htm");
    menu(ID_HELP_INDEX);
    wxHtmlHelpFrame* window = frame->help_controller.GetFrame();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());

    // Shown as a page, not as its source text.
    wxHtmlWindow* page = window->GetHelpWindow()->GetHtmlWindow();
    EXPECT_EQ(page->GetOpenedPageTitle(), "Panorama view");
    const wxString text = page->ToText();
    EXPECT_TRUE(text.Contains("Panorama view")) << text;
    EXPECT_FALSE(text.Contains("<")) << text;
    // A closed frame is destroyed later, from the event loop, so the events are flushed before the
    // fixture goes away.
    window->Close(true);
    qv_test::flush_events();
}

TEST_P(tasks_test, about_box_and_missing_help)
{
    wxString title;
    wxTEST_DIALOG(menu(ID_HELP_ABOUT), close_about(&title));
    EXPECT_EQ(title, "About Quorvane");
    // Set by hand to stand for a help file that failed to load. The command goes straight to the
    // frame's handler, whatever the menu item's state, and each of the two calls must log the
    // error.
    frame->help_available = false;
    captured_log log;
    menu(ID_HELP_INDEX);
    menu(ID_HELP_INDEX);
    EXPECT_EQ(log.count(wxLOG_Error, "Failed to load help file quorvane_help.zip\nHelp menu item is disabled."), 2);
}

INSTANTIATE_TEST_SUITE_P(spine_task, tasks_test, ::testing::Bool());

} // namespace
