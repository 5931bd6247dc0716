#pragma once
// The program's single main window: menus, toolbar, the splitter tree with the four OpenGL
// views, the task and view notebooks, the frame slider and the status bar. Every control of
// the program reaches its handler through this class's one static event table
// (main_frame_event_table.cpp); the handlers of each subsystem are defined beside that
// subsystem's code.
#include "app/listener_ownership.h"
#include "app/spine_reference.h"
#include "resources/base_functor.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/longlong.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class held_close_request;
class wxBookCtrlEvent;
class wxColourPickerEvent;
class wxDialog;
class wxFocusEvent;
class wxGridRangeSelectEvent;
class wxListEvent;
class wxMenu;
class wxMenuBar;
class wxNotebook;
class wxPanel;
class wxSlider;
class wxSpinEvent;
class wxSplitterEvent;
class wxSplitterWindow;
class wxStaticText;
class wxToolBar;
class wxWindow;

class calib_internals;
class probe_calib_page;
class point_cal_page;
class pointer_task_page;
class isocentre_task_page;
class scripts_page;
class long_res_t;

// The sixteen configuration dialogs, by the slot the frame keeps them in.
enum class config_dialog : int {
    comment,
    image,
    video_driver,
    gage,
    terason,
    ulterius,
    porta,
    texo,
    ulaop,
    telemed,
    dicom_display,
    rf_display,
    rf_strain,
    probe_motor,
    position_source,
    gui,
    count
};

// Slots of the tool images (tool_bitmaps).
enum tool_image_slot : int {
    slot_live,
    slot_record,
    slot_clear,
    slot_play,
    slot_pause,
    slot_drag,
    slot_select,
    slot_mark,
    slot_draw,
    slot_measure,
    slot_erase,
    slot_drag_zoom,
    slot_spare_12,
    slot_spare_13,
    slot_lock_zoom,
    slot_invert,
    slot_single_frame,
    slot_all_frames,
    slot_objects_off,
    slot_objects_on,
    slot_landmarks_off,
    slot_landmarks_on,
    slot_model_off,
    slot_model_on,
    slot_unused_24,
    tool_image_count
};

// Mouse cursors (tool_cursors), one per tool.
enum tool_cursor_slot : int {
    cursor_draw,
    cursor_mark,
    cursor_drag,
    cursor_drag_zoom,
    cursor_erase,
    cursor_select,
    cursor_measure,
    tool_cursor_count
};

class MainFrame : public wxFrame {
public:
    // The arrangement of the control pages depends on `width` (1280 and more: task pages left,
    // view pages right; less: both on the left). Ends in configuration mode; the caller shows it.
    MainFrame(const wxString& title, int x, int y, int width, int height);
    ~MainFrame() override;

    // --- Services other parts call ---------------------------------------------------------
    // Selects mouse tool n (1 Drag .. 7 Drag zoom) as if its button were pressed; returns the
    // previous tool's number, or -1 when nothing was done.
    int select_tool(int n);
    // The toolbar's frame-count text; a negative argument keeps the remembered value.
    wxString frame_count_text(double rate, int count);
    void force_see_draw(bool on);
    void force_see_mark(bool on);
    void force_see_ssm(bool on);
    // Picks the image set for `size` (RES_ICON_SIZE meaning) and gives every tool its image.
    void set_toolbar_icons(int size);
    // The change procedures of the frame.
    void update_controls();
    void update_frame_rate();
    // A modified text field that loses the focus sends its text on as an Enter event.
    void OnTextKillFocus(wxFocusEvent& event);
    // Brings a configuration dialog to the front (creating nothing).
    void show_config_dialog(config_dialog which);
    void show_video_driver_config();
    void show_gage_config();
    void show_ulterius_config();
    void show_terason_config();
    void show_porta_config();
    void show_texo_config();
    void show_ulaop_config();
    void show_telemed_config();
    // Moves the review display and the Ortho or Spine planes to a location of the poses' space.
    void FindLocation(const double location[3]);
    // Whether the RF oscilloscope view has data to show; writes RES_RFSCOPE_VIABLE.
    bool update_rfscope_viable();
    void update_rf_probe_controls();
    void update_rf_probe_list();
    void update_rf_frequency_list();
    void update_rf_filter_choice();
    // Change procedures of the configuration dialogs.
    void CommentChanged();
    void ProbeCalChanged();
    void PointCalChanged();
    void PointerChanged();
    void PointerCalActivity();
    void IsocentreChanged();
    void ImageConfigChanged();
    void FlapChanged();
    void update_flap_limits();
    void PosChanged();
    void DICOMChanged();
    // Writes synthetic poses for data without tracked positions; a spacing of 0 mm spreads the span.
    void make_manual_positions(double spacing_mm);
    // Change procedure of the Draw page: the sweep boundaries follow the data and settings.
    void DrawPageChanged();
    // Change procedures of the Landmarks page: its landmark list and slots, its curve list.
    void LandmarksChanged();
    void CurvesChanged();
    // Change procedures of the view pages.
    void OrthoViewChanged();
    void ResliceViewChanged();
    void IsocentreViewChanged();
    void PanoramaViewChanged();
    void PressureViewChanged();
    void ThicknessViewChanged();
    void RFScopeViewChanged();
    void SpineViewChanged();
    // Shows the name of the template in force on the Templates page.
    void show_template_name(const wxString& name);
    // The recorder's services (defined with the Record page): the pairer's still cue closes a
    // sweep, its jump presses Clear; File commands and an image source out of memory stop
    // recording, then live imaging.
    void EndSweep();
    void PressClearTool();
    void StopRecordAndLive();

