/*
 * Declares the two halves of the configuration dialogs' life, joined by one config_controls
 * record. A builder receives the record while the main window is being set up and returns the
 * finished dialog, which the caller stores. The refresh functions get the same record later and
 * work on the controls noted in it, so they must not run before the builders have filled it.
 */
#pragma once
// Builders of the configuration dialogs and the passages of their refresh procedure, called
// by MainFrame::CreateConfigDialogs and MainFrame::ImageConfigChanged in their fixed order.
class base_functor;
// Forward declarations are enough because the functions below use these types only by pointer or
// reference; a source file that looks inside them includes their own headers.
struct regularisation_set;
class wxDialog;
class wxSizer;
class wxWindow;
class MainFrame;
struct config_controls;

// Built first, since its dialog takes ownership of the record that is passed to the other
// builders.
wxDialog* build_comment_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_image_config_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_video_driver_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_gage_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_terason_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_ulterius_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_porta_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_texo_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_ulaop_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_telemed_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_probe_motor_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_position_source_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
// The "Manual:" and "Manual Scales (mm):" boxes of the position source dialog, and their refresh.
wxSizer* build_manual_position_boxes(MainFrame& frame, wxWindow* dialog, config_controls& controls, base_functor* listener);
// Not among the calls in MainFrame::ImageConfigChanged, so a change to the manual positions needs
// its own caller.
void refresh_manual_positions(config_controls& controls);
// Takes no record, so its controls cannot be reached through config_controls by the refresh
// functions.
wxDialog* build_gui_config_dialog(MainFrame& frame, wxWindow* parent);
wxDialog* build_dicom_display_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_rf_display_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_rf_strain_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
// The regularisation settings written with the "Regularise" post-filter, committed by the caller.
void write_regularisation_set(const regularisation_set& set);

// Passages of MainFrame::ImageConfigChanged.
void refresh_image_sizes(MainFrame& frame, config_controls& controls);
void refresh_video_driver(config_controls& controls);
void refresh_image_source(config_controls& controls);
void refresh_ulterius_texo(config_controls& controls);
void refresh_telemed(config_controls& controls);
void refresh_rf_probe_section(MainFrame& frame, config_controls& controls);
void refresh_rf_display(config_controls& controls);
void refresh_gage(config_controls& controls);
void refresh_rf_strain(MainFrame& frame, config_controls& controls);
// The only passage without the record: it works from the frame alone.
void refresh_strain_page(MainFrame& frame);
void refresh_preset_lists(config_controls& controls);
// Declaring a further passage here does not run it; it also needs its call in
// MainFrame::ImageConfigChanged.
void refresh_ulaop(config_controls& controls);
