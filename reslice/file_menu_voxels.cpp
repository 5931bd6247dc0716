// The main window's File > Export voxels handler, over the reslice engines.
#include "app/main_frame.h"
#include "reslice/gui/voxel_export_command.h"

void MainFrame::OnFileExportVoxels(wxCommandEvent&)
{
    file_export_voxels(this);
}
