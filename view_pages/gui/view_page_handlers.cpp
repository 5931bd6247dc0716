// The main window's handlers of the view pages' controls and change procedures: each finds
// its page and hands the event on.
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "resources/resource_record.h"
#include "view_pages/gui/isocentre_view_page.h"
#include "view_pages/gui/ortho_view_page.h"
#include "view_pages/gui/panorama_view_page.h"
#include "view_pages/gui/pressure_view_page.h"
#include "view_pages/gui/reslice_view_page.h"
#include "view_pages/gui/rf_scope_view_page.h"
#include "view_pages/gui/spine_view_page.h"
#include "view_pages/gui/thickness_view_page.h"

#include <wx/grid.h>

namespace {

// Runs `action` on the frame's page of that class, when it exists.
template <typename Page, typename Action>
void on_page(const MainFrame& frame, Action action)
{
    // The page is looked up afresh on each call, so no pointer is kept here that could outlive its
    // page. A null result, from a missing notebook or from no child of that class, drops the event
    // without a message. The action runs before on_page returns, which is why the handlers may
    // capture their event by reference.
    if (Page* page = view_page_of<Page>(frame))
        action(*page);
}

} // namespace

// The change procedures take no arguments, so a page has to read the new state for itself in
// changed(). The page class is named just once, as the template argument, and the lambda's auto&
// takes its type from it; a page class without changed() fails to compile here.
void MainFrame::OrthoViewChanged() { on_page<ortho_view_page>(*this, [](auto& p) { p.changed(); }); }
void MainFrame::ResliceViewChanged() { on_page<reslice_view_page>(*this, [](auto& p) { p.changed(); }); }
void MainFrame::IsocentreViewChanged() { on_page<isocentre_view_page>(*this, [](auto& p) { p.changed(); }); }
void MainFrame::PanoramaViewChanged() { on_page<panorama_view_page>(*this, [](auto& p) { p.changed(); }); }
void MainFrame::PressureViewChanged() { on_page<pressure_view_page>(*this, [](auto& p) { p.changed(); }); }
void MainFrame::ThicknessViewChanged() { on_page<thickness_view_page>(*this, [](auto& p) { p.changed(); }); }
// The page can be missing when a change procedure runs; on_page then does nothing, so no test is
// needed at the caller.
void MainFrame::RFScopeViewChanged() { on_page<rf_scope_view_page>(*this, [](auto& p) { p.changed(); }); }
void MainFrame::SpineViewChanged() { on_page<spine_view_page>(*this, [](auto& p) { p.changed(); }); }

// Ortho page.
void MainFrame::OnOrthoThickness(wxScrollEvent& e) { on_page<ortho_view_page>(*this, [&e](auto& p) { p.thickness_scrolled(e); }); }
// The whole scroll event goes to the page, which takes the position from it. The RF Oscilloscope
// handlers below pass the plain position instead, so the two groups of page methods have different
// signatures.
void MainFrame::OnOrthoOpacity(wxScrollEvent& e) { on_page<ortho_view_page>(*this, [&e](auto& p) { p.opacity_scrolled(e); }); }
void MainFrame::OnOrthoCompounding(wxCommandEvent&) { on_page<ortho_view_page>(*this, [](auto& p) { p.compounding_chosen(); }); }
void MainFrame::OnOrthoFaster(wxCommandEvent&) { on_page<ortho_view_page>(*this, [](auto& p) { p.faster_clicked(); }); }
// The event's selection is not passed on. An item's place in the crop list is not its object's
// index, because crop_choice_items leaves out objects without a surface; the item's own value has
// to be used.
void MainFrame::OnOrthoCropSurface(wxCommandEvent&) { on_page<ortho_view_page>(*this, [](auto& p) { p.crop_chosen(); }); }
void MainFrame::OnOrthoCentre(wxCommandEvent&) { on_page<ortho_view_page>(*this, [](auto& p) { p.centre_on_frame(); }); }
// The left image is saved with 2 and the right one with 1, so the numbers run against the order on
// screen. Number and dialog title have to be changed together, or the title would name the wrong
// reslice.
void MainFrame::OnOrthoSaveLeft(wxCommandEvent&) { on_page<ortho_view_page>(*this, [](auto& p) { p.save(2, "Save left reslice as"); }); }
void MainFrame::OnOrthoSaveRight(wxCommandEvent&) { on_page<ortho_view_page>(*this, [](auto& p) { p.save(1, "Save right reslice as"); }); }

