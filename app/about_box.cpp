/*
 * Builds a common description of the program, lets each of the two public functions adapt its own
 * copy and shows it modally, so both return only once the dialog has closed. The start-up box adds
 * an icon, points to another web site and can close itself after a given time.
 */
#include "app/about_box.h"

#include "app/tool_icons.h"
#include "resources/shared_constants.h"

#include <wx/aboutdlg.h>
#include <wx/app.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/timer.h>

namespace {

const wxString program_web_site = "https://quorvane.example.org/";
const wxString notice = "Copyright (C) the Quorvane developers. Provided as is, without any warranty.";

wxString version_text()
{
    return wxString(version_string) + " Rev: 1st Nov 2023";
}

wxAboutDialogInfo common_info()
{
    wxAboutDialogInfo info;
    info.SetName("Quorvane");
    info.SetVersion(version_text(), wxEmptyString);
    info.SetCopyright(notice);
    info.SetWebSite(program_web_site, wxEmptyString);
    return info;
}

// The toolkit's generic About dialog, always modal (on some platforms the toolkit's own helper
// shows it modeless and returns at once).
void show_modal_about(const wxAboutDialogInfo& info, int close_after_ms = 0)
{
    // The dialog destroys itself when it is closed with its button; otherwise it goes here.
    auto* dialog = new wxGenericAboutDialog(info, nullptr);
    // Being local, the timer stops when the function returns, so its handler cannot use the dialog
    // pointer afterwards.
    wxTimer closer;
    // With zero or less no timer runs and the box waits for the user.
    if (close_after_ms > 0) {
        closer.Bind(wxEVT_TIMER, [dialog](wxTimerEvent&) {
            // EndModal is valid only while the modal loop runs, and the user may have closed the
            // box first.
            if (dialog->IsModal())
                dialog->EndModal(wxID_OK);
        });
        closer.StartOnce(close_after_ms);
    }
    dialog->ShowModal();
    // A dialog already queued for deletion must not be destroyed a second time.
    if (!wxPendingDelete.Member(dialog))
        dialog->Destroy();
}

} // namespace

void show_startup_about_box(int close_after_ms)
{
    wxAboutDialogInfo info = common_info();
    info.SetIcon(program_icon(64));
    info.SetDescription("Quorvane is no longer being developed or actively supported.\n"
                        "If you are *NOT* using Quorvane for 3D ultrasound, you should use Veltrane instead.\n"
                        "Please obtain a copy of Veltrane from:");
    // Replaces the program's own site set by common_info.
    info.SetWebSite("https://veltrane.example.org/", wxEmptyString);
    show_modal_about(info, close_after_ms);
}

void show_help_about_box()
{
    wxAboutDialogInfo info = common_info();
    info.SetDescription("Quorvane: freehand three-dimensional ultrasound.\n"
                        "Written by the Quorvane development team.\n"
                        "Contact: the team's mailing list, team@quorvane.example.org");
    show_modal_about(info);
}
