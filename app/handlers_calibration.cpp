// Handlers of the calibration pages (Probe calib, Isocentre, Pointer, Cal with pointer): bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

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