    // Closing (closing.cpp). The parameter groups holding unsaved changes of the data set, as
    // " - <group>\n" lines (a recording still running counts as unsaved image data); empty when
    // closing would lose nothing.
    wxString unsaved_data_groups() const;
    // Closes the window after an unattended run: nothing is asked, and what is left unsaved is
    // logged.
    void close_after_unattended_run();
    // Before the data set is closed or replaced: asks about its unsaved changes (Save, the
    // default, Discard or Cancel); false when the user stays (Cancel, or a save that did not
    // happen). True at once when nothing is unsaved.
    bool unsaved_data_settled();
    // When nobody can be asked: unsaved changes go to a new file pair that replaces nothing,
    // and the log says where, after `why` ("Quorvane was closed without a question"). False
    // only when changes there were could not be written.
    bool keep_unsaved_data(const wxString& why);
    // A close request that came while the window was disabled is carried out once it is enabled.
    bool Enable(bool enable = true) override;

    // --- Builders of the pages and dialogs (each in its subsystem's code) -------------------
    void CreateTaskPages(wxNotebook* notebook);
    void CreateTemplatesTaskPage(wxNotebook* notebook);
    void CreateRecordTaskPage(wxNotebook* notebook);
    void CreateProbeCalibTaskPage(wxNotebook* notebook);
    void CreateIsocentreTaskPage(wxNotebook* notebook);
    void CreatePointerTaskPage(wxNotebook* notebook);
    void CreatePointCalTaskPage(wxNotebook* notebook);
    void CreatePressureTaskPage(wxNotebook* notebook);
    void CreateDrawTaskPage(wxNotebook* notebook);
    void CreateLandmarksTaskPage(wxNotebook* notebook);
    void CreateStrainTaskPage(wxNotebook* notebook);
    void CreateThicknessTaskPage(wxNotebook* notebook);
    void CreateFitModelTaskPage(wxNotebook* notebook);
    void CreateScriptsTaskPage(wxNotebook* notebook);
    void CreateSpineTaskPage(wxNotebook* notebook);
    void CreateViewPages(wxNotebook* notebook);
    void CreateConfigDialogs(wxWindow* parent);