// Reslice page.
void MainFrame::OnResliceThickness(wxScrollEvent& e) { on_page<reslice_view_page>(*this, [&e](auto& p) { p.thickness_scrolled(e); }); }
void MainFrame::OnResliceOpacity(wxScrollEvent& e) { on_page<reslice_view_page>(*this, [&e](auto& p) { p.opacity_scrolled(e); }); }
void MainFrame::OnResliceWidth(wxScrollEvent& e) { on_page<reslice_view_page>(*this, [&e](auto& p) { p.width_scrolled(e); }); }
void MainFrame::OnResliceHeight(wxScrollEvent& e) { on_page<reslice_view_page>(*this, [&e](auto& p) { p.height_scrolled(e); }); }
// sweep_controls enables this slider only with at least two sweeps, no contours and partitioning
// switched on, so it depends on the check box handled by OnReslicePartitioning.
void MainFrame::OnResliceSweepAdjust(wxScrollEvent& e) { on_page<reslice_view_page>(*this, [&e](auto& p) { p.sweep_adjustment_scrolled(e); }); }
// The slider counts sweeps from 1 while the shown sweep counts from 0: sweep_controls turns shown
// sweep 0 into slider value 1. A position taken from this event is therefore one more than the
// sweep's index.
void MainFrame::OnResliceSweepNumber(wxScrollEvent& e) { on_page<reslice_view_page>(*this, [&e](auto& p) { p.sweep_number_scrolled(e); }); }
void MainFrame::OnReslicePartitioning(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.partitioning_clicked(); }); }
// The sweep number slider is enabled only while single sweep is on, so this click also bears on
// whether OnResliceSweepNumber can be reached.
void MainFrame::OnResliceSingleSweep(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.single_sweep_clicked(); }); }
void MainFrame::OnResliceCompounding(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.compounding_chosen(); }); }
void MainFrame::OnResliceFaster(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.faster_clicked(); }); }
void MainFrame::OnResliceCropSurface(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.crop_chosen(); }); }
// The rule for this move is flipped_plane, which changes the plane's side and leaves its centre
// and up point alone.
void MainFrame::OnResliceFlip(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.flip(); }); }
// The rule for this move is rotated_half_turn, which changes the up point alone, so the plane
// itself stays where it is.
void MainFrame::OnResliceRotate180(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.rotate_half_turn(); }); }
void MainFrame::OnResliceLocateFrame(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.locate_to_frame(); }); }
void MainFrame::OnResliceLocateMinVoxels(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.locate_for_minimum_voxels(); }); }
// The rule for this move is plane_through_landmarks, which also gives a usable plane when
// landmarks coincide or lie on one line.
void MainFrame::OnResliceLocateLandmarks(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.locate_to_landmarks(); }); }
void MainFrame::OnResliceSave(wxCommandEvent&) { on_page<reslice_view_page>(*this, [](auto& p) { p.save(); }); }

// Isocentre, Panorama and Pressure pages.
void MainFrame::OnIsocentreViewSave(wxCommandEvent&) { on_page<isocentre_view_page>(*this, [](auto& p) { p.save(); }); }
// Neither the event nor a check state is handed on, so the page has to know the present alignment
// state in order to toggle it.
void MainFrame::OnPanoramaAlign(wxCommandEvent&) { on_page<panorama_view_page>(*this, [](auto& p) { p.toggle_alignment(); }); }
void MainFrame::OnPanoramaSave(wxCommandEvent&) { on_page<panorama_view_page>(*this, [](auto& p) { p.save(); }); }
void MainFrame::OnPressureViewApply(wxCommandEvent&) { on_page<pressure_view_page>(*this, [](auto& p) { p.toggle_clicked(); }); }
void MainFrame::OnPressureViewSave(wxCommandEvent&) { on_page<pressure_view_page>(*this, [](auto& p) { p.save(); }); }

// Thickness page.
namespace {
// Gives the ten choices and sliders of the page a single way in, setting_moved, which tells them
// apart by id. The id is the constant named by the handler and not the event's own, so a handler
// called with some other event still reaches the right setting.
void thickness_setting(MainFrame& frame, int id, int value)
{
    on_page<thickness_view_page>(frame, [id, value](auto& p) { p.setting_moved(id, value); });
}
// Passes the id alone, without the box's new state, so the page has to get that state itself. This
// differs from OnRFScopeAxes, which passes the state along.
void thickness_check(MainFrame& frame, int id)
{
    on_page<thickness_view_page>(frame, [id](auto& p) { p.check_clicked(id); });
}
} // namespace
// For the two choices the value is the zero-based index of the chosen item, so reordering the
// items of the control changes what the page receives.
void MainFrame::OnThicknessViewMap(wxCommandEvent& e) { thickness_setting(*this, ID_THICKNESS_VIEW_MAP, e.GetSelection()); }
void MainFrame::OnThicknessViewColour(wxCommandEvent& e) { thickness_setting(*this, ID_THICKNESS_VIEW_COLOUR, e.GetSelection()); }
// From here to the distance reject handler the value is the raw integer slider position. No unit
// conversion is done on this side, whatever unit the id names, so any scaling belongs in the page.
void MainFrame::OnThicknessViewScaleMM(wxScrollEvent& e) { thickness_setting(*this, ID_THICKNESS_VIEW_SCALE_MM, e.GetPosition()); }
void MainFrame::OnThicknessViewScaleHU(wxScrollEvent& e) { thickness_setting(*this, ID_THICKNESS_VIEW_SCALE_HU, e.GetPosition()); }
void MainFrame::OnThicknessViewZeroHU(wxScrollEvent& e) { thickness_setting(*this, ID_THICKNESS_VIEW_ZERO_HU, e.GetPosition()); }
void MainFrame::OnThicknessViewScaleHUmm(wxScrollEvent& e) { thickness_setting(*this, ID_THICKNESS_VIEW_SCALE_HU_MM, e.GetPosition()); }
void MainFrame::OnThicknessViewSmooth(wxScrollEvent& e) { thickness_setting(*this, ID_THICKNESS_VIEW_SMOOTH, e.GetPosition()); }
void MainFrame::OnThicknessViewSmoothFill(wxScrollEvent& e) { thickness_setting(*this, ID_THICKNESS_VIEW_SMOOTH_FILL, e.GetPosition()); }
void MainFrame::OnThicknessViewOutlierReject(wxScrollEvent& e) { thickness_setting(*this, ID_THICKNESS_VIEW_OUTLIER_REJECT, e.GetPosition()); }
void MainFrame::OnThicknessViewDistanceReject(wxScrollEvent& e) { thickness_setting(*this, ID_THICKNESS_VIEW_DISTANCE_REJECT, e.GetPosition()); }
// The three check handlers differ only in their id; a wrong constant would compile and act on
// another box.
void MainFrame::OnThicknessViewData(wxCommandEvent&) { thickness_check(*this, ID_THICKNESS_VIEW_DATA); }
void MainFrame::OnThicknessViewModel(wxCommandEvent&) { thickness_check(*this, ID_THICKNESS_VIEW_MODEL); }
void MainFrame::OnThicknessViewDeconvolved(wxCommandEvent&) { thickness_check(*this, ID_THICKNESS_VIEW_DECONVOLVED); }

