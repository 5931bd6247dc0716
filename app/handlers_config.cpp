// Handlers of the configuration dialogs: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

void MainFrame::OnRFDisplay(wxCommandEvent&)
{
    note_unbuilt_handler("OnRFDisplay");
}

void MainFrame::OnRFDisplayScale(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFDisplayScale");
}

void MainFrame::OnRFDualDisplay(wxCommandEvent&)
{
    note_unbuilt_handler("OnRFDualDisplay");
}

void MainFrame::OnRFFilter(wxCommandEvent&)
{
    note_unbuilt_handler("OnRFFilter");
}

void MainFrame::OnRFPersistence(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFPersistence");
}

void MainFrame::OnRFRangeOffset(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFRangeOffset");
}

