// The main window's handlers of the Fit shape model page and its change procedure.
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "surfaces/fit_model.h"
#include "surfaces/gui/fit_model_task_page.h"
#include "surfaces/surface_build_progress.h"
#include "surfaces/surface_file.h"
#include "surfaces/surface_interp.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

// Needs res and a current fit model to exist, because the result is a reference and there is no
// null case for callers to test.
fit_model& shape_model()
{
    return *res->fit_model->current_value();
}

// The view redraws from the model surface's resource, written with its own value.
void redraw_model_surface()
{
    res->surface200->write(res->surface200->current_value());
}

} // namespace

// The page's change procedure is held with the frame's page procedures, which the frame
// removes at shutdown before its windows go.
void MainFrame::CreateFitModelTaskPage(wxNotebook* notebook)
{
    auto* page = new fit_model_task_page(notebook, *this);
    // One procedure object serves all five resources. FitModelChanged therefore asks each resource
    // whether it changed, and a resource tested there must also be listed here or its change alone
    // would not reach the page.
    auto* procedure =
        page_listeners.adopt(new pmf_functor<fit_model_task_page>(page, &fit_model_task_page::FitModelChanged));
    for (base_res_t* resource : std::initializer_list<base_res_t*>{
             res->object_flag, res->current_max_objects, res->landmark, res->buf_frames, res->new_shape_model})
        resource->add_proc(procedure);
}

void MainFrame::OnSSMLoadModel(wxCommandEvent&)
{
    fit_model_task_page* page = fit_model_task_page::of(*this);
    wxFileDialog dialog(this, "Open ply file", "", "", "PLY file|*.ply", wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    if (page == nullptr || dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = dialog.GetPath();
    // Result 0 is success, 1 a failed ply file and any other value a failed ssm file. Both
    // failures put the label back to the no-model text.
    switch (shape_model().parse_ply_and_ssm_files(path)) {
    case 0: page->model_name->SetLabel(wxFileName(path).GetName()); break;
    case 1:
        page->model_name->SetLabel(no_shape_model);
        wxLogWarning("Could not parse ply file\nShape model cleared");
        break;
    default:
        page->model_name->SetLabel(no_shape_model);
        wxLogWarning("Could not parse ssm file\nShape model cleared");
    }
}

void MainFrame::OnSSMFitLandmarks(wxCommandEvent&)
{
    // SetValue sends no scroll event, so this only resets the slider. The registration below runs
    // even when there is no page.
    if (fit_model_task_page* page = fit_model_task_page::of(*this))
        page->modes->SetValue(0);
    shape_model().register_landmarks();
}

void MainFrame::OnSSMMapPoints(wxCommandEvent&)
{
    // The choice lists objects from 0 without gaps, so the selected position is the object number
    // itself.
    if (fit_model_task_page* page = fit_model_task_page::of(*this))
        shape_model().points_from_object(page->points_from->GetSelection());
}

void MainFrame::OnSSMSearchRange(wxScrollEvent&)
{
    // The new range is published before the model reacts, so a redraw started by that reaction
    // already finds it in the page values.
    if (fit_model_task_page* page = fit_model_task_page::of(*this))
        page->publish_review_values();
    shape_model().search_range_changed();
}

// Only relabels and resets the slider. The model takes up the new type when the next registration
// is started.
void MainFrame::OnSSMRegistrationType(wxCommandEvent&)
{
    if (fit_model_task_page* page = fit_model_task_page::of(*this))
        page->show_registration_type(page->lad_selected());
}

void MainFrame::OnSSMDoICP(wxCommandEvent&)
{
    fit_model_task_page* page = fit_model_task_page::of(*this);
    fit_model& model = shape_model();
    if (page == nullptr)
        return;
    if (model.target.count == 0) {
        wxLogWarning("First map some points from one of the objects");
        return;
    }
    const int iterations = page->iterations->GetValue();
    wxProgressDialog dialog("Shape model registration", "", iterations, nullptr,
                            wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME |
                                wxPD_REMAINING_TIME);
    dialog.SetSize(400, -1);
    const int flexibility = page->modes->GetValue();
    // A more flexible fit gets a smaller radius: with flexibility 1 it is 5 times the hint, with 5
    // the hint itself and with 10 half of it. Zero is handled apart to avoid the division and
    // gives radius 0.
    model.lad_radius = flexibility < 1 ? 0 : 5.0 / flexibility * model.lad_radius_hint;
    // The same slider counts SSM modes or LAD flexibility, so its value is stored in both roles.
    // Both fields are set before prepare_shape and the fits, which would otherwise run with the
    // settings of the last registration.
    model.modes_in_use = flexibility;
    model.prepare_shape();
    const surface_progress_update& update = installed_surface_progress_update();
    for (int i = 0; i < iterations; ++i) {
        // Without an installed update function all iterations run and cannot be cancelled. A
        // cancel stops before the next fit and keeps the result of those already done.
        if (update && !update(&dialog, i, wxString::Format("Iteration %i of %i", i, iterations)))
            break;
        model.fit_ssm();
    }
}

void MainFrame::OnSSMCompounding(wxScrollEvent&)
{
    if (fit_model_task_page* page = fit_model_task_page::of(*this))
        page->publish_review_values();
    // Compounding changes only what is displayed, so a redraw is enough and nothing is fitted
    // again.
    redraw_model_surface();
}

void MainFrame::OnSSMMapContours(wxCommandEvent&)
{
    if (fit_model_task_page* page = fit_model_task_page::of(*this))
        shape_model().contours_to_object(page->contours_to->GetSelection());
}

void MainFrame::OnSSMSaveSurface(wxCommandEvent&)
{
    // Checked before the dialog opens, so the user is not asked for a file name when there is
    // nothing to save.
    const surface_interp* surface = res->surface200->current_value();
    if (surface == nullptr) {
        wxLogWarning("First load a shape model");
        return;
    }
    wxFileDialog dialog(this, "Save model surface as", res->ascii_filename->current_value().GetPath(), "",
                        "VRML file|*.wrl|PLY file|*.ply|All files|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Filter positions count from 0, so this preselects PLY.
    dialog.SetFilterIndex(1);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The chosen filter decides the format, not the typed extension: a name ending in .ply under
    // "All files" has filter index 2 and is not saved as PLY.
    const bool ply = dialog.GetFilterIndex() == 1;
    // Written beside the chosen file and put in its place when complete: a failure keeps the old file.
    if (!save_surfaces_to_file(dialog.GetPath(), {surface}, ply))
        wxLogError("Error opening surface file for writing\n");
}
