// Handlers of the view pages and the grab commands: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>
#include <wx/grid.h>

// Neither reads the spine table nor opens a file, so it needs no recorded data to be present.
void MainFrame::OnExportSpineData(wxCommandEvent&)
{
    note_unbuilt_handler("OnExportSpineData");
}

// The four grab commands each have a handler, so the event's id is not needed to tell which
// picture was asked for.
void MainFrame::OnFileGrab3D(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileGrab3D");
}

void MainFrame::OnFileGrabCentre(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileGrabCentre");
}

void MainFrame::OnFileGrabReview(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileGrabReview");
}

void MainFrame::OnFileGrabRight(wxCommandEvent&)
{
    note_unbuilt_handler("OnFileGrabRight");
}

void MainFrame::OnIsocentreViewSave(wxCommandEvent&)
{
    note_unbuilt_handler("OnIsocentreViewSave");
}

// The Ortho planes get their centre from FindLocation, through place_plane; this handler leaves
// that centre and the plane constant as they are.
void MainFrame::OnOrthoCentre(wxCommandEvent&)
{
    note_unbuilt_handler("OnOrthoCentre");
}

// The Ortho and Reslice pages have separate compounding handlers; a choice made on one is not
// carried to the other here.
void MainFrame::OnOrthoCompounding(wxCommandEvent&)
{
    note_unbuilt_handler("OnOrthoCompounding");
}

void MainFrame::OnOrthoCropSurface(wxCommandEvent&)
{
    note_unbuilt_handler("OnOrthoCropSurface");
}

void MainFrame::OnOrthoFaster(wxCommandEvent&)
{
    note_unbuilt_handler("OnOrthoFaster");
}

// A slider position is an int, so an opacity held as a fraction has to be scaled from it. No plane
// is refreshed from here.
void MainFrame::OnOrthoOpacity(wxScrollEvent&)
{
    note_unbuilt_handler("OnOrthoOpacity");
}

// Left and right are saved through separate handlers, matching the two planes that FindLocation
// lays. No image is read and no file is written.
void MainFrame::OnOrthoSaveLeft(wxCommandEvent&)
{
    note_unbuilt_handler("OnOrthoSaveLeft");
}

void MainFrame::OnOrthoSaveRight(wxCommandEvent&)
{
    note_unbuilt_handler("OnOrthoSaveRight");
}

void MainFrame::OnOrthoThickness(wxScrollEvent&)
{
    note_unbuilt_handler("OnOrthoThickness");
}

// Aligning and saving are independent: OnPanoramaSave does not check whether this one ran first.
void MainFrame::OnPanoramaAlign(wxCommandEvent&)
{
    note_unbuilt_handler("OnPanoramaAlign");
}

void MainFrame::OnPanoramaSave(wxCommandEvent&)
{
    note_unbuilt_handler("OnPanoramaSave");
}

// Nothing is kept from this call that OnPressureViewSave could use.
void MainFrame::OnPressureViewApply(wxCommandEvent&)
{
    note_unbuilt_handler("OnPressureViewApply");
}

void MainFrame::OnPressureViewSave(wxCommandEvent&)
{
    note_unbuilt_handler("OnPressureViewSave");
}

// The scope's sliders each report alone. Nothing here checks a start sample or start vector
// against the number of samples or vectors shown.
void MainFrame::OnRFScopeAngle(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFScopeAngle");
}

void MainFrame::OnRFScopeAxes(wxCommandEvent&)
{
    note_unbuilt_handler("OnRFScopeAxes");
}

void MainFrame::OnRFScopeDisplayType(wxCommandEvent&)
{
    note_unbuilt_handler("OnRFScopeDisplayType");
}

void MainFrame::OnRFScopeGain(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFScopeGain");
}

void MainFrame::OnRFScopeSamples(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFScopeSamples");
}

void MainFrame::OnRFScopeStartSample(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFScopeStartSample");
}

void MainFrame::OnRFScopeStartVector(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFScopeStartVector");
}

void MainFrame::OnRFScopeVectors(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFScopeVectors");
}

// The event is valid only while the handler runs, so a body that puts work off until later must
// first copy what it needs out of it.
void MainFrame::OnResliceCompounding(wxCommandEvent&)
{
    note_unbuilt_handler("OnResliceCompounding");
}

void MainFrame::OnResliceCropSurface(wxCommandEvent&)
{
    note_unbuilt_handler("OnResliceCropSurface");
}

void MainFrame::OnResliceFaster(wxCommandEvent&)
{
    note_unbuilt_handler("OnResliceFaster");
}

// Flip and the half turn in OnResliceRotate180 are separate commands; neither records an
// orientation here.
void MainFrame::OnResliceFlip(wxCommandEvent&)
{
    note_unbuilt_handler("OnResliceFlip");
}

// Height and width arrive in separate events. The width and height fields of the reslice_info
// entries are not written by either handler.
void MainFrame::OnResliceHeight(wxScrollEvent&)
{
    note_unbuilt_handler("OnResliceHeight");
}

