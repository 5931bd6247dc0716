// Handlers of the Draw, Landmarks and Spine pages: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/clrpicker.h>
#include <wx/event.h>

// Scroll events and command events need different event-table macros. Changing the parameter type
// here means changing the declaration and the table entry with it.
void MainFrame::OnCompoundingDepth(wxScrollEvent&)
{
    note_unbuilt_handler("OnCompoundingDepth");
}

void MainFrame::OnCompoundingType(wxCommandEvent&)
{
    note_unbuilt_handler("OnCompoundingType");
}

// Buttons, check boxes, choices and text fields all send wxCommandEvent, so the signature does not
// tell which control is behind a handler. Look at the event table before reading GetInt() or
// GetString() from the event.
void MainFrame::OnCurrentObject(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurrentObject");
}

void MainFrame::OnCurveClosed(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurveClosed");
}

// Touches no curve data, so the current curve and the selection stay as they were.
void MainFrame::OnCurveDelete(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurveDelete");
}

void MainFrame::OnCurveFind(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurveFind");
}

// If the control is a text field bound to wxEVT_TEXT, SetValue() in program code raises the event
// as well, while ChangeValue() does not. This matters once a body writes the name back to its
// control.
void MainFrame::OnCurveName(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurveName");
}

void MainFrame::OnCurveObject(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurveObject");
}

void MainFrame::OnCurveSelect(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurveSelect");
}

void MainFrame::OnCurveSplit(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurveSplit");
}

void MainFrame::OnFindContours(wxScrollEvent&)
{
    note_unbuilt_handler("OnFindContours");
}

// No file is chosen or opened here, and the set of objects is left alone.
void MainFrame::OnImportSurface(wxCommandEvent&)
{
    note_unbuilt_handler("OnImportSurface");
}

void MainFrame::OnLandmarksDelete(wxCommandEvent&)
{
    note_unbuilt_handler("OnLandmarksDelete");
}

void MainFrame::OnLandmarksExport(wxCommandEvent&)
{
    note_unbuilt_handler("OnLandmarksExport");
}

void MainFrame::OnLandmarksFind(wxCommandEvent&)
{
    note_unbuilt_handler("OnLandmarksFind");
}

// Receives an edited name just as OnCurveName and OnObjectName do, but the three share no code or
// state.
void MainFrame::OnLandmarksName(wxCommandEvent&)
{
    note_unbuilt_handler("OnLandmarksName");
}

void MainFrame::OnLandmarksSelect(wxCommandEvent&)
{
    note_unbuilt_handler("OnLandmarksSelect");
}

void MainFrame::OnLandmarksSnap(wxCommandEvent&)
{
    note_unbuilt_handler("OnLandmarksSnap");
}

void MainFrame::OnObjectCap(wxCommandEvent&)
{
    note_unbuilt_handler("OnObjectCap");
}

void MainFrame::OnObjectColour(wxColourPickerEvent&)
{
    note_unbuilt_handler("OnObjectColour");
}

// Leaves the object and its curves in place. Curves have their own delete handler, and neither
// calls the other.
void MainFrame::OnObjectDelete(wxCommandEvent&)
{
    note_unbuilt_handler("OnObjectDelete");
}

void MainFrame::OnObjectFind(wxCommandEvent&)
{
    note_unbuilt_handler("OnObjectFind");
}

void MainFrame::OnObjectName(wxCommandEvent&)
{
    note_unbuilt_handler("OnObjectName");
}

void MainFrame::OnObjectOpacity(wxCommandEvent&)
{
    note_unbuilt_handler("OnObjectOpacity");
}

// Writes no file. Saving all surfaces and saving the current one are separate entry points, so
// neither has to look at the event to learn its scope.
void MainFrame::OnSaveAllSurface(wxCommandEvent&)
{
    note_unbuilt_handler("OnSaveAllSurface");
}

void MainFrame::OnSaveCurrentSurface(wxCommandEvent&)
{
    note_unbuilt_handler("OnSaveCurrentSurface");
}

void MainFrame::OnSegmentAccuracy(wxScrollEvent&)
{
    note_unbuilt_handler("OnSegmentAccuracy");
}

