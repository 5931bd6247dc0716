// Handlers of the Pressure page: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

void MainFrame::OnAcceptCorrection(wxCommandEvent&)
{
    note_unbuilt_handler("OnAcceptCorrection");
}

void MainFrame::OnAutoCorrectPositions(wxCommandEvent&)
{
    note_unbuilt_handler("OnAutoCorrectPositions");
}

void MainFrame::OnCorrectPositions(wxCommandEvent&)
{
    note_unbuilt_handler("OnCorrectPositions");
}

void MainFrame::OnCorrectPressure(wxCommandEvent&)
{
    note_unbuilt_handler("OnCorrectPressure");
}

void MainFrame::OnCorrectionSweep(wxScrollEvent&)
{
    note_unbuilt_handler("OnCorrectionSweep");
}

void MainFrame::OnRejectCorrection(wxCommandEvent&)
{
    note_unbuilt_handler("OnRejectCorrection");
}
