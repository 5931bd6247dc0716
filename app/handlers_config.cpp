// Handlers of the configuration dialogs: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"
#include "app/program_parts.h"

#include "app/unbuilt_handlers.h"
#include "resources/resource_record.h"

#include <wx/event.h>

void MainFrame::OnBscanOpacity(wxScrollEvent&)
{
    note_unbuilt_handler("OnBscanOpacity");
}

void MainFrame::OnDICOMAir(wxCommandEvent&)
{
    note_unbuilt_handler("OnDICOMAir");
}

void MainFrame::OnDICOMFilter(wxScrollEvent&)
{
    note_unbuilt_handler("OnDICOMFilter");
}

void MainFrame::OnDICOMWater(wxCommandEvent&)
{
    note_unbuilt_handler("OnDICOMWater");
}

void MainFrame::OnDICOMWinCentre(wxScrollEvent&)
{
    note_unbuilt_handler("OnDICOMWinCentre");
}

void MainFrame::OnDICOMWinWidth(wxScrollEvent&)
{
    note_unbuilt_handler("OnDICOMWinWidth");
}

void MainFrame::OnFlapCentre(wxCommandEvent&)
{
    note_unbuilt_handler("OnFlapCentre");
}

void MainFrame::OnFlapLeft(wxCommandEvent&)
{
    note_unbuilt_handler("OnFlapLeft");
}

void MainFrame::OnFlapLeftStep(wxCommandEvent&)
{
    note_unbuilt_handler("OnFlapLeftStep");
}

void MainFrame::OnFlapLoop(wxCommandEvent&)
{
    note_unbuilt_handler("OnFlapLoop");
}

void MainFrame::OnFlapMode(wxCommandEvent&)
{
    note_unbuilt_handler("OnFlapMode");
}

void MainFrame::OnFlapPort(wxCommandEvent&)
{
    note_unbuilt_handler("OnFlapPort");
}

void MainFrame::OnFlapRange(wxScrollEvent&)
{
    note_unbuilt_handler("OnFlapRange");
}

void MainFrame::OnFlapReset(wxCommandEvent&)
{
    note_unbuilt_handler("OnFlapReset");
}

void MainFrame::OnFlapRight(wxCommandEvent&)
{
    note_unbuilt_handler("OnFlapRight");
}

void MainFrame::OnFlapRightStep(wxCommandEvent&)
{
    note_unbuilt_handler("OnFlapRightStep");
}

void MainFrame::OnFlapSteps(wxScrollEvent&)
{
    note_unbuilt_handler("OnFlapSteps");
}

void MainFrame::OnFlapVolumes(wxScrollEvent&)
{
    note_unbuilt_handler("OnFlapVolumes");
}

void MainFrame::OnGUICursorMovement(wxScrollEvent&)
{
    note_unbuilt_handler("OnGUICursorMovement");
}

void MainFrame::OnGUICursorRotation(wxScrollEvent&)
{
    note_unbuilt_handler("OnGUICursorRotation");
}

void MainFrame::OnGUIExpertMode(wxCommandEvent&)
{
    note_unbuilt_handler("OnGUIExpertMode");
}

void MainFrame::OnGUIFont(wxCommandEvent&)
{
    note_unbuilt_handler("OnGUIFont");
}

void MainFrame::OnGUIMiddleButton(wxCommandEvent&)
{
    note_unbuilt_handler("OnGUIMiddleButton");
}

void MainFrame::OnGUIMouseSensitivity(wxScrollEvent&)
{
    note_unbuilt_handler("OnGUIMouseSensitivity");
}

void MainFrame::OnGUIRightButton(wxCommandEvent&)
{
    note_unbuilt_handler("OnGUIRightButton");
}

void MainFrame::OnGUIScrollZoom(wxScrollEvent&)
{
    note_unbuilt_handler("OnGUIScrollZoom");
}

void MainFrame::OnPosDetect(wxCommandEvent&)
{
    note_unbuilt_handler("OnPosDetect");
}

void MainFrame::OnPosManualAngle(wxScrollEvent&)
{
    note_unbuilt_handler("OnPosManualAngle");
}

void MainFrame::OnPosManualHeight(wxScrollEvent&)
{
    note_unbuilt_handler("OnPosManualHeight");
}

void MainFrame::OnPosManualInFrameScale(wxCommandEvent&)
{
    note_unbuilt_handler("OnPosManualInFrameScale");
}