void MainFrame::OnSegmentConnected(wxCommandEvent&)
{
    note_unbuilt_handler("OnSegmentConnected");
}

// The position arrives as a whole number; the range is set by the control and is not checked here.
void MainFrame::OnSegmentEvery(wxScrollEvent&)
{
    note_unbuilt_handler("OnSegmentEvery");
}

void MainFrame::OnSegmentJoinGaps(wxScrollEvent&)
{
    note_unbuilt_handler("OnSegmentJoinGaps");
}

void MainFrame::OnSegmentRegions(wxCommandEvent&)
{
    note_unbuilt_handler("OnSegmentRegions");
}

void MainFrame::OnSegmentRidges(wxCommandEvent&)
{
    note_unbuilt_handler("OnSegmentRidges");
}

// The row is not looked up or removed, so the table keeps its contents.
void MainFrame::OnSpineDeleteRow(wxCommandEvent&)
{
    note_unbuilt_handler("OnSpineDeleteRow");
}

void MainFrame::OnSpineLandmarkToggle(wxCommandEvent&)
{
    note_unbuilt_handler("OnSpineLandmarkToggle");
}

void MainFrame::OnSpineUseReslice(wxCommandEvent&)
{
    note_unbuilt_handler("OnSpineUseReslice");
}

void MainFrame::OnSurfaceConnectHoles(wxCommandEvent&)
{
    note_unbuilt_handler("OnSurfaceConnectHoles");
}

void MainFrame::OnSurfaceConnectObjects(wxCommandEvent&)
{
    note_unbuilt_handler("OnSurfaceConnectObjects");
}

void MainFrame::OnSurfaceCover(wxCommandEvent&)
{
    note_unbuilt_handler("OnSurfaceCover");
}

void MainFrame::OnSurfaceResolution(wxCommandEvent&)
{
    note_unbuilt_handler("OnSurfaceResolution");
}

void MainFrame::OnSurfaceSmoothing(wxCommandEvent&)
{
    note_unbuilt_handler("OnSurfaceSmoothing");
}

void MainFrame::OnSurfaceStrength(wxCommandEvent&)
{
    note_unbuilt_handler("OnSurfaceStrength");
}

// Each bound of each colour has a handler of its own, and none looks at its partner: nothing here
// keeps a low threshold below the high one.
void MainFrame::OnThresholdBlueHigh(wxScrollEvent&)
{
    note_unbuilt_handler("OnThresholdBlueHigh");
}

void MainFrame::OnThresholdBlueLow(wxScrollEvent&)
{
    note_unbuilt_handler("OnThresholdBlueLow");
}

void MainFrame::OnThresholdByZoom(wxCommandEvent&)
{
    note_unbuilt_handler("OnThresholdByZoom");
}

void MainFrame::OnThresholdGreyHigh(wxScrollEvent&)
{
    note_unbuilt_handler("OnThresholdGreyHigh");
}

void MainFrame::OnThresholdGreyLow(wxScrollEvent&)
{
    note_unbuilt_handler("OnThresholdGreyLow");
}

// Belongs to the grey pair above by name only; it reads neither of their values.
void MainFrame::OnThresholdGreyNot(wxScrollEvent&)
{
    note_unbuilt_handler("OnThresholdGreyNot");
}

void MainFrame::OnThresholdRedHigh(wxScrollEvent&)
{
    note_unbuilt_handler("OnThresholdRedHigh");
}

void MainFrame::OnThresholdRedLow(wxScrollEvent&)
{
    note_unbuilt_handler("OnThresholdRedLow");
}

// Event handlers run on the main thread, so lengthy surface work placed in this body would hold up
// the windows until it returned.
void MainFrame::OnUpdateAllSurface(wxCommandEvent&)
{
    note_unbuilt_handler("OnUpdateAllSurface");
}

void MainFrame::OnUpdateCurrentSurface(wxCommandEvent&)
{
    note_unbuilt_handler("OnUpdateCurrentSurface");
}

// The threshold handlers above do not consult this switch.
void MainFrame::OnUseThresholds(wxCommandEvent&)
{
    note_unbuilt_handler("OnUseThresholds");
}
