/*
 * Leads the user from the current reslice view to a voxel file: it finds the engine to export
 * from, offers the resolutions with their approximate sizes, asks for a file and starts the
 * export. Returning early at any step leaves no file written.
 */
#include "reslice/gui/voxel_export_command.h"

#include "files/frame_pictures.h"
#include "reslice/reslice_internals.h"
#include "reslice/voxel_export.h"
#include "resources/resource_record.h"

#include <wx/arrstr.h>
#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/log.h>

void file_export_voxels(wxWindow* parent)
{
    const int entry = voxel_export_entry();
    if (entry < 0) {
        wxLogError("Voxels are exported along a reslice: show the Reslice, Ortho, Isocentre or Pressure view page "
                   "first.");
        return;
    }
    reslice_internals& engine = *res->reslice->read()[entry].owner;
    // Must come before the description is used: the extent limits give the depth from which the
    // sizes in the choice labels are worked out.
    refresh_voxel_extent(engine);
    const reslice_info& d = engine.description();
    const double pixel_cm = res->xscale->read();
    wxArrayString choices;
    for (const wxString& label : voxel_choice_labels(d.width, d.height, d.extent_max - d.extent_min, pixel_cm))
        choices.Add(label);
    wxSingleChoiceDialog resolution(parent, "Resolution and slice spacing of output data\n(and approximate size in Mb)",
                                    "Export voxel resolution", choices, static_cast<void**>(nullptr),
                                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxOK | wxCANCEL | wxCENTRE);
    if (resolution.ShowModal() != wxID_OK || resolution.GetSelection() < 0)
        return;
    wxFileDialog file(parent, "Export voxels as", res->ascii_filename->read().GetPath(wxPATH_GET_VOLUME), wxString(),
                      export_wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (file.ShowModal() != wxID_OK)
        return;
    // The chosen step is found again from its position in the list, so voxel_choice_labels and
    // voxel_step_of_choice must keep the same order and be given the same pixel_cm.
    export_voxels(engine, {voxel_step_of_choice(resolution.GetSelection(), pixel_cm), file.GetPath(),
                           file.GetFilterIndex()});
}
