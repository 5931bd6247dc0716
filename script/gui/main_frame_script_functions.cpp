/*
 * Carries out the functions a script names by driving the main window's own handlers.
 * call_function offers the label to one group after another until one returns true, which means
 * that the label was its own, not that the function succeeded; failures are reported where they
 * occur. The file functions settle unsaved changes before a data set is dropped, and judge a save
 * by comparing the file on disk before and after it. Page changes and yields to the event loop are
 * handled here as well.
 */
#include "script/gui/main_frame_script_functions.h"

#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "files/save_as_plan.h"
#include "script/gui/logged_errors.h"
#include "script/gui/script_function_support.h"
#include "script/gui/script_image_functions.h"
#include "script/gui/script_surface_functions.h"
#include "script/gui/script_thickness_functions.h"
#include "script/gui/script_view_functions.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/notebook.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace {

void yield_all_but_user_input()
{
    // Events of the categories left out are not dropped; they stay queued until a yield or loop
    // that takes them.
    constexpr long all_but_user_input = wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->YieldFor(all_but_user_input);
        return;
    }
    // Before the main loop runs (a script named on the command line), a loop of its own.
    wxGUIEventLoop loop;
    loop.YieldFor(all_but_user_input);
}

}  // namespace

bool safe_file_name_part(const wxString& text)
{
    // The text may only extend a name within its directory. Single dots pass, so "a.b" is accepted
    // and "a..b" refused; an empty text passes too.
    if (text.Contains("..") || text.find_first_of(wxS("/\\")) != wxString::npos)
        return false;
    for (const wxUniChar c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

void main_frame_script_functions::call_function(const wxString& label, const std::vector<wxString>& arguments)
{
    if (run_file_function(label, arguments) || run_image_function(*frame, label, arguments, state.next_image_number) ||
        run_surface_function(*frame, label, arguments) ||
        run_thickness_function(*frame, label, arguments, state.compose_results_name) ||
        run_view_function(*frame, label, arguments))
        return;
    report_script_failure(" " + label + " is not a script function.");
}

bool main_frame_script_functions::run_file_function(const wxString& label, const std::vector<wxString>& arguments)
{
    wxCommandEvent event(wxEVT_NULL, 0);
    if (label == wxS("FILE_OPEN")) {
        if (!unsaved_changes_settled(label))
            return true;
        // A call without an argument makes at(0) throw std::out_of_range before anything is
        // opened.
        open_data_file(arguments.at(0));
    } else if (label == wxS("FILE_CLOSE")) {
        if (!unsaved_changes_settled(label))
            return true;
        frame->OnFileNew(event);
        // Reported before the script task page is called up; the return below then skips the
        // shared report at the end, which would repeat it.
        report_script_done(label);
        frame->OnTaskScript(event);
        return true;
    } else if (label == wxS("FILE_SAVE")) {
        if (!save_data_file(label))
            return true;
    } else if (label == wxS("FILE_SAVEAS")) {
        if (!safe_file_name_part(arguments.at(0))) {
            report_script_failure(" FILE_SAVEAS suffix '" + arguments[0] + "' cannot be part of a file name.");
            return true;
        }
        wxFileName name = res->ascii_filename->current_value();
        // Only the name part changes, not the directory or extension: "scan.txt" with the suffix
        // "b" becomes "scan_b.txt".
        name.SetName(name.GetName() + "_" + arguments[0]);
        if (!save_data_set_under(name.GetFullPath()))
            return true;
    } else {
        // Not a file function: false lets call_function try the next group.
        return false;
    }
    report_script_done(label);
    return true;
}

bool main_frame_script_functions::unsaved_changes_settled(const wxString& label)
{
    if (frame->unsaved_data_groups().empty())
        return true;
    // With nobody there to answer a question, the changes are kept without asking, and the
    // function goes on only if that succeeded.
    if (unattended) {
        if (frame->keep_unsaved_data("The script's " + label + " closed the data set in an unattended run"))
            return true;
        report_script_failure(" " + label + " stopped: the data set's unsaved changes could not be kept.");
        return false;
    }
    if (frame->unsaved_data_settled())
        return true;
    report_script_failure(" " + label + " stopped: the data set with unsaved changes stays open.");
    return false;
}

void main_frame_script_functions::open_data_file(const wxString& path)
{
    wxCommandEvent event(wxEVT_NULL, 0);
    // As File > Open: the data set held is closed first, so that the next one's frames fill an
    // empty buffer.
    if (res->buf_frames->current_value() > 0)
        frame->OnFileNew(event);
    // Made after the old data set is closed, so that errors logged by the closing are not given as
    // the reason for a failed opening.
    const logged_errors errors;
    frame->OnFileOpen(event);
    // Replaces the handler's own ERROR outcome with one that names the file and the reason. When
    // nothing was logged, the handler's outcome stands as it is.
    if (res->script_write_message->current_value().StartsWith("ERROR") && !errors.joined().empty())
        report_script_failure(" FILE_OPEN could not read " + path + ": " + errors.joined());
}

bool main_frame_script_functions::save_data_set_under(const wxString& path)
{
    // As File > Save as: the image file is renamed with the data file and written beside it.
    const save_as_plan plan = plan_save_as(current_data_kind(), 0, path);
    // Both checks must be made before the save, since their constructors record the state that
    // written() compares with.
    const written_file_check data(plan.names.data_path);
    const written_file_check image(plan.names.image_path);
    const logged_errors errors;
    save_data_set_as(plan);
    wxString missing;
    if (!data.written())
        missing = "the data file " + plan.names.data_path;
    else if (plan.write_image && !image.written())
        missing = "the image file " + plan.names.image_path;
    if (missing.empty())
        return true;
    report_script_failure(" FILE_SAVEAS could not write " + missing +
                          (errors.joined().empty() ? wxString() : ": " + errors.joined()));
    return false;
}

bool main_frame_script_functions::save_data_file(const wxString& label)
{
    const wxString path = res->ascii_filename->current_value().GetFullPath();
    // Taken before the handler runs: an old file left untouched by a failed save exists too, and
    // must not pass for a new one.
    const written_file_check check(path);
    wxCommandEvent event(wxEVT_NULL, 0);
    frame->OnFileSave(event);
    if (check.written())
        return true;
    report_script_failure(" " + label + " could not write the data file " + path);
    return false;
}

wxString main_frame_script_functions::show_view_page(long page)
{
    constexpr long spine_view_page = 8;  // kept for the spine task's users only
    const long pages = static_cast<long>(frame->view_notebook->GetPageCount());
    if (page < 0 || page >= pages)
        return wxString::Format("the view notebook has pages 0 to %ld%s.", pages - 1,
                                pages <= spine_view_page ? " (page 8, Spine, is there only with RES_SPINE_TASK 1)"
                                                          : "");
    // Through the notebook, as the Visual menu does: the page-change handler sets the page up.
    wxNotebook* notebook = frame->view_notebook;
    if (notebook->GetSelection() != page)
        notebook->SetSelection(static_cast<std::size_t>(page));
    // The resource tells whether the change of page took effect. An empty text means success;
    // otherwise the caller gets the reason as text.
    if (res->current_visual_page->current_value() == page)
        return wxString();
    return "the " + frame->view_notebook->GetPageText(static_cast<std::size_t>(page)) +
           " page cannot be shown while live imaging is on; the view stays on the " +
           frame->view_notebook->GetPageText(static_cast<std::size_t>(frame->view_notebook->GetSelection())) + " page.";
}

void main_frame_script_functions::yield(bool block_user_input)
{
    if (!block_user_input) {
        // With true, a yield requested while another is running returns quietly instead of raising
        // an assertion.
        if (wxTheApp != nullptr)
            wxTheApp->Yield(true);
    } else if (progress_window != nullptr) {
        // The progress window, modal to the application, has disabled the others already.
        wxSafeYield(progress_window, true);
    } else {
        // User input waits for the next full yield. Disabling every window and enabling it again
        // instead would walk the whole window tree twice on every resource a script sets.
        yield_all_but_user_input();
    }
}
