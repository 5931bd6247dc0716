#pragma once
// Builders of the configuration dialogs and the passages of their refresh procedure, called
// by MainFrame::CreateConfigDialogs and MainFrame::ImageConfigChanged in their fixed order.
class wxDialog;
class wxWindow;
class MainFrame;
struct config_controls;

wxDialog* build_comment_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_image_config_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_video_driver_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_gage_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_terason_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_ulterius_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_porta_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_texo_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
wxDialog* build_telemed_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls);
// A dialog whose controls are not built yet: titled and styled like the others, empty.
wxDialog* build_titled_dialog(MainFrame& frame, wxWindow* parent, const char* title);
wxDialog* build_position_source_stand_in(MainFrame& frame, wxWindow* parent);

// Passages of MainFrame::ImageConfigChanged.
void refresh_image_sizes(MainFrame& frame, config_controls& controls);
void refresh_video_driver(config_controls& controls);
void refresh_image_source(config_controls& controls);
void refresh_ulterius_texo(config_controls& controls);
void refresh_telemed(config_controls& controls);
void refresh_rf_probe_section(MainFrame& frame, config_controls& controls);
void refresh_gage(config_controls& controls);
void refresh_strain_page(MainFrame& frame);
void refresh_preset_lists(config_controls& controls);
