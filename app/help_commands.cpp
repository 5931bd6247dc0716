// The Help menu: the help window at the page that suits what the user is doing, and About.
#include "app/main_frame.h"

#include "app/about_box.h"

#include <wx/log.h>

void MainFrame::OnHelpIndex(wxCommandEvent&)
{
    if (help_available)
        help_controller.Display(help_page);
    else
        wxLogError("Failed to load help file quorvane_help.zip\nHelp menu item is disabled.");
}

void MainFrame::OnHelpAbout(wxCommandEvent&)
{
    show_help_about_box();
}
