// The Scripts page in the program's main window: runs from the editor, the questions it asks
// through the modal-dialog hook, and batch runs of script files over phantom data sets.
#include "tests/app/program_window_test.h"
#include "tests/support/captured_log.h"
#include "script_test_files.h"
#include "tests/files/special_files.h"

#include "resources/resource_record.h"
#include "script/gui/scripts_page.h"
#include "tests/support/gui_test_support.h"

#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace {

// Drives the scripts page inside the main window and reads the outcome from the page's output
// text, the files in the test folder, the resources and the captured log. Editor tests send button
// commands to the frame and wrap them in wxTEST_DIALOG where a file dialog is due. Batch tests go
// round the editor and hand batch_run a script path, a debug file path and a flag for an
// unattended run. Scripts here act on the program itself, so data sets are really opened and
// saved.
class scripts_page_test : public program_window_test {
protected:
    scripts_page_test() : program_window_test("qv_scripts_page", false) {}

    scripts_page& page() { return *frame->scripts; }

    // The event is handled before ProcessWindowEvent returns, so callers can check results at
    // once. It moves neither mouse nor focus, which is why the typing test below needs more than
    // this.
    void press(int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        frame->ProcessWindowEvent(click);
    }

    // Binary mode keeps the line ends as given, and the temporary wxFFile closes at the end of its
    // statement, so the text is complete on disk before the path is handed out.
    wxString write_file(const wxString& name, const wxString& text)
    {
        const wxString path = wxFileName(folder, name).GetFullPath();
        wxFFile(path, "wb").Write(text);
        return path;
    }

    void make_phantom(const wxString& relative) { make_phantom_at(folder + "/" + relative); }
};

TEST_F(scripts_page_test, running_an_empty_editor_reports_nothing_to_run_and_logs_the_failure)
{
    // page() dereferences this pointer, so a missing page has to end the test here.
    ASSERT_NE(frame->scripts, nullptr);
    captured_log log;
    press(ID_SCRIPT_EDITOR_RUN);
    EXPECT_TRUE(page().output()->GetValue().Contains(">> ERROR: There is nothing in this script to run.\n"));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error in Script. See log for details."));
}

TEST_F(scripts_page_test, a_typed_script_must_be_saved_before_it_runs)
{
    page().editor()->SetValue("script_name run\nclose\n");
    // SetValue leaves the control marked as unmodified, so without this call the text would not
    // look like something the user typed.
    page().editor()->MarkDirty();
    // Cancelling the save dialog also gives up the run: the output stays empty.
    wxTEST_DIALOG(press(ID_SCRIPT_EDITOR_RUN), expect_file_dialog("", 0, wxID_CANCEL));
    EXPECT_TRUE(page().output()->GetValue().empty());

    const wxString path = wxFileName(folder, "test.txt").GetFullPath();
    wxTEST_DIALOG(press(ID_SCRIPT_EDITOR_RUN), expect_file_dialog(path));
    EXPECT_EQ(read_text(path), "script_name run\nclose\n");
    EXPECT_EQ(res->script_filename->read().GetFullPath(), path);
    const wxFileName debug = res->debug_filename->read();
    // The debug file takes its name from the script just saved, test.txt, with more text after the
    // test_debug_ prefix.
    EXPECT_TRUE(debug.GetName().StartsWith("test_debug_")) << debug.GetFullPath();
    EXPECT_EQ(debug.GetExt(), "txt");
    EXPECT_TRUE(page().output()->GetValue().Contains(">>  Successfully completed script.\n"));

    // Unchanged since it was saved: the next run asks nothing.
    page().output()->Clear();
    press(ID_SCRIPT_EDITOR_RUN);
    EXPECT_TRUE(page().output()->GetValue().Contains(">>  Successfully completed script.\n"));
}