// Does not go through FindLocation, so the current frame and the marked pixel stay unchanged.
void MainFrame::OnResliceLocateFrame(wxCommandEvent&)
{
    note_unbuilt_handler("OnResliceLocateFrame");
}

void MainFrame::OnResliceLocateLandmarks(wxCommandEvent&)
{
    note_unbuilt_handler("OnResliceLocateLandmarks");
}

void MainFrame::OnResliceLocateMinVoxels(wxCommandEvent&)
{
    note_unbuilt_handler("OnResliceLocateMinVoxels");
}

void MainFrame::OnResliceOpacity(wxScrollEvent&)
{
    note_unbuilt_handler("OnResliceOpacity");
}

void MainFrame::OnReslicePartitioning(wxCommandEvent&)
{
    note_unbuilt_handler("OnReslicePartitioning");
}

void MainFrame::OnResliceRotate180(wxCommandEvent&)
{
    note_unbuilt_handler("OnResliceRotate180");
}

void MainFrame::OnResliceSave(wxCommandEvent&)
{
    note_unbuilt_handler("OnResliceSave");
}

void MainFrame::OnResliceSingleSweep(wxCommandEvent&)
{
    note_unbuilt_handler("OnResliceSingleSweep");
}

// Adjusts no sweep, and does not ask which number was last sent to OnResliceSweepNumber.
void MainFrame::OnResliceSweepAdjust(wxScrollEvent&)
{
    note_unbuilt_handler("OnResliceSweepAdjust");
}

void MainFrame::OnResliceSweepNumber(wxScrollEvent&)
{
    note_unbuilt_handler("OnResliceSweepNumber");
}

void MainFrame::OnResliceThickness(wxScrollEvent&)
{
    note_unbuilt_handler("OnResliceThickness");
}

void MainFrame::OnResliceWidth(wxScrollEvent&)
{
    note_unbuilt_handler("OnResliceWidth");
}

void MainFrame::OnSpineViewCoronal3D(wxCommandEvent&)
{
    note_unbuilt_handler("OnSpineViewCoronal3D");
}

void MainFrame::OnSpineViewFlip(wxCommandEvent&)
{
    note_unbuilt_handler("OnSpineViewFlip");
}

// Grid range events are sent when cells are deselected as well as selected; Selecting() on the
// event tells the two apart. The event class comes from wx/grid.h.
void MainFrame::OnSpineViewGridSelect(wxGridRangeSelectEvent&)
{
    note_unbuilt_handler("OnSpineViewGridSelect");
}

void MainFrame::OnSpineViewLandmarkNames(wxCommandEvent&)
{
    note_unbuilt_handler("OnSpineViewLandmarkNames");
}

void MainFrame::OnSpineViewSaveImage(wxCommandEvent&)
{
    note_unbuilt_handler("OnSpineViewSaveImage");
}

// The colour, data and map choices come in through three handlers with no common state, so their
// order does not matter here.
void MainFrame::OnThicknessViewColour(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessViewColour");
}

void MainFrame::OnThicknessViewData(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessViewData");
}

void MainFrame::OnThicknessViewDeconvolved(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessViewDeconvolved");
}

// Distance and outlier rejection are separate limits with a slider each; neither handler removes a
// measurement.
void MainFrame::OnThicknessViewDistanceReject(wxScrollEvent&)
{
    note_unbuilt_handler("OnThicknessViewDistanceReject");
}

void MainFrame::OnThicknessViewMap(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessViewMap");
}

void MainFrame::OnThicknessViewModel(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessViewModel");
}

void MainFrame::OnThicknessViewOutlierReject(wxScrollEvent&)
{
    note_unbuilt_handler("OnThicknessViewOutlierReject");
}

// Three sliders set scales, named for HU, HUmm and MM. Each handler is told only of its own
// change, and no conversion between the units is made here.
void MainFrame::OnThicknessViewScaleHU(wxScrollEvent&)
{
    note_unbuilt_handler("OnThicknessViewScaleHU");
}

void MainFrame::OnThicknessViewScaleHUmm(wxScrollEvent&)
{
    note_unbuilt_handler("OnThicknessViewScaleHUmm");
}

void MainFrame::OnThicknessViewScaleMM(wxScrollEvent&)
{
    note_unbuilt_handler("OnThicknessViewScaleMM");
}

// Smoothing and filling are reported apart, so moving one slider does not run the other's handler.
void MainFrame::OnThicknessViewSmooth(wxScrollEvent&)
{
    note_unbuilt_handler("OnThicknessViewSmooth");
}

void MainFrame::OnThicknessViewSmoothFill(wxScrollEvent&)
{
    note_unbuilt_handler("OnThicknessViewSmoothFill");
}

// The zero point and the scale in OnThicknessViewScaleHU are not combined here, and the thickness
// map is not redrawn.
void MainFrame::OnThicknessViewZeroHU(wxScrollEvent&)
{
    note_unbuilt_handler("OnThicknessViewZeroHU");
}
