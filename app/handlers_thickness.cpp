// Handlers of the Thickness page: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

void MainFrame::OnEstimateCorticalDensity(wxCommandEvent&)
{
    note_unbuilt_handler("OnEstimateCorticalDensity");
}

void MainFrame::OnThicknessConvertFWHM(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessConvertFWHM");
}

void MainFrame::OnThicknessCorticalDensity(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessCorticalDensity");
}

void MainFrame::OnThicknessCreateCaps(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessCreateCaps");
}

void MainFrame::OnThicknessCreateInner(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessCreateInner");
}

void MainFrame::OnThicknessCreateOuter(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessCreateOuter");
}

void MainFrame::OnThicknessEndoModel(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessEndoModel");
}

void MainFrame::OnThicknessFWHM(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessFWHM");
}

void MainFrame::OnThicknessInFrame(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessInFrame");
}

void MainFrame::OnThicknessInPlaneFWHM(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessInPlaneFWHM");
}

void MainFrame::OnThicknessInnerDensity(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessInnerDensity");
}

void MainFrame::OnThicknessInnerLayer(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessInnerLayer");
}

void MainFrame::OnThicknessLineLength(wxScrollEvent&)
{
    note_unbuilt_handler("OnThicknessLineLength");
}

void MainFrame::OnThicknessLineWidth(wxScrollEvent&)
{
    note_unbuilt_handler("OnThicknessLineWidth");
}

void MainFrame::OnThicknessLocalDensity(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessLocalDensity");
}

void MainFrame::OnThicknessMetal(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessMetal");
}

void MainFrame::OnThicknessOutPlaneFWHM(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessOutPlaneFWHM");
}

void MainFrame::OnThicknessOuterDensity(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessOuterDensity");
}

void MainFrame::OnThicknessOuterLayer(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessOuterLayer");
}

void MainFrame::OnThicknessPostBlur(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessPostBlur");
}

void MainFrame::OnThicknessSurfChoice(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessSurfChoice");
}

void MainFrame::OnThicknessSurfCompare(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessSurfCompare");
}

void MainFrame::OnThicknessSurfCreate(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessSurfCreate");
}

void MainFrame::OnThicknessSurfFit(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessSurfFit");
}

void MainFrame::OnThicknessSurfLoad(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessSurfLoad");
}

void MainFrame::OnThicknessSurfSave(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessSurfSave");
}

void MainFrame::OnThicknessTechnique(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessTechnique");
}

void MainFrame::OnThicknessThreshold(wxCommandEvent&)
{
    note_unbuilt_handler("OnThicknessThreshold");
}