// Typed keys, then the focus moved to Run, as a person does: the focus leaving the editor must
// not make the typed script count as saved.
TEST_F(scripts_page_test, a_script_typed_into_the_editor_is_offered_for_saving_after_the_focus_moves_to_run)
{
    // The page has to be the visible tab, since a hidden editor can take neither clicks nor focus.
    frame->task_notebook->SetSelection(static_cast<std::size_t>(frame->task_notebook->FindPage(&page())));
    ASSERT_TRUE(qv_test::wait_until_shown(page().editor()));
    wxUIActionSimulator user;
    const auto click = [&](wxWindow* window) {
        // Ten pixels in from the corner puts the pointer inside the window and past its border.
        user.MouseMove(window->GetScreenRect().GetPosition() + wxPoint(10, 10));
        user.MouseClick();
        // Focus arrives through events, so they are pumped for up to 100 rounds of 10 ms, about a
        // second, and the wait ends as soon as the focus is there.
        for (int i = 0; i < 100 && wxWindow::FindFocus() != window; ++i) {
            qv_test::flush_events();
            wxMilliSleep(10);
        }
    };
    click(page().editor());
    ASSERT_EQ(wxWindow::FindFocus(), page().editor());
    user.Text("close");
    user.Char(WXK_RETURN);
    // Simulated keys arrive later than the calls that send them; checking at once could see half a
    // word.
    for (int i = 0; i < 100 && page().editor()->GetValue() != "close\n"; ++i) {
        qv_test::flush_events();
        wxMilliSleep(10);
    }
    ASSERT_EQ(page().editor()->GetValue(), "close\n");

    wxWindow* run = wxWindow::FindWindowById(ID_SCRIPT_EDITOR_RUN, frame);
    ASSERT_NE(run, nullptr);
    // Focus is set directly because a click would also press Run, and its dialog would open before
    // the modified mark has been checked.
    run->SetFocus();
    for (int i = 0; i < 100 && wxWindow::FindFocus() != run; ++i) {
        qv_test::flush_events();
        wxMilliSleep(10);
    }
    ASSERT_EQ(wxWindow::FindFocus(), run);
    EXPECT_TRUE(page().editor()->IsModified());
    // The dialog appearing at all is the point: it is offered only while the editor still counts
    // as modified. Cancel then keeps the script from running.
    wxTEST_DIALOG(press(ID_SCRIPT_EDITOR_RUN), expect_file_dialog("", 0, wxID_CANCEL));
    EXPECT_TRUE(page().output()->GetValue().empty()) << page().output()->GetValue();
}

TEST_F(scripts_page_test, loading_a_missing_file_says_so_once)
{
    const wxString missing = wxFileName(folder, "none.txt").GetFullPath();
    wxTEST_DIALOG(press(ID_SCRIPT_EDITOR_LOAD), expect_file_dialog(missing));
    EXPECT_EQ(page().output()->GetValue(), ">>  Script file doesn't exist.\n");
    wxTEST_DIALOG(press(ID_SCRIPT_EDITOR_LOAD), expect_file_dialog(missing));
    // The second attempt ends with an empty output: the earlier text is gone and the same message
    // is not given twice in a row.
    EXPECT_EQ(page().output()->GetValue(), "");
    // A file that could not be loaded must not become the current script.
    EXPECT_EQ(res->script_filename->read().GetFullPath(), "");

    const wxString script = write_file("s.txt", "close\n");
    wxTEST_DIALOG(press(ID_SCRIPT_EDITOR_LOAD), expect_file_dialog(script));
    EXPECT_EQ(page().editor()->GetValue(), "close\n");
    // Freshly loaded text counts as saved, so running it would not bring up the save dialog.
    EXPECT_FALSE(page().editor()->IsModified());
}

// A FIFO without a writer would hold the editor's load for good: this test would never end.
TEST_F(scripts_page_test, loading_a_file_that_is_no_file_refuses_it_by_name_and_keeps_the_editor)
{
    // A good script is loaded first, so that there is text and a file name which each refused load
    // could wrongly replace.
    const wxString script = write_file("s.txt", "close\n");
    wxTEST_DIALOG(press(ID_SCRIPT_EDITOR_LOAD), expect_file_dialog(script));
    for (const qv_test::special_file& s : qv_test::special_files()) {
        SCOPED_TRACE(s.what);
        const wxString name = wxFileName(folder, wxString("scan ") + s.what + ".txt").GetFullPath();
        ASSERT_TRUE(qv_test::make_special_file(s.what, name.utf8_string()));
        // A new capture for each kind keeps an earlier kind's error from satisfying this check.
        captured_log log;
        wxTEST_DIALOG(press(ID_SCRIPT_EDITOR_LOAD), expect_file_dialog(name));
        EXPECT_TRUE(log.contains(wxLOG_Error, (name + " is " + s.kind + ", not a file that can be read.").utf8_string()));
        EXPECT_EQ(page().editor()->GetValue(), "close\n");
        EXPECT_EQ(res->script_filename->read().GetFullPath(), script);
    }
}