void MainFrame::OnPosManualOutOfFrameScale(wxCommandEvent&)
{
    note_unbuilt_handler("OnPosManualOutOfFrameScale");
}

void MainFrame::OnPosManualRadius(wxScrollEvent&)
{
    note_unbuilt_handler("OnPosManualRadius");
}

void MainFrame::OnPosManualRotate(wxCommandEvent&)
{
    note_unbuilt_handler("OnPosManualRotate");
}

void MainFrame::OnPosManualSpan(wxScrollEvent&)
{
    note_unbuilt_handler("OnPosManualSpan");
}

void MainFrame::OnPosManualTranslate(wxCommandEvent&)
{
    note_unbuilt_handler("OnPosManualTranslate");
}

void MainFrame::OnPosManualWidth(wxScrollEvent&)
{
    note_unbuilt_handler("OnPosManualWidth");
}

void MainFrame::OnPosPointerTool(wxCommandEvent&)
{
    note_unbuilt_handler("OnPosPointerTool");
}

void MainFrame::OnPosProbeTool(wxCommandEvent&)
{
    note_unbuilt_handler("OnPosProbeTool");
}

void MainFrame::OnPosReportStatus(wxCommandEvent&)
{
    installed_program_parts().report_sensor_status();
}

void MainFrame::OnPosReprobe(wxCommandEvent&)
{
    note_unbuilt_handler("OnPosReprobe");
}

void MainFrame::OnPosSerialPort(wxCommandEvent&)
{
    note_unbuilt_handler("OnPosSerialPort");
}

void MainFrame::OnPosSerialSpeed(wxCommandEvent&)
{
    note_unbuilt_handler("OnPosSerialSpeed");
}

void MainFrame::OnRFDisplay(wxCommandEvent&)
{
    note_unbuilt_handler("OnRFDisplay");
}

void MainFrame::OnRFDisplayScale(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFDisplayScale");
}

void MainFrame::OnRFDualDisplay(wxCommandEvent&)
{
    note_unbuilt_handler("OnRFDualDisplay");
}

void MainFrame::OnRFDynamicRange(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFDynamicRange");
}

void MainFrame::OnRFFilter(wxCommandEvent&)
{
    note_unbuilt_handler("OnRFFilter");
}

void MainFrame::OnRFGamma(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFGamma");
}

void MainFrame::OnRFPersistence(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFPersistence");
}

void MainFrame::OnRFRangeOffset(wxScrollEvent&)
{
    note_unbuilt_handler("OnRFRangeOffset");
}

void MainFrame::OnRFSteeringAngle(wxCommandEvent&)
{
    note_unbuilt_handler("OnRFSteeringAngle");
}

void MainFrame::OnStrainAlgorithm(wxCommandEvent&)
{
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

void MainFrame::OnStrainFilterRange(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainFilterRange");
}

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

void MainFrame::OnStrainNoise(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainNoise");
}

void MainFrame::OnStrainNormRange(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainNormRange");
}

void MainFrame::OnStrainNormScale(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainNormScale");
}

void MainFrame::OnStrainNormalise(wxCommandEvent&)
{
    note_unbuilt_handler("OnStrainNormalise");
}

void MainFrame::OnStrainPersistence(wxScrollEvent&)
{
    note_unbuilt_handler("OnStrainPersistence");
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

void MainFrame::OnUlaOpDepth(wxScrollEvent&)
{
    note_unbuilt_handler("OnUlaOpDepth");
}

void MainFrame::OnUlaOpPRF(wxScrollEvent&)
{
    note_unbuilt_handler("OnUlaOpPRF");
}

void MainFrame::OnUlaOpSequence(wxCommandEvent&)
{
    note_unbuilt_handler("OnUlaOpSequence");
}

void MainFrame::OnUlaOpTGCInitial(wxScrollEvent&)
{
    note_unbuilt_handler("OnUlaOpTGCInitial");
}

void MainFrame::OnUlaOpTGCSlope(wxScrollEvent&)
{
    note_unbuilt_handler("OnUlaOpTGCSlope");
}

void MainFrame::OnUlaOpUpdate(wxCommandEvent&)
{
    note_unbuilt_handler("OnUlaOpUpdate");
}

void MainFrame::OnGUIIconSize(wxCommandEvent& event)
{
    res->icon_size->write(event.GetSelection() - 1);
    set_toolbar_icons(res->icon_size->read());
}
