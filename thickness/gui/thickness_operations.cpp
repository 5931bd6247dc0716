// The surface operations of the Thickness page: mapping, comparing, converting masses, loading
// and saving per-vertex results, and creating a cortical layer in another object.
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/cortical_surface_loss.h"
#include "segmentation/draw_task_page.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_operation_progress.h"
#include "thickness/gui/thickness_page.h"
#include "thickness/surface_linking.h"
#include "thickness/thickness_files.h"
#include "thickness/thickness_mapping.h"
#include "thickness/thickness_page_rules.h"
#include "thickness/thickness_surface_display.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <algorithm>

namespace {

// Marks a density that has not been entered. It is compared exactly, so it must stay equal to the
// constant of the same name in thickness_page.cpp, which parameter_entered writes.
constexpr double unset = 1e10;

// The chosen object's surface with its page; none without a page, a chosen object or a surface.
struct chosen_surface {
    thickness_page* page = nullptr;
    int object = -1;
    surface_interp* surface = nullptr;
};

// Callers need to test only the surface: when it is set, the page is there and the object number
// is in range. A null surface may still come with a page and an object number. In a script the
// Thickness task is opened first if asked for.
chosen_surface current_surface(MainFrame& frame, bool bring_forward)
{
    chosen_surface chosen;
    chosen.page = thickness_page::of(frame);
    if (!chosen.page)
        return {};
    if (bring_forward && res->in_script->read()) {
        wxCommandEvent event;
        frame.OnTaskThickness(event);
    }
    chosen.object = chosen.page->current_object();
    // The range test keeps -1, the answer when no surface is chosen, away from the surface
    // resources.
    if (chosen.object >= 0 && chosen.object < surface_resource_count)
        chosen.surface = res->surface(chosen.object)->read();
    return chosen;
}

// The file a results dialog chose; empty when cancelled.
wxString choose_results_file(MainFrame& frame, int object, bool loading)
{
    const wxFileName data_file = res->ascii_filename->read();
    // Opens in the data file's folder, volume included, and proposes no file name.
    wxFileDialog dialog(&frame, (loading ? "Load data for " : "Save data for ") + progress_object_name(object),
                        data_file.GetPath(wxPATH_GET_VOLUME), "", "Binary points file|*.bin|Surface file|*.wrl|All files|*.*",
                        loading ? wxFD_OPEN : wxFD_SAVE);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// The results file of a script run for the chosen object.
wxString script_results_file(const thickness_page& page, const wxString& suffix, const wxString& extension,
                             const char* error)
{
    // Loading asks for the suffix "_thick_dat" and the extension "bin"; saving passes no suffix
    // and the data file's own extension. The error is only logged, and the path is returned either
    // way.
    bool missing = false;
    const wxString path = script_results_path(res->script_results_dir->read(), res->script_results_name->read(),
                                              page.current_object_name(), suffix, extension, missing);
    if (missing)
        wxLogError("%s", error);
    return path;
}

// Frames may exist without holding contours, so a frame list that is not empty proves nothing and
// each frame is looked at until one has some. The object number is not checked here; the caller
// must have done so.
bool object_has_contours(int object)
{
    const contour_object& o = res->object->read()[object];
    return std::any_of(o.frames.begin(), o.frames.end(), [](const frame_contours& f) { return !f.contours.empty(); });
}

} // namespace

void MainFrame::OnThicknessSurfFit(wxCommandEvent&)
{
    const chosen_surface chosen = current_surface(*this, true);
    if (!chosen.surface)
        return;
    map_thickness(*chosen.surface);
    republish_surface(*chosen.surface);
    // Saving and creating a layer both work from mapped values, so they are opened after mapping.
    // Their handlers still check for those values themselves.
    for (wxWindow* w : std::initializer_list<wxWindow*>{chosen.page->save_results, chosen.page->alternate_surface,
                                                        chosen.page->create})
        w->Enable();
}

void MainFrame::OnThicknessSurfCompare(wxCommandEvent&)
{
    const chosen_surface chosen = current_surface(*this, true);
    if (!chosen.surface)
        return;
    // The alternate is passed only as an object number, and only the current surface is
    // republished afterwards.
    link_surface_points(*chosen.surface, chosen.page->alternate_object());
    republish_surface(*chosen.surface);
    chosen.page->save_results->Enable();
}

void MainFrame::OnThicknessConvertFWHM(wxCommandEvent&)
{
    const double density = res->thickness_b->read();
    // Without this test 1e10 would go into the conversion as if it were a real density.
    if (density == unset) {
        wxLogError("Set the cortical density before converting thickness from FWHM.");
        return;
    }
    const std::vector<surface_interp*> surfaces = object_surfaces();
    // Works on all that object_surfaces returns, not just the chosen surface, so it needs neither
    // page nor selection. The surfaces are converted first and then republished together in one
    // call.
    for (surface_interp* surface : surfaces)
        surface->convert_mass_to_thickness(density);
    republish_surfaces(surfaces);
}

void MainFrame::OnThicknessSurfLoad(wxCommandEvent&)
{
    const chosen_surface chosen = current_surface(*this, true);
    if (!chosen.surface)
        return;
    wxString file;
    // A script takes the path from its own resources, so no dialog waits for an answer. Outside a
    // script, a cancelled dialog gives an empty path and leaves the surface as it was.
    if (res->in_script->read()) {
        file = script_results_file(*chosen.page, "_thick_dat", "bin",
                                   "Error in Script. No surface selected prior to load surface results. See log for details.");
    } else {
        file = choose_results_file(*this, chosen.object, true);
        if (file.empty())
            return;
    }
    load_thickness(*chosen.surface, file);
    republish_surface(*chosen.surface);
}

void MainFrame::OnThicknessSurfSave(wxCommandEvent&)
{
    const chosen_surface chosen = current_surface(*this, true);
    // Without mapped values there is nothing to write, so this returns before a dialog opens.
    if (!chosen.surface || !chosen.surface->has_thickness())
        return;
    wxString file;
    if (res->in_script->read()) {
        file = script_results_file(*chosen.page, "", res->ascii_filename->read().GetExt(),
                                   "Error in Script. No surface selected prior to save surface results. See log for details.");
    } else {
        file = choose_results_file(*this, chosen.object, false);
        if (file.empty())
            return;
    }
    save_thickness(*chosen.surface, file, true);
}

// Builds the layer from the current surface and puts it in the alternate object. The conditions
// and the questions to the user come before the destination is cleared, so a refusal leaves its
// contours and surface in place.
void MainFrame::OnThicknessSurfCreate(wxCommandEvent&)
{
    thickness_page* page = thickness_page::of(*this);
    if (!page)
        return;
    const int destination = page->alternate_object(), source = page->current_object();
    if (destination == source) {
        wxMessageBox("Cannot create cortical layer object in same object position as original surface.",
                     "Invalid Destination Object", wxOK | wxICON_ERROR, this);
        return;
    }
    // The last object record is ruled out as a destination; the page's loops over objects and
    // surfaces stop at the same bound.
    if (source < 0 || destination < 0 || destination >= object_record_count - 1)
        return;
    const surface_interp* from = res->surface(source)->read();
    // The source must be a single mesh with both vertices and triangles; anything else ends the
    // operation without a message.
    if (!from || from->mesh_count() != 1 || from->meshes[0].vertices.empty() || from->meshes[0].triangles.empty())
        return;
    // A mesh alone is not enough: both the thickness and the offset values must be there.
    if (from->meshes[0].thickness.empty() || from->meshes[0].surface_offset.empty()) {
        wxLogWarning(" There are no mapped thickness values for this surface.");
        return;
    }
    // The question is asked only when the destination holds contours, since && skips the message
    // box otherwise.
    if (object_has_contours(destination)
        && wxMessageBox(" The current object is not empty.\n Creating a surface here will overwrite the current object.\n"
                        " Select OK to proceed and overwrite.",
                        "Overwrite object", wxOK | wxCANCEL | wxICON_WARNING, this)
               != wxOK)
        return;
    const auto ask = [this](const wxString& question) {
        return wxMessageBox(question, "Warning", wxOK | wxCANCEL | wxICON_WARNING, this) == wxOK;
    };
    // A true result stops the operation, although ask itself gives true for OK.
    if (confirm_cortical_surface_loss(destination, ask))
        return;
    // From here on the destination's old contours and surface are gone, so a check that may refuse
    // has to stay above this line.
    res->object->read()[destination].clear();
    release_object_surface(destination);
    const draw_task_page* draw = draw_task_page::of(*this);
    // Without a Draw page the resolution falls back to selection 5, and strength and smoothing to
    // 0.
    const int step = surface_resolution_step(draw ? draw->resolution->GetSelection() : 5);
    const int strength = draw ? draw->strength->GetSelection() : 0;
    const int smoothing = draw ? draw->smoothing->GetSelection() : 0;
    // Two switches packed into one number: objects add 1 and holes add 2, so both together give 3.
    const int connect = (res->surface_connect_objects->read() ? 1 : 0) + (res->surface_connect_holes->read() ? 2 : 0);
    wxProgressDialog progress("Creating Cortical Surface", "", 1000, nullptr,
                              wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME |
                                  wxPD_CAN_ABORT);
    progress.SetMinSize(wxSize(400, -1));
    // The progress dialog is a local of this handler, so the layer must not use the pointer to it
    // once the handler has returned.
    auto* layer = new surface_interp(step, strength, smoothing, connect, res->surface_cover->read(), destination,
                                     &progress, surface_layer, source);
    // The resource takes the raw pointer and this handler does not delete it. One call to
    // make_pending_writes_happen serves all three writes, so it has to stay last.
    res->surface(destination)->write(layer);
    res->object_flag->write_no_changeprocs();
    res->cont->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
}
