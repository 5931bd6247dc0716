// The density estimate of the Thickness page: bound in the main frame's event table now, filled
// in when it is built. Until then it only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

void MainFrame::OnEstimateCorticalDensity(wxCommandEvent&)
{
    note_unbuilt_handler("OnEstimateCorticalDensity");
}
