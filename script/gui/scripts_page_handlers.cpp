// The main window's handlers of the Scripts page's buttons.
#include "app/main_frame.h"
#include "script/gui/scripts_page.h"

// With scripts null the click does nothing, as in the handlers below.
void MainFrame::OnScriptEditorLoad(wxCommandEvent&)
{
    if (scripts != nullptr)
        scripts->load_script();
}

void MainFrame::OnScriptEditorRun(wxCommandEvent&)
{
    if (scripts != nullptr)
        scripts->run_editor_script();
}

// Takes the same path as the save before a run, so it also derives a new debug file name.
void MainFrame::OnScriptEditorSave(wxCommandEvent&)
{
    if (scripts != nullptr)
        scripts->save_script_for_run();
}

void MainFrame::OnScriptOutputClear(wxCommandEvent&)
{
    if (scripts != nullptr)
        scripts->clear_output();
}

// Writes the output box, not the script.
void MainFrame::OnScriptOutputSave(wxCommandEvent&)
{
    if (scripts != nullptr)
        scripts->save_output();
}