    // --- Event handlers, bound in the one event table, grouped by the subsystem that owns them
    // shell: menus, toolbar, notebooks, splitters, keys, closing, help
    void OnClose(wxCloseEvent& event);
    void OnConfigDICOMDisplay(wxCommandEvent& event);
    void OnConfigImageSource(wxCommandEvent& event);
    void OnConfigNoop(wxCommandEvent& event);
    void OnConfigPositionSource(wxCommandEvent& event);
    void OnConfigProbeMotor(wxCommandEvent& event);
    void OnConfigRFDisplay(wxCommandEvent& event);
    void OnConfigRFStrain(wxCommandEvent& event);
    void OnDataSashChanging(wxSplitterEvent& event);
    void OnFileEditComment(wxCommandEvent& event);
    void OnFrameSlider(wxScrollEvent& event);
    void OnGUIColour(wxCommandEvent& event);
    void OnGUIConfig(wxCommandEvent& event);
    void OnGUIControlsBoth(wxCommandEvent& event);
    void OnGUIControlsLeft(wxCommandEvent& event);
    void OnGUIControlsRight(wxCommandEvent& event);
    void OnGUIOptions(wxCommandEvent& event);
    void OnGUIPassword(wxCommandEvent& event);
    void OnGUIWindows2D(wxCommandEvent& event);
    void OnGUIWindows3D(wxCommandEvent& event);
    void OnHelpAbout(wxCommandEvent& event);
    void OnHelpIndex(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMainSashChanging(wxSplitterEvent& event);
    void OnMenuOpenNoop(wxMenuEvent& event);
    void OnPagesSashChanging(wxSplitterEvent& event);
    void OnSashChangedNoop(wxSplitterEvent& event);
    void OnTaskCalWithPointer(wxCommandEvent& event);
    void OnTaskDraw(wxCommandEvent& event);
    void OnTaskFitShapeModel(wxCommandEvent& event);
    void OnTaskIsocentre(wxCommandEvent& event);
    void OnTaskLandmarks(wxCommandEvent& event);
    void OnTaskPageChanged(wxBookCtrlEvent& event);
    void OnTaskPointer(wxCommandEvent& event);
    void OnTaskPressure(wxCommandEvent& event);
    void OnTaskProbeCalib(wxCommandEvent& event);
    void OnTaskRecord(wxCommandEvent& event);
    void OnTaskScript(wxCommandEvent& event);
    void OnTaskSpine(wxCommandEvent& event);
    void OnTaskStrain(wxCommandEvent& event);
    void OnTaskTemplates(wxCommandEvent& event);
    void OnTaskThickness(wxCommandEvent& event);
    void OnToolbarAllFrames(wxCommandEvent& event);
    void OnToolbarInvertImage(wxCommandEvent& event);
    void OnToolbarLive(wxCommandEvent& event);
    void OnToolbarLockZoom(wxCommandEvent& event);
    void OnToolbarShowLandmarks(wxCommandEvent& event);
    void OnToolbarShowModel(wxCommandEvent& event);
    void OnToolbarShowObjects(wxCommandEvent& event);
    void OnToolbarSingleFrame(wxCommandEvent& event);
    void OnToolbarTool(wxCommandEvent& event);
    void OnVisualIsocentre(wxCommandEvent& event);
    void OnVisualNone(wxCommandEvent& event);
    void OnVisualOrtho(wxCommandEvent& event);
    void OnVisualPanorama(wxCommandEvent& event);
    void OnVisualPressure(wxCommandEvent& event);
    void OnVisualRFScope(wxCommandEvent& event);
    void OnVisualReslice(wxCommandEvent& event);
    void OnVisualSpine(wxCommandEvent& event);
    void OnVisualThickness(wxCommandEvent& event);
    // calibration
    void OnCalAccept(wxCommandEvent& event);
    void OnCalAcceptCalibration(wxCommandEvent& event);
    void OnCalAcceptRatio(wxScrollEvent& event);
    void OnCalDefaults(wxCommandEvent& event);
    void OnCalDefineROI(wxCommandEvent& event);
    void OnCalDeleteLines(wxCommandEvent& event);
    void OnCalDepthText(wxCommandEvent& event);
    void OnCalFirstLineLength(wxScrollEvent& event);
    void OnCalInvert(wxCommandEvent& event);
    void OnCalMinGrad(wxScrollEvent& event);
    void OnCalPixThresh(wxScrollEvent& event);
    void OnCalProbeText(wxCommandEvent& event);
    void OnCalSecondLineLength(wxScrollEvent& event);
    void OnCalSigma(wxScrollEvent& event);
    void OnCalSolve(wxCommandEvent& event);
    void OnCalStripes(wxScrollEvent& event);
    void OnCalTemporalOffsetText(wxCommandEvent& event);
    void OnCalTemporalToggle(wxCommandEvent& event);
    void OnFiducialDelete(wxCommandEvent& event);
    void OnFiducialDeleteAll(wxCommandEvent& event);
    void OnFiducialName(wxCommandEvent& event);
    void OnIsocentreCalibrate(wxCommandEvent& event);
    void OnIsocentreClear(wxCommandEvent& event);
    void OnIsocentreGrab(wxCommandEvent& event);
    void OnMarkFirstLine(wxCommandEvent& event);
    void OnMarkSecondLine(wxCommandEvent& event);
    void OnPointcalAccept(wxCommandEvent& event);
    void OnPointcalAcceptCalibration(wxCommandEvent& event);
    void OnPointcalDeleteLast(wxCommandEvent& event);
    void OnPointcalDeletePoints(wxCommandEvent& event);
    void OnPointcalDepthText(wxCommandEvent& event);
    void OnPointcalProbeText(wxCommandEvent& event);
    void OnPointcalSetTemperature(wxCommandEvent& event);
    void OnPointcalTemperatureText(wxCommandEvent& event);
    void OnPointerCalibrate(wxCommandEvent& event);
    void OnPointerGrab(wxCommandEvent& event);
    void OnSetTemperature(wxCommandEvent& event);
    void OnTemperatureText(wxCommandEvent& event);
    // config
    void OnBscanOpacity(wxScrollEvent& event);
    void OnCommentText(wxCommandEvent& event);
    void OnDICOMAir(wxCommandEvent& event);
    void OnDICOMFilter(wxScrollEvent& event);
    void OnDICOMWater(wxCommandEvent& event);
    void OnDICOMWinCentre(wxScrollEvent& event);
    void OnDICOMWinWidth(wxScrollEvent& event);
    void OnFlapCentre(wxCommandEvent& event);
    void OnFlapLeft(wxCommandEvent& event);
    void OnFlapLeftStep(wxCommandEvent& event);
    void OnFlapLoop(wxCommandEvent& event);
    void OnFlapMode(wxCommandEvent& event);
    void OnFlapPort(wxCommandEvent& event);
    void OnFlapRange(wxScrollEvent& event);
    void OnFlapReset(wxCommandEvent& event);
    void OnFlapRight(wxCommandEvent& event);
    void OnFlapRightStep(wxCommandEvent& event);
    void OnFlapSteps(wxScrollEvent& event);
    void OnFlapVolumes(wxScrollEvent& event);
    void OnGUICursorMovement(wxScrollEvent& event);
    void OnGUICursorRotation(wxScrollEvent& event);
    void OnGUIExpertMode(wxCommandEvent& event);
    void OnGUIFont(wxCommandEvent& event);
    void OnGUIIconSize(wxCommandEvent& event);
    void OnGUIMiddleButton(wxCommandEvent& event);
    void OnGUIMouseSensitivity(wxScrollEvent& event);
    void OnGUIRightButton(wxCommandEvent& event);
    void OnGUIScrollZoom(wxScrollEvent& event);
    void OnGage50Ohm(wxCommandEvent& event);
    void OnGageFramePolarity(wxCommandEvent& event);
    void OnGageFrameSync(wxCommandEvent& event);
    void OnGageTimingA(wxCommandEvent& event);
    void OnGageTimingB(wxCommandEvent& event);
    void OnGageTrailingEdge(wxCommandEvent& event);
    void OnGageTxFire(wxCommandEvent& event);
    void OnGageTxFireVariation(wxScrollEvent& event);
    void OnGageTxPolarity(wxCommandEvent& event);
    void OnPortaPreset(wxCommandEvent& event);
    void OnPosDetect(wxCommandEvent& event);
    void OnPosManualAngle(wxScrollEvent& event);
    void OnPosManualHeight(wxScrollEvent& event);
    void OnPosManualInFrameScale(wxCommandEvent& event);
    void OnPosManualOutOfFrameScale(wxCommandEvent& event);
    void OnPosManualRadius(wxScrollEvent& event);
    void OnPosManualRotate(wxCommandEvent& event);
    void OnPosManualSpan(wxScrollEvent& event);
    void OnPosManualTranslate(wxCommandEvent& event);
    void OnPosManualWidth(wxScrollEvent& event);
    void OnPosPointerTool(wxCommandEvent& event);
    void OnPosProbeTool(wxCommandEvent& event);
    void OnPosReportStatus(wxCommandEvent& event);
    void OnPosReprobe(wxCommandEvent& event);
    void OnPosSerialPort(wxCommandEvent& event);
    void OnPosSerialSpeed(wxCommandEvent& event);
    void OnRFDisplay(wxCommandEvent& event);
    void OnRFDisplayScale(wxScrollEvent& event);
    void OnRFDualDisplay(wxCommandEvent& event);
    void OnRFDynamicRange(wxScrollEvent& event);
    void OnRFFilter(wxCommandEvent& event);
    void OnRFFocii(wxScrollEvent& event);
    void OnRFFocus(wxScrollEvent& event);
    void OnRFFrequency(wxCommandEvent& event);
    void OnRFGamma(wxScrollEvent& event);
    void OnRFPersistence(wxScrollEvent& event);
    void OnRFProbe(wxCommandEvent& event);
    void OnRFRangeOffset(wxScrollEvent& event);
    void OnRFSteeringAngle(wxCommandEvent& event);
    void OnStrainAlgorithm(wxCommandEvent& event);
    void OnStrainColourInvert(wxCommandEvent& event);
    void OnStrainColourMap(wxCommandEvent& event);
    void OnStrainDiff2D(wxCommandEvent& event);
    void OnStrainDiff3D(wxCommandEvent& event);
    void OnStrainDiffOffset(wxScrollEvent& event);
    void OnStrainDisplay(wxCommandEvent& event);
    void OnStrainDropouts(wxScrollEvent& event);
    void OnStrainElevational(wxCommandEvent& event);
    void OnStrainEnvelopeWeighting(wxCommandEvent& event);
    void OnStrainFilter(wxCommandEvent& event);
    void OnStrainFilterRange(wxScrollEvent& event);
    void OnStrainGradient2D(wxCommandEvent& event);
    void OnStrainGradient3D(wxCommandEvent& event);
    void OnStrainHalfCycles(wxScrollEvent& event);
    void OnStrainLatElSmooth(wxCommandEvent& event);
    void OnStrainLateral(wxCommandEvent& event);
    void OnStrainLogCompress(wxCommandEvent& event);
    void OnStrainNoise(wxScrollEvent& event);
    void OnStrainNormRange(wxScrollEvent& event);
    void OnStrainNormScale(wxScrollEvent& event);
    void OnStrainNormalise(wxCommandEvent& event);
    void OnStrainPersistence(wxScrollEvent& event);
    void OnStrainPhaseWeighting(wxCommandEvent& event);
    void OnStrainSkipPixels(wxScrollEvent& event);
    void OnStrainSubsample(wxScrollEvent& event);
    void OnStrainTrackFromTop(wxCommandEvent& event);
    void OnStrainTrackFromZero(wxCommandEvent& event);
    void OnStrainWeighting(wxCommandEvent& event);
    void OnStrainWindow2D(wxCommandEvent& event);
    void OnStrainWindow3D(wxCommandEvent& event);
    void OnTelemedAverage(wxScrollEvent& event);
    void OnTelemedDensity(wxScrollEvent& event);
    void OnTelemedDepth(wxScrollEvent& event);
    void OnTelemedDynamic(wxCommandEvent& event);
    void OnTelemedFocus(wxScrollEvent& event);
    void OnTelemedFrequency(wxScrollEvent& event);
    void OnTelemedGain(wxScrollEvent& event);
    void OnTelemedGamma(wxScrollEvent& event);
    void OnTelemedPower(wxScrollEvent& event);
    void OnTelemedRange(wxScrollEvent& event);
    void OnTelemedReject(wxScrollEvent& event);
    void OnTelemedTGC(wxScrollEvent& event);
    void OnTelemedTGCReset(wxCommandEvent& event);
    void OnTerasonPreset(wxCommandEvent& event);
    void OnTexoDepth(wxScrollEvent& event);
    void OnTexoFocus(wxScrollEvent& event);
    void OnTexoGain(wxScrollEvent& event);
    void OnTexoRxType(wxCommandEvent& event);
    void OnTexoTxType(wxCommandEvent& event);
    void OnUlaOpDepth(wxScrollEvent& event);
    void OnUlaOpPRF(wxScrollEvent& event);
    void OnUlaOpSequence(wxCommandEvent& event);
    void OnUlaOpTGCInitial(wxScrollEvent& event);
    void OnUlaOpTGCSlope(wxScrollEvent& event);
    void OnUlaOpUpdate(wxCommandEvent& event);
    void OnUltrasonixIP(wxCommandEvent& event);
    void OnUltrasonixInject(wxCommandEvent& event);
    void OnVideoAutoCrop(wxCommandEvent& event);
    void OnVideoCard(wxCommandEvent& event);
    void OnVideoChromaThresh(wxScrollEvent& event);
    void OnVideoDriverControls(wxCommandEvent& event);
    void OnVideoGreyThresh(wxScrollEvent& event);
    void OnVideoHeight(wxScrollEvent& event);
    void OnVideoPort(wxCommandEvent& event);
    void OnVideoPortNumber(wxCommandEvent& event);
    void OnVideoStandard(wxCommandEvent& event);
    void OnVideoWidth(wxScrollEvent& event);
    void OnVideoXOffset(wxScrollEvent& event);
    void OnVideoYOffset(wxScrollEvent& event);
    // files
    void OnExportVolumesSlider(wxScrollEvent& event);
    void OnFileExportFrames(wxCommandEvent& event);
    void OnFileExportVolumes(wxCommandEvent& event);
    void OnFileExportVoxels(wxCommandEvent& event);
    void OnFileNew(wxCommandEvent& event);
    void OnFileOpen(wxCommandEvent& event);
    void OnFileOpenDir(wxCommandEvent& event);
    void OnFileOpenTemplate(wxCommandEvent& event);
    void OnFileQuit(wxCommandEvent& event);
    void OnFileSave(wxCommandEvent& event);
    void OnFileSaveTemplate(wxCommandEvent& event);
    void OnFileSaveas(wxCommandEvent& event);
    void OnTemplateActivated(wxListEvent& event);
    void OnTemplatesFolder(wxCommandEvent& event);
    // import
    void OnDICOMCalibrate(wxCommandEvent& event);
    // positions
    void OnClearRecording(wxCommandEvent& event);
    void OnPlayRecording(wxCommandEvent& event);
    void OnRecord(wxCommandEvent& event);
    void OnRecordDataFormat(wxCommandEvent& event);
    void OnRecordDisplayLimit(wxCommandEvent& event);
    void OnRecordFileStub(wxCommandEvent& event);
    void OnRecordGatingThreshold(wxSpinEvent& event);
    void OnRecordImageFormat(wxCommandEvent& event);
    void OnRecordUsePositions(wxCommandEvent& event);
    void OnRecordVideoRate(wxCommandEvent& event);
    // reslice
    void OnAcceptCorrection(wxCommandEvent& event);
    void OnAutoCorrectPositions(wxCommandEvent& event);
    void OnCorrectPositions(wxCommandEvent& event);
    void OnCorrectPressure(wxCommandEvent& event);
    void OnCorrectionSweep(wxScrollEvent& event);
    void OnRejectCorrection(wxCommandEvent& event);
    // script
    void OnScriptEditorLoad(wxCommandEvent& event);
    void OnScriptEditorRun(wxCommandEvent& event);
    void OnScriptEditorSave(wxCommandEvent& event);
    void OnScriptOutputClear(wxCommandEvent& event);
    void OnScriptOutputSave(wxCommandEvent& event);
    // segmentation
    void OnCompoundingDepth(wxScrollEvent& event);
    void OnCompoundingType(wxCommandEvent& event);
    void OnCurrentObject(wxCommandEvent& event);
    void OnCurveClosed(wxCommandEvent& event);
    void OnCurveDelete(wxCommandEvent& event);
    void OnCurveFind(wxCommandEvent& event);
    void OnCurveName(wxCommandEvent& event);
    void OnCurveObject(wxCommandEvent& event);
    void OnCurveSelect(wxCommandEvent& event);
    void OnCurveSplit(wxCommandEvent& event);
    void OnFindContours(wxScrollEvent& event);
    void OnImportSurface(wxCommandEvent& event);
    void OnLandmarksDelete(wxCommandEvent& event);
    void OnLandmarksExport(wxCommandEvent& event);
    void OnLandmarksFind(wxCommandEvent& event);
    void OnLandmarksName(wxCommandEvent& event);
    void OnLandmarksSelect(wxCommandEvent& event);
    void OnLandmarksSnap(wxCommandEvent& event);
    void OnObjectCap(wxCommandEvent& event);
    void OnObjectColour(wxColourPickerEvent& event);
    void OnObjectDelete(wxCommandEvent& event);
    void OnObjectFind(wxCommandEvent& event);
    void OnObjectName(wxCommandEvent& event);
    void OnObjectOpacity(wxCommandEvent& event);
    void OnSaveAllSurface(wxCommandEvent& event);
    void OnSaveCurrentSurface(wxCommandEvent& event);
    void OnSegmentAccuracy(wxScrollEvent& event);
    void OnSegmentConnected(wxCommandEvent& event);
    void OnSegmentEvery(wxScrollEvent& event);
    void OnSegmentJoinGaps(wxScrollEvent& event);
    void OnSegmentRegions(wxCommandEvent& event);
    void OnSegmentRidges(wxCommandEvent& event);
    void OnSpineDeleteRow(wxCommandEvent& event);
    void OnSpineLandmarkToggle(wxCommandEvent& event);
    void OnSpineUseReslice(wxCommandEvent& event);
    void OnSurfaceConnectHoles(wxCommandEvent& event);
    void OnSurfaceConnectObjects(wxCommandEvent& event);
    void OnSurfaceCover(wxCommandEvent& event);
    void OnSurfaceResolution(wxCommandEvent& event);
    void OnSurfaceSmoothing(wxCommandEvent& event);
    void OnSurfaceStrength(wxCommandEvent& event);
    void OnThresholdBlueHigh(wxScrollEvent& event);
    void OnThresholdBlueLow(wxScrollEvent& event);
    void OnThresholdByZoom(wxCommandEvent& event);
    void OnThresholdGreyHigh(wxScrollEvent& event);
    void OnThresholdGreyLow(wxScrollEvent& event);
    void OnThresholdGreyNot(wxScrollEvent& event);
    void OnThresholdRedHigh(wxScrollEvent& event);
    void OnThresholdRedLow(wxScrollEvent& event);
    void OnUpdateAllSurface(wxCommandEvent& event);
    void OnUpdateCurrentSurface(wxCommandEvent& event);
    void OnUseThresholds(wxCommandEvent& event);
    // strain
    void OnStrainChangeTemplate(wxCommandEvent& event);
    void OnStrainPreset(wxCommandEvent& event);
    // surfaces
    void OnSSMCompounding(wxScrollEvent& event);
    void OnSSMDoICP(wxCommandEvent& event);
    void OnSSMFitLandmarks(wxCommandEvent& event);
    void OnSSMLoadModel(wxCommandEvent& event);
    void OnSSMMapContours(wxCommandEvent& event);
    void OnSSMMapPoints(wxCommandEvent& event);
    void OnSSMRegistrationType(wxCommandEvent& event);
    void OnSSMSaveSurface(wxCommandEvent& event);
    void OnSSMSearchRange(wxScrollEvent& event);
    // thickness
    void OnEstimateCorticalDensity(wxCommandEvent& event);
    void OnThicknessConvertFWHM(wxCommandEvent& event);
    void OnThicknessCorticalDensity(wxCommandEvent& event);
    void OnThicknessCreateCaps(wxCommandEvent& event);
    void OnThicknessCreateInner(wxCommandEvent& event);
    void OnThicknessCreateOuter(wxCommandEvent& event);
    void OnThicknessEndoModel(wxCommandEvent& event);
    void OnThicknessFWHM(wxCommandEvent& event);
    void OnThicknessInFrame(wxCommandEvent& event);
    void OnThicknessInPlaneFWHM(wxCommandEvent& event);
    void OnThicknessInnerDensity(wxCommandEvent& event);
    void OnThicknessInnerLayer(wxCommandEvent& event);
    void OnThicknessLineLength(wxScrollEvent& event);
    void OnThicknessLineWidth(wxScrollEvent& event);
    void OnThicknessLocalDensity(wxCommandEvent& event);
    void OnThicknessMetal(wxCommandEvent& event);
    void OnThicknessOutPlaneFWHM(wxCommandEvent& event);
    void OnThicknessOuterDensity(wxCommandEvent& event);
    void OnThicknessOuterLayer(wxCommandEvent& event);
    void OnThicknessPostBlur(wxCommandEvent& event);
    void OnThicknessSurfChoice(wxCommandEvent& event);
    void OnThicknessSurfCompare(wxCommandEvent& event);
    void OnThicknessSurfCreate(wxCommandEvent& event);
    void OnThicknessSurfFit(wxCommandEvent& event);
    void OnThicknessSurfLoad(wxCommandEvent& event);
    void OnThicknessSurfSave(wxCommandEvent& event);
    void OnThicknessTechnique(wxCommandEvent& event);
    void OnThicknessThreshold(wxCommandEvent& event);
    // view_pages
    void OnExportSpineData(wxCommandEvent& event);
    void OnFileGrab3D(wxCommandEvent& event);
    void OnFileGrabCentre(wxCommandEvent& event);
    void OnFileGrabReview(wxCommandEvent& event);
    void OnFileGrabRight(wxCommandEvent& event);
    void OnIsocentreViewSave(wxCommandEvent& event);
    void OnOrthoCentre(wxCommandEvent& event);
    void OnOrthoCompounding(wxCommandEvent& event);
    void OnOrthoCropSurface(wxCommandEvent& event);
    void OnOrthoFaster(wxCommandEvent& event);
    void OnOrthoOpacity(wxScrollEvent& event);
    void OnOrthoSaveLeft(wxCommandEvent& event);
    void OnOrthoSaveRight(wxCommandEvent& event);
    void OnOrthoThickness(wxScrollEvent& event);
    void OnPanoramaAlign(wxCommandEvent& event);
    void OnPanoramaSave(wxCommandEvent& event);
    void OnPressureViewApply(wxCommandEvent& event);
    void OnPressureViewSave(wxCommandEvent& event);
    void OnRFScopeAngle(wxScrollEvent& event);
    void OnRFScopeAxes(wxCommandEvent& event);
    void OnRFScopeDisplayType(wxCommandEvent& event);
    void OnRFScopeGain(wxScrollEvent& event);
    void OnRFScopeSamples(wxScrollEvent& event);
    void OnRFScopeStartSample(wxScrollEvent& event);
    void OnRFScopeStartVector(wxScrollEvent& event);
    void OnRFScopeVectors(wxScrollEvent& event);
    void OnResliceCompounding(wxCommandEvent& event);
    void OnResliceCropSurface(wxCommandEvent& event);
    void OnResliceFaster(wxCommandEvent& event);
    void OnResliceFlip(wxCommandEvent& event);
    void OnResliceHeight(wxScrollEvent& event);
    void OnResliceLocateFrame(wxCommandEvent& event);
    void OnResliceLocateLandmarks(wxCommandEvent& event);
    void OnResliceLocateMinVoxels(wxCommandEvent& event);
    void OnResliceOpacity(wxScrollEvent& event);
    void OnReslicePartitioning(wxCommandEvent& event);
    void OnResliceRotate180(wxCommandEvent& event);
    void OnResliceSave(wxCommandEvent& event);
    void OnResliceSingleSweep(wxCommandEvent& event);
    void OnResliceSweepAdjust(wxScrollEvent& event);
    void OnResliceSweepNumber(wxScrollEvent& event);
    void OnResliceThickness(wxScrollEvent& event);
    void OnResliceWidth(wxScrollEvent& event);
    void OnSpineViewCoronal3D(wxCommandEvent& event);
    void OnSpineViewFlip(wxCommandEvent& event);
    void OnSpineViewGridSelect(wxGridRangeSelectEvent& event);
    void OnSpineViewLandmarkNames(wxCommandEvent& event);
    void OnSpineViewSaveImage(wxCommandEvent& event);
    void OnThicknessViewColour(wxCommandEvent& event);
    void OnThicknessViewData(wxCommandEvent& event);
    void OnThicknessViewDeconvolved(wxCommandEvent& event);
    void OnThicknessViewDistanceReject(wxScrollEvent& event);
    void OnThicknessViewMap(wxCommandEvent& event);
    void OnThicknessViewModel(wxCommandEvent& event);
    void OnThicknessViewOutlierReject(wxScrollEvent& event);
    void OnThicknessViewScaleHU(wxScrollEvent& event);
    void OnThicknessViewScaleHUmm(wxScrollEvent& event);
    void OnThicknessViewScaleMM(wxScrollEvent& event);
    void OnThicknessViewSmooth(wxScrollEvent& event);
    void OnThicknessViewSmoothFill(wxScrollEvent& event);
    void OnThicknessViewZeroHU(wxScrollEvent& event);
    void OnViewPageChanged(wxBookCtrlEvent& event);

    // --- Windows (children are destroyed by the toolkit with the frame) ---------------------
    wxHtmlHelpController help_controller;
    wxWindow* review_window = nullptr;
    wxWindow* outline_window = nullptr;
    spine_reference spine;             // the Spine view page's frame of reference and Cobb construction
    vertebra_measures vertebra_table;  // the Spine view page's table
    wxWindow* centre_window = nullptr;
    wxWindow* corner_window = nullptr;
    wxMenuBar* menu_bar = nullptr;
    wxToolBar* toolbar = nullptr;
    wxMenu* file_menu = nullptr;
    wxMenu* task_menu = nullptr;
    wxMenu* visual_menu = nullptr;
    wxMenu* configure_menu = nullptr;
    wxMenu* gui_menu = nullptr;
    wxMenu* help_menu = nullptr;
    wxPanel* data_panel = nullptr;
    wxWindow* blank_window = nullptr;
    wxSplitterWindow* main_splitter = nullptr;
    wxSplitterWindow* data_splitter = nullptr;
    wxSplitterWindow* pages_splitter = nullptr;
    wxSplitterWindow* views_splitter = nullptr;
    wxSplitterWindow* upper_splitter = nullptr;
    wxSplitterWindow* lower_splitter = nullptr;
    wxStaticText* frame_count_label = nullptr;
    wxNotebook* task_notebook = nullptr;
    wxNotebook* view_notebook = nullptr;
    wxSlider* frame_slider = nullptr;
    std::array<wxDialog*, static_cast<int>(config_dialog::count)> config_dialogs{};
    wxStaticText* template_name_label = nullptr;
    scripts_page* scripts = nullptr;  // the Scripts page, which owns the window's Script

    // --- Listeners ---------------------------------------------------------------------------
    pmf_functor<MainFrame>* controls_listener = nullptr;
    pmf_functor<MainFrame>* frame_rate_listener = nullptr;
    // Listeners of the task pages, view pages and one configuration dialog: released at closing.
    listener_list page_listeners;
    // Listeners of the other configuration dialogs and the Record and Probe calib pages:
    // released by the destructor.
    listener_list frame_listeners;

    // --- State -------------------------------------------------------------------------------
    bool help_available = false;
    wxString help_page = "using_quorvane.htm";
    std::array<wxBitmap, tool_image_count> tool_bitmaps;
    int next_file_number = 1;
    std::array<wxCursor, tool_cursor_count> tool_cursors;
    calib_internals* calib_object = nullptr;
    // The calibration task pages, owned by the task notebook.
    probe_calib_page* probe_calib = nullptr;
    point_cal_page* point_cal = nullptr;
    pointer_task_page* pointer_calib = nullptr;
    isocentre_task_page* isocentre_calib = nullptr;
    std::array<double, 8> scale_line_ends{};

    // Playback and frame rate.
    // Frame k is due when the program clock reaches its time stamp plus this offset (ticks).
    std::int64_t playback_offset = 0;
    std::int32_t frame_rate_count = 0;
    std::int64_t frame_rate_interval = 1000;  // milliseconds
    wxLongLong frame_rate_next_report;        // milliseconds of the wall clock
    // The wall clock in milliseconds; tests replace it.
    std::function<wxLongLong()> wall_clock_ms;

    // Gives a tool the image of a slot (nothing for an id without a tool).
    void set_tool_image(int tool_id, int slot);

private:
    // Stops playback, writes the settings, deletes the devices and page listeners and destroys
    // the window; runs once.
    void tear_down();
    bool torn_down = false;
    std::unique_ptr<held_close_request> held_close;

    void build_menus();
    void build_toolbar();
    void set_initial_tool_states();
    void build_window_tree(int width);
    void place_sashes_in_client_area();
    void load_help();
    void build_cursors();
    void set_views_cursor(const wxCursor& cursor);
    void select_task_page(int page);
    void select_view_page(int page);
    void force_display(long_res_t* setting, int tool_id, bool on);
    void toggle_display_tool(const wxCommandEvent& event, long_res_t* setting, int tool_id, int off_slot,
                             int on_slot);
    void end_scale_line_marking();
    void replace_calibration_object();
    void enable_view_pages(std::initializer_list<int> pages, bool enable);
    void create_calibration_object();
    void delete_calibration_object();
    void delete_correction_object();
    void leave_task_views(int old_page);
    void enter_task_views(int new_page);
    void enter_protected_mode();
    void enter_configuration_mode();
    void update_file_commands(int frames, bool recording);
    void update_exports(int frames, bool recording);
    void update_live_tool();
    void update_slider_range(int frames);
    void step_playback();
    int side_pane_width() const;
    void stack_pages();
    void show_pages();

    // Remembered values of frame_count_text and OnFrameSlider (whole run).
    double remembered_rate = 0.0;
    std::int32_t remembered_count = 0;

    wxDECLARE_EVENT_TABLE();
};

// A colour as the views' background setting holds it: "#" and six upper-case hexadecimal digits.
wxString colour_text(const wxColour& colour);

// The one main frame, once start-up has made it.
extern MainFrame* main_frame_ptr;
