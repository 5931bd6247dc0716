// Handlers of the Scripts page: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

void MainFrame::OnScriptEditorLoad(wxCommandEvent&)
{
    note_unbuilt_handler("OnScriptEditorLoad");
}

void MainFrame::OnScriptEditorRun(wxCommandEvent&)
{
    note_unbuilt_handler("OnScriptEditorRun");
}

void MainFrame::OnScriptEditorSave(wxCommandEvent&)
{
    note_unbuilt_handler("OnScriptEditorSave");
}

void MainFrame::OnScriptOutputClear(wxCommandEvent&)
{
    note_unbuilt_handler("OnScriptOutputClear");
}

void MainFrame::OnScriptOutputSave(wxCommandEvent&)
{
    note_unbuilt_handler("OnScriptOutputSave");
}
