// Handlers of the configuration dialogs: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/unbuilt_handlers.h"

#include <wx/event.h>

// The parameter has no name because nothing is read from the event: the choice is neither checked
// nor stored. A body that needs it must name the parameter first.
void MainFrame::OnStrainAlgorithm(wxCommandEvent&)
{
    // The compiler does not compare this text with the method's name, so a rename must be made in
    // both places. The event is not passed on or skipped, so wxWidgets treats it as handled.
    note_unbuilt_handler("OnStrainAlgorithm");
}

void MainFrame::OnStrainColourInvert(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainColourInvert");
}

void MainFrame::OnStrainColourMap(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainColourMap");
}

void MainFrame::OnStrainDiff2D(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainDiff2D");
}

void MainFrame::OnStrainDiff3D(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainDiff3D");
}

// A scroll event carries the position as an int. One drag of a slider can send many of them, so,
// depending on which scroll events are bound, a body here may run repeatedly with passing values.
void MainFrame::OnStrainDiffOffset(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainDiffOffset");
}

void MainFrame::OnStrainDisplay(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainDisplay");
}

void MainFrame::OnStrainDropouts(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainDropouts");
}

void MainFrame::OnStrainElevational(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainElevational");
}

void MainFrame::OnStrainEnvelopeWeighting(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainEnvelopeWeighting");
}

void MainFrame::OnStrainFilter(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainFilter");
}

// The 2D and 3D variants have separate handlers, so the event need not be asked which control sent
// it.
void MainFrame::OnStrainGradient2D(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainGradient2D");
}

void MainFrame::OnStrainGradient3D(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainGradient3D");
}

void MainFrame::OnStrainHalfCycles(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainHalfCycles");
}

void MainFrame::OnStrainLatElSmooth(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainLatElSmooth");
}

void MainFrame::OnStrainLateral(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainLateral");
}

void MainFrame::OnStrainLogCompress(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainLogCompress");
}

void MainFrame::OnStrainNormScale(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainNormScale");
}

// Switching normalisation does not touch the scale handled by OnStrainNormScale; no state links
// the two here.
void MainFrame::OnStrainNormalise(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainNormalise");
}

void MainFrame::OnStrainPhaseWeighting(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainPhaseWeighting");
}

void MainFrame::OnStrainSkipPixels(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainSkipPixels");
}

void MainFrame::OnStrainSubsample(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainSubsample");
}

// Nothing here makes this choice and the one in OnStrainTrackFromZero exclude each other.
void MainFrame::OnStrainTrackFromTop(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainTrackFromTop");
}

void MainFrame::OnStrainTrackFromZero(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainTrackFromZero");
}

void MainFrame::OnStrainWeighting(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainWeighting");
}

void MainFrame::OnStrainWindow2D(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainWindow2D");
}

void MainFrame::OnStrainWindow3D(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainWindow3D");
}

