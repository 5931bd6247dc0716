// Handlers of the Landmarks and Spine pages and of the surface curves: bound in the main
// frame's event table, each reporting that it was reached until those pages are built.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

void MainFrame::OnCurveClosed(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurveClosed");
}

void MainFrame::OnCurveDelete(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurveDelete");
}

void MainFrame::OnCurveFind(wxCommandEvent&)
{
    note_unbuilt_handler("OnCurveFind");
}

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
