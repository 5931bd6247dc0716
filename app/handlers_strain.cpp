// Handlers of the Strain page: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

void MainFrame::OnStrainChangeTemplate(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainChangeTemplate");
}

void MainFrame::OnStrainPreset(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainPreset");
}
