// Handlers of the Templates page: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>
#include <wx/listctrl.h>

void MainFrame::OnTemplateActivated(wxListEvent&)
{
    note_unbuilt_handler("OnTemplateActivated");
}

void MainFrame::OnTemplatesFolder(wxCommandEvent&)
{
    note_unbuilt_handler("OnTemplatesFolder");
}
