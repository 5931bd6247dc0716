// Handlers of the Fit shape model page: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

void MainFrame::OnSSMCompounding(wxScrollEvent&)
{
    note_unbuilt_handler("OnSSMCompounding");
}

void MainFrame::OnSSMDoICP(wxCommandEvent&)
{
    note_unbuilt_handler("OnSSMDoICP");
}

void MainFrame::OnSSMFitLandmarks(wxCommandEvent&)
{
    note_unbuilt_handler("OnSSMFitLandmarks");
}

void MainFrame::OnSSMLoadModel(wxCommandEvent&)
{
    note_unbuilt_handler("OnSSMLoadModel");
}

void MainFrame::OnSSMMapContours(wxCommandEvent&)
{
    note_unbuilt_handler("OnSSMMapContours");
}

void MainFrame::OnSSMMapPoints(wxCommandEvent&)
{
    note_unbuilt_handler("OnSSMMapPoints");
}

void MainFrame::OnSSMRegistrationType(wxCommandEvent&)
{
    note_unbuilt_handler("OnSSMRegistrationType");
}

void MainFrame::OnSSMSaveSurface(wxCommandEvent&)
{
    note_unbuilt_handler("OnSSMSaveSurface");
}

void MainFrame::OnSSMSearchRange(wxScrollEvent&)
{
    note_unbuilt_handler("OnSSMSearchRange");
}
