/*
 * Answers modal dialogs through the toolkit's hook once engage() has registered it. Enter() asks
 * harmless_answer() for the reply, describes the dialog and reports an error, by way of the
 * running script or else the log.
 */
#include "script/gui/unattended_dialog_guard.h"

#include "app/open_boxes.h"
#include "resources/resource_record.h"

#include <wx/log.h>
#include <wx/msgdlg.h>

namespace {

wxString answer_name(int answer)
{
    switch (answer) {
    case wxID_CANCEL: return "Cancel";
    case wxID_NO: return "No";
    default: return "OK";
    }
}

// The title and the message's first line, enough to tell which question it was.
wxString dialog_description(wxDialog* dialog)
{
    wxString text = "\"" + dialog->GetTitle() + "\"";
    if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog))
        text += " (" + message->GetMessage().BeforeFirst('\n') + ")";
    return text;
}

}  // namespace

unattended_dialog_guard::~unattended_dialog_guard()
{
    if (engaged_)
        Unregister();
}

void unattended_dialog_guard::engage()
{
    // Further batch runs may call this again; the hook is registered just once.
    if (engaged_)
        return;
    Register();
    engaged_ = true;
}

int unattended_dialog_guard::Enter(wxDialog* dialog)
{
    const int answer = harmless_answer(dialog);
    const wxString text = "The dialog " + dialog_description(dialog) +
                          " opened with nobody to answer it; it was answered " + answer_name(answer) + ".";
    // Inside a script the leading word ERROR makes Script::message_changed() report the text as an
    // error, which also makes the run fail.
    if (res->in_script->current_value())
        res->script_write_message->write("ERROR " + text);
    else
        wxLogError("%s", text);
    // Any result other than wxID_NONE keeps the dialog from being shown and becomes what its
    // ShowModal() returns.
    return answer;
}
