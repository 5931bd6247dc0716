// Handlers of the Spine page: bound in the main frame's event table, each reporting that it was
// reached until that page is built.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

void MainFrame::OnSpineDeleteRow(wxCommandEvent&)
{
    note_unbuilt_handler("OnSpineDeleteRow");
}

void MainFrame::OnSpineLandmarkToggle(wxCommandEvent&)
{
    note_unbuilt_handler("OnSpineLandmarkToggle");
}

void MainFrame::OnSpineUseReslice(wxCommandEvent&)
{
    note_unbuilt_handler("OnSpineUseReslice");
}