// RF Oscilloscope page.
void MainFrame::OnRFScopeDisplayType(wxCommandEvent& e) { on_page<rf_scope_view_page>(*this, [&e](auto& p) { p.display_chosen(e.GetSelection()); }); }
// The page gets a plain integer, so its method does not depend on the kind of event. Angles count
// from 1, as rf_angle_range gives them.
void MainFrame::OnRFScopeAngle(wxScrollEvent& e) { on_page<rf_scope_view_page>(*this, [&e](auto& p) { p.angle_moved(e.GetPosition()); }); }
void MainFrame::OnRFScopeVectors(wxScrollEvent& e) { on_page<rf_scope_view_page>(*this, [&e](auto& p) { p.vectors_moved(e.GetPosition()); }); }
// Start vectors count from 0, unlike the angle and the vector count, as rf_start_vector_range
// gives them.
void MainFrame::OnRFScopeStartVector(wxScrollEvent& e) { on_page<rf_scope_view_page>(*this, [&e](auto& p) { p.start_vector_moved(e.GetPosition()); }); }
void MainFrame::OnRFScopeSamples(wxScrollEvent& e) { on_page<rf_scope_view_page>(*this, [&e](auto& p) { p.samples_moved(e.GetPosition()); }); }
// Start samples also count from 0, while the sample count handled above is at least 2.
void MainFrame::OnRFScopeStartSample(wxScrollEvent& e) { on_page<rf_scope_view_page>(*this, [&e](auto& p) { p.start_sample_moved(e.GetPosition()); }); }
void MainFrame::OnRFScopeGain(wxScrollEvent& e) { on_page<rf_scope_view_page>(*this, [&e](auto& p) { p.gain_moved(e.GetPosition()); }); }
// The state is taken from the event, so the page receives the box's new value and need not query
// the control.
void MainFrame::OnRFScopeAxes(wxCommandEvent& e) { on_page<rf_scope_view_page>(*this, [&e](auto& p) { p.axes_clicked(e.IsChecked()); }); }

// Spine page.
void MainFrame::OnSpineViewFlip(wxCommandEvent&) { on_page<spine_view_page>(*this, [](auto& p) { p.flip(); }); }
void MainFrame::OnSpineViewCoronal3D(wxCommandEvent&) { on_page<spine_view_page>(*this, [](auto& p) { p.coronal_3d(); }); }
void MainFrame::OnSpineViewLandmarkNames(wxCommandEvent&) { on_page<spine_view_page>(*this, [](auto& p) { p.landmark_names_clicked(); }); }
void MainFrame::OnSpineViewSaveImage(wxCommandEvent&) { on_page<spine_view_page>(*this, [](auto& p) { p.save_image(); }); }
// Export also needs the page: without a spine page nothing is exported, and no message comes from
// here.
void MainFrame::OnExportSpineData(wxCommandEvent&) { on_page<spine_view_page>(*this, [](auto& p) { p.export_table(); }); }

// Works on the landmark resource directly and not through on_page, so it runs whether or not a
// spine page exists. The selected range is not read from the event either.
void MainFrame::OnSpineViewGridSelect(wxGridRangeSelectEvent& event)
{
    // The change procedure recomputes the Cobb angle with the new selection.
    res->landmark->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
    // Skip lets the event go on to further handlers, the grid's own among them; without it
    // processing would end here.
    event.Skip();
}
