// Handlers of the File menu and the Templates page: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>
#include <wx/listctrl.h>

void MainFrame::OnExportVolumesSlider(wxScrollEvent&)
{
    note_unbuilt_handler("OnExportVolumesSlider");
}

void MainFrame::OnFileExportFrames(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileExportFrames");
}

void MainFrame::OnFileExportVolumes(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileExportVolumes");
}

void MainFrame::OnFileExportVoxels(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileExportVoxels");
}

void MainFrame::OnFileNew(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileNew");
}

void MainFrame::OnFileOpen(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileOpen");
}

void MainFrame::OnFileOpenDir(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileOpenDir");
}

void MainFrame::OnFileOpenTemplate(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileOpenTemplate");
}


void MainFrame::OnFileSave(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileSave");
}

void MainFrame::OnFileSaveTemplate(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileSaveTemplate");
}

void MainFrame::OnFileSaveas(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileSaveas");
}

void MainFrame::OnTemplateActivated(wxListEvent&)
{
    note_unbuilt_handler("OnTemplateActivated");
}

void MainFrame::OnTemplatesFolder(wxCommandEvent&)
{
    note_unbuilt_handler("OnTemplatesFolder");
}

// File > Quit: a close that cannot be vetoed, through the frame's close handler.
void MainFrame::OnFileQuit(wxCommandEvent&)
{
    Close(true);
}
