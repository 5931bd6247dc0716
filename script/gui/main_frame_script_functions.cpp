#include "script/gui/main_frame_script_functions.h"

#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "script/gui/script_function_support.h"
#include "script/gui/script_image_functions.h"
#include "script/gui/script_surface_functions.h"
#include "script/gui/script_thickness_functions.h"
#include "script/gui/script_view_functions.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/utils.h>

bool safe_file_name_part(const wxString& text)
{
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
    report_script_failure(" " + label + " cannot be run by this build.");
}

bool main_frame_script_functions::run_file_function(const wxString& label, const std::vector<wxString>& arguments)
{
    wxCommandEvent event(wxEVT_NULL, 0);
    if (label == wxS("FILE_OPEN")) {
        frame->OnFileOpen(event);
    } else if (label == wxS("FILE_CLOSE")) {
        frame->OnFileNew(event);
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
        name.SetName(name.GetName() + "_" + arguments[0]);
        res->ascii_filename->write(name);
        if (!save_data_file(label))
            return true;
    } else {
        return false;
    }
    report_script_done(label);
    return true;
}

bool main_frame_script_functions::save_data_file(const wxString& label)
{
    const wxString path = res->ascii_filename->current_value().GetFullPath();
    const written_file_check check(path);
    wxCommandEvent event(wxEVT_NULL, 0);
    frame->OnFileSave(event);
    if (check.written())
        return true;
    report_script_failure(" " + label + " could not write the data file " + path);
    return false;
}

void main_frame_script_functions::yield(bool block_user_input)
{
    if (block_user_input)
        wxSafeYield(progress_window, true);
    else if (wxTheApp != nullptr)
        wxTheApp->Yield(true);
}
