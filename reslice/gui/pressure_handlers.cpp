// The main window's handlers of the Pressure page: each hands over to the page.
#include "app/main_frame.h"
#include "reslice/gui/pressure_page.h"

#include <wx/event.h>

void MainFrame::CreatePressureTaskPage(wxNotebook* notebook)
{
    // The pointer is not kept: the page adds itself to the notebook, which as its parent window
    // destroys it, and the handlers find it again through pressure_page::of.
    new pressure_page(notebook, *this);
}

void MainFrame::OnAutoCorrectPositions(wxCommandEvent& event)
{
    // With no page found the command is ignored, as in the handlers below.
    if (pressure_page* page = pressure_page::of(*this))
        page->choose_auto_correction(event.GetSelection());
}

void MainFrame::OnCorrectPositions(wxCommandEvent&)
{
    if (pressure_page* page = pressure_page::of(*this))
        page->correct(false);
}

void MainFrame::OnCorrectPressure(wxCommandEvent&)
{
    if (pressure_page* page = pressure_page::of(*this))
        page->correct(true);
}

void MainFrame::OnCorrectionSweep(wxScrollEvent&)
{
    // The event's own position is not used, as the page reads the slider itself.
    if (pressure_page* page = pressure_page::of(*this))
        page->choose_sweep();
}

void MainFrame::OnAcceptCorrection(wxCommandEvent&)
{
    if (pressure_page* page = pressure_page::of(*this))
        page->accept();
}

void MainFrame::OnRejectCorrection(wxCommandEvent&)
{
    if (pressure_page* page = pressure_page::of(*this))
        page->reject();
}
