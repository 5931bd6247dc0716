// Handlers of the calibration pages (Probe calib, Isocentre, Pointer, Cal with pointer): bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

void MainFrame::OnCalAccept(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalAccept");
}

void MainFrame::OnCalAcceptCalibration(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalAcceptCalibration");
}

void MainFrame::OnCalAcceptRatio(wxScrollEvent&)
{
    note_unbuilt_handler("OnCalAcceptRatio");
}

void MainFrame::OnCalDefaults(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalDefaults");
}

void MainFrame::OnCalDefineROI(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalDefineROI");
}

void MainFrame::OnCalDeleteLines(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalDeleteLines");
}

void MainFrame::OnCalDepthText(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalDepthText");
}

void MainFrame::OnCalFirstLineLength(wxScrollEvent&)
{
    note_unbuilt_handler("OnCalFirstLineLength");
}

void MainFrame::OnCalInvert(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalInvert");
}

void MainFrame::OnCalMinGrad(wxScrollEvent&)
{
    note_unbuilt_handler("OnCalMinGrad");
}

void MainFrame::OnCalPixThresh(wxScrollEvent&)
{
    note_unbuilt_handler("OnCalPixThresh");
}

void MainFrame::OnCalProbeText(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalProbeText");
}

void MainFrame::OnCalSecondLineLength(wxScrollEvent&)
{
    note_unbuilt_handler("OnCalSecondLineLength");
}

void MainFrame::OnCalSigma(wxScrollEvent&)
{
    note_unbuilt_handler("OnCalSigma");
}

void MainFrame::OnCalSolve(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalSolve");
}

void MainFrame::OnCalStripes(wxScrollEvent&)
{
    note_unbuilt_handler("OnCalStripes");
}

void MainFrame::OnCalTemporalOffsetText(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalTemporalOffsetText");
}

void MainFrame::OnCalTemporalToggle(wxCommandEvent&)
{
    note_unbuilt_handler("OnCalTemporalToggle");
}

void MainFrame::OnFiducialDelete(wxCommandEvent&)
{
    note_unbuilt_handler("OnFiducialDelete");
}

void MainFrame::OnFiducialDeleteAll(wxCommandEvent&)
{
    note_unbuilt_handler("OnFiducialDeleteAll");
}

void MainFrame::OnFiducialName(wxCommandEvent&)
{
    note_unbuilt_handler("OnFiducialName");
}

void MainFrame::OnIsocentreCalibrate(wxCommandEvent&)
{
    note_unbuilt_handler("OnIsocentreCalibrate");
}

void MainFrame::OnIsocentreClear(wxCommandEvent&)
{
    note_unbuilt_handler("OnIsocentreClear");
}

void MainFrame::OnIsocentreGrab(wxCommandEvent&)
{
    note_unbuilt_handler("OnIsocentreGrab");
}

void MainFrame::OnPointcalAccept(wxCommandEvent&)
{
    note_unbuilt_handler("OnPointcalAccept");
}

void MainFrame::OnPointcalAcceptCalibration(wxCommandEvent&)
{
    note_unbuilt_handler("OnPointcalAcceptCalibration");
}

void MainFrame::OnPointcalDeleteLast(wxCommandEvent&)
{
    note_unbuilt_handler("OnPointcalDeleteLast");
}

void MainFrame::OnPointcalDeletePoints(wxCommandEvent&)
{
    note_unbuilt_handler("OnPointcalDeletePoints");
}

void MainFrame::OnPointcalDepthText(wxCommandEvent&)
{
    note_unbuilt_handler("OnPointcalDepthText");
}

void MainFrame::OnPointcalProbeText(wxCommandEvent&)
{
    note_unbuilt_handler("OnPointcalProbeText");
}

void MainFrame::OnPointcalSetTemperature(wxCommandEvent&)
{
    note_unbuilt_handler("OnPointcalSetTemperature");
}

void MainFrame::OnPointcalTemperatureText(wxCommandEvent&)
{
    note_unbuilt_handler("OnPointcalTemperatureText");
}

void MainFrame::OnPointerCalibrate(wxCommandEvent&)
{
    note_unbuilt_handler("OnPointerCalibrate");
}

void MainFrame::OnPointerGrab(wxCommandEvent&)
{
    note_unbuilt_handler("OnPointerGrab");
}

void MainFrame::OnSetTemperature(wxCommandEvent&)
{
    note_unbuilt_handler("OnSetTemperature");
}

void MainFrame::OnTemperatureText(wxCommandEvent&)
{
    note_unbuilt_handler("OnTemperatureText");
}
