/*
 * Answers the import's requests for progress, a choice or a yes/no with modal wxWidgets dialogs
 * over the main window.
 */
#include "import/gui/toolkit_import_ui.h"

#include <wx/arrstr.h>
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

namespace {

class dialog_progress final : public import_progress {
public:
    // A maximum of 0 is raised to 1 so that the dialog has a valid range.
    dialog_progress(wxWindow* parent, const import_progress_request& request)
        : dialog_(request.title, request.message, std::max(request.maximum, 1), parent, style_of(request))
    {
    }
    // False once the user has cancelled, as with update.
    bool pulse(const wxString& message) override { return dialog_.Pulse(message); }
    bool update(int value, const wxString& message) override
    {
        // wxProgressDialog accepts only values within its range; with wxPD_AUTO_HIDE, reaching the
        // maximum hides it.
        return dialog_.Update(std::clamp(value, 0, dialog_.GetRange()), message);
    }

private:
    static int style_of(const import_progress_request& request)
    {
        int style = wxPD_AUTO_HIDE | wxPD_APP_MODAL;
        if (request.can_cancel)
            style |= wxPD_CAN_ABORT;
        if (request.show_times)
            style |= wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME;
        return style;
    }
    // Shows the busy cursor as long as the progress object lives.
    wxBusyCursor busy_;
    wxProgressDialog dialog_;
};

} // namespace

std::unique_ptr<import_progress> toolkit_import_ui::open_progress(const import_progress_request& request)
{
    return std::make_unique<dialog_progress>(main_window_, request);
}

int toolkit_import_ui::choose(const wxString& title, const wxString& question, const std::vector<wxString>& lines)
{
    wxArrayString choices;
    for (const wxString& line : lines)
        choices.Add(line);
    wxSingleChoiceDialog dialog(main_window_, question, title, choices);
    // Cancelling gives -1; otherwise the result is an index into `lines`, whose order the choices
    // keep.
    if (dialog.ShowModal() != wxID_OK)
        return -1;
    return dialog.GetSelection();
}

bool toolkit_import_ui::ask_yes_no(const wxString& question, const wxString& title)
{
    // Any answer but Yes counts as no.
    return wxMessageBox(question, title, wxYES_NO | wxICON_QUESTION, main_window_) == wxYES;
}
