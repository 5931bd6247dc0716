#include "script/gui/main_frame_script_functions.h"

#include "app/main_frame.h"
#include "resources/resource_record.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace {

void report(const wxString& message) { res->script_write_message->write(message); }

}  // namespace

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
    wxCommandEvent event(wxEVT_NULL, 0);
    if (label == wxS("FILE_OPEN")) {
        frame->OnFileOpen(event);
    } else if (label == wxS("FILE_CLOSE")) {
        frame->OnFileNew(event);
        report("MESSAGE run FILE_CLOSE");
        frame->OnTaskScript(event);
        return;
    } else if (label == wxS("FILE_SAVE")) {
        frame->OnFileSave(event);
    } else if (label == wxS("FILE_SAVEAS")) {
        if (!safe_file_name_part(arguments.at(0))) {
            report("ERROR FILE_SAVEAS suffix '" + arguments[0] + "' cannot be part of a file name.");
            return;
        }
        file_save_as(arguments[0]);
    } else {
        report("ERROR " + label + " cannot be run by this build.");
        return;
    }
    report("MESSAGE run " + label);
}

void main_frame_script_functions::file_save_as(const wxString& suffix)
{
    wxFileName name = res->ascii_filename->current_value();
    name.SetName(name.GetName() + "_" + suffix);
    res->ascii_filename->write(name);
    wxCommandEvent event(wxEVT_NULL, 0);
    frame->OnFileSave(event);
}

void main_frame_script_functions::yield(bool block_user_input)
{
    if (block_user_input)
        wxSafeYield(progress_window, true);
    else if (wxTheApp != nullptr)
        wxTheApp->Yield(true);
}
