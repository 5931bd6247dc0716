// Configuration mode and protected mode: the GUI menu's mode item switches between them behind
// the access password; GUI > Set access password changes it.
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "resources/resource_record.h"

#include <wx/log.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textdlg.h>

namespace {

// Accepted besides the user's password, so that a forgotten password can be replaced.
const wxString master_password = "7lumb%q";
// Menu positions count from 0, so this is the third menu of the bar.
constexpr int configure_menu_position = 2;
constexpr std::initializer_list<int> protected_items = {ID_FILE_SAVE_TEMPLATE, ID_TASK_RECORD,
                                                        ID_TASK_PROBE_CALIB,   ID_TASK_CAL_WITH_POINTER,
                                                        ID_TASK_ISOCENTRE,     ID_TASK_POINTER,
                                                        ID_GUI_PASSWORD};
// Page 0 is left out because protected mode switches to it and keeps it usable.
constexpr std::initializer_list<int> protected_task_pages = {1, 2, 5, 3, 4};

wxString ask_password(wxWindow* parent, const wxString& message)
{
    // Lower case makes passwords independent of capitals. A cancelled dialog gives an empty
    // string, like an empty entry.
    return wxGetPasswordFromUser(message, "Enter password", wxEmptyString, parent).Lower();
}

} // namespace

// The menu item asks for the password in both directions. An event with another identifier
// switches the mode without asking.
void MainFrame::OnGUIConfig(wxCommandEvent& event)
{
    if (event.GetId() == ID_GUI_CONFIG) {
        const wxString entry = ask_password(this, "Please enter access password");
        // Both sides in lower case: a password edited in the settings file with capitals still matches.
        if (entry != res->password->read().Lower() && entry != master_password) {
            wxLogWarning("Access password not recognised - remaining in current mode");
            return;
        }
    }
    // The menu label itself holds the current mode. GetLabelText strips the mnemonic mark, so this
    // text must match the label set in enter_configuration_mode; if only one is changed, protected
    // mode can no longer be entered.
    if (wxMenuItem::GetLabelText(gui_menu->GetLabel(ID_GUI_CONFIG)) == "Start protected mode")
        enter_protected_mode();
    else
        enter_configuration_mode();
}

void MainFrame::enter_protected_mode()
{
    // The pages are switched first, so that the user is not left on a task page that is about to
    // be disabled.
    select_task_page(0);
    select_view_page(3);
    gui_menu->SetLabel(ID_GUI_CONFIG, "Enable &config mode");
    gui_menu->SetHelpString(ID_GUI_CONFIG, "Enable the task pages and controls for configuring quorvane");
    menu_bar->EnableTop(configure_menu_position, false);
    for (int id : protected_items)
        menu_bar->Enable(id, false);
    for (int page : protected_task_pages)
        task_notebook->GetPage(page)->Enable(false);
}

// Enables what enter_protected_mode disabled, from the same lists, but leaves the selected pages
// as they are.
void MainFrame::enter_configuration_mode()
{
    gui_menu->SetLabel(ID_GUI_CONFIG, "Start &protected mode");
    gui_menu->SetHelpString(ID_GUI_CONFIG, "Disable all task pages and controls for configuring quorvane");
    menu_bar->EnableTop(configure_menu_position, true);
    for (int id : protected_items)
        menu_bar->Enable(id, true);
    for (int page : protected_task_pages)
        task_notebook->GetPage(page)->Enable(true);
}

void MainFrame::OnGUIPassword(wxCommandEvent&)
{
    const wxString first = ask_password(this, "Please enter new access password");
    // Also ends a cancelled dialog, whose empty string is too short.
    if (first.length() < 6) {
        wxLogWarning("Passwords must contain at least six characters");
        return;
    }
    const wxString second = ask_password(this, "Please re-type new access password");
    // Both entries are already in lower case, so "Abcdef" and "abcDEF" agree and "abcdef" is
    // stored.
    if (first != second) {
        wxLogWarning("New passwords differ - keeping original password");
        return;
    }
    res->password->write(first);
}
