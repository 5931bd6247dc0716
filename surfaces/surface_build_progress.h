#pragma once
// How a build reports into its progress dialog: the program installs the dialog's update;
// false means the user cancelled. Without it a build runs to the end unreported.
#include <wx/string.h>

#include <functional>

class wxProgressDialog;

using surface_progress_update = std::function<bool(wxProgressDialog* dialog, int value, const wxString& message)>;

inline surface_progress_update& installed_surface_progress_update()
{
    static surface_progress_update update;
    return update;
}