TEST_F(scripts_page_test, a_batch_run_opens_each_data_set_saves_it_under_a_suffix_and_writes_rows)
{
    make_phantom("data/P01/scan.qv");
    make_phantom("data/P02/scan.qv");
    // The -1 after the folder picks only the parent folder for the results name, giving P01 and
    // P02. FILE_SAVEAS comes before write on purpose, as the rows then show the name after saving.
    const wxString script = write_file(
        "run.txt", "script_name run\nresults_dir " + folder + " -1\nwrite_header BUF_FRAMES\nopen " + folder +
                       "/data\nfunc FILE_SAVEAS b\nwrite\n");
    const wxString debug = wxFileName(folder, "qv_debug.txt").GetFullPath();
    EXPECT_TRUE(page().batch_run(script, debug, false)) << page().output()->GetValue();

    EXPECT_TRUE(wxFileName::FileExists(folder + "/data/P01/scan_b.qv"));
    EXPECT_TRUE(wxFileName::FileExists(folder + "/data/P02/scan_b.qv"));
    // The full name is already scan_b.qv, since saving under a suffix changes the open file's
    // name. The results name joins the folder, the script name and the surface text (none).
    EXPECT_EQ(read_text(folder + "/log_run.txt"),
              "File number,Full file name,Results file name,Current surface,RES_BUF_FRAMES\n"
              "1," + folder + "/data/P01/scan_b.qv,P01_run_(none),(none),10\n"
              "2," + folder + "/data/P02/scan_b.qv,P02_run_(none),(none),10\n");
    EXPECT_TRUE(read_text(debug).Contains(">>  Successfully completed script.\n"));
    EXPECT_FALSE(res->in_script->read());
    // The page must be the selected tab and painted before a picture of it can be taken.
    frame->task_notebook->SetSelection(static_cast<std::size_t>(frame->task_notebook->FindPage(&page())));
    qv_test::flush_events();
    EXPECT_TRUE(qv_test::save_window_picture(&page(), wxString(QV_TEST_OUTPUT_FOLDER) + "/scripts_page.png"));
}

TEST_F(scripts_page_test, a_batch_run_of_a_missing_script_writes_no_debug_file)
{
    const wxString debug = wxFileName(folder, "qv_debug.txt").GetFullPath();
    EXPECT_FALSE(page().batch_run(folder + "/none.txt", debug, false));
    EXPECT_EQ(page().output()->GetValue(), ">>  Script file doesn't exist.\n");
    EXPECT_FALSE(wxFileName::FileExists(debug));
}

TEST_F(scripts_page_test, unknown_direction_words_and_unsafe_suffixes_stop_a_run)
{
    const std::pair<const char*, const char*> cases[] = {
        {"func ZOOM_3D 1\n", ">> ERROR: ZOOM_3D key type '1' not recognised.\n"},
        {"func FILE_SAVEAS ../up\n", ">> ERROR: FILE_SAVEAS suffix '../up' cannot be part of a file name.\n"},
    };
    for (const auto& [text, line] : cases) {
        captured_log log;
        const wxString script = write_file("bad.txt", text);
        EXPECT_FALSE(page().batch_run(script, "", false));
        EXPECT_TRUE(page().output()->GetValue().Contains(line)) << page().output()->GetValue();
    }
}

TEST_F(scripts_page_test, an_unattended_run_answers_each_dialog_with_what_changes_nothing_and_an_error)
{
    const wxString script = write_file("empty.txt", "close\n");
    // This run is here for its last argument: the answering of dialogs it switches on stays in
    // force after it returns, and the dialogs below depend on that.
    EXPECT_TRUE(page().batch_run(script, "", true));

    struct dialog_case {
        long style;
        int answer;
        const char* answer_name;
    };
    // The answer is Cancel where the dialog offers it, otherwise No, and OK only when there is
    // nothing else to choose.
    const dialog_case cases[] = {
        {wxYES_NO | wxCANCEL, wxID_CANCEL, "Cancel"},
        {wxYES_NO, wxID_NO, "No"},
        {wxOK, wxID_OK, "OK"},
    };
    // With in_script on, the report goes to the page's output; further down it is off and the same
    // kind of report goes to the log.
    res->in_script->write(true);
    for (const dialog_case& c : cases) {
        page().output()->Clear();
        wxMessageDialog question(frame, "Overwrite the object?\nIt has contours.", "Create surface", c.style);
        EXPECT_EQ(question.ShowModal(), c.answer);
        // Only the first line of the question is quoted, so the sentence about contours does not
        // appear.
        EXPECT_EQ(page().output()->GetValue(),
                  wxString(">> ERROR: The dialog \"Create surface\" (Overwrite the object?) opened with nobody to answer "
                           "it; it was answered ") + c.answer_name + ".\n");
    }
    wxFileDialog files(frame, "Choose a file");
    // A file dialog has no harmless file to offer, so it is always cancelled.
    EXPECT_EQ(files.ShowModal(), wxID_CANCEL);
    res->in_script->write(false);

    // Closing after the run has nobody to ask either: the log says what was answered.
    captured_log log;
    wxMessageDialog closing(frame, "Save changes?", "Closing", wxYES_NO);
    EXPECT_EQ(closing.ShowModal(), wxID_NO);
    EXPECT_TRUE(log.contains(wxLOG_Error,
                             "The dialog \"Closing\" (Save changes?) opened with nobody to answer it; it was answered No."));
}

}  // namespace
