// The sixteen configuration dialogs, built once with the main window, and their refresh
// procedure for the image sources, RF and strain settings.
#include "config/config_dialogs.h"

#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"

#include <wx/dialog.h>

// Fills the config_dialogs slots, one builder per slot. Builders put the controls they create into
// the shared record, through which ImageConfigChanged later reaches them.
void MainFrame::CreateConfigDialogs(wxWindow* parent)
{
    auto* controls = new config_controls;
    // The record becomes current before any builder runs, because image_config_listener looks it
    // up there instead of taking it as an argument.
    set_current_config_controls(controls);
    // Returns a reference to the pointer, so that the calls below can assign to the slot. The
    // enumerator's value is the array index.
    auto slot = [this](config_dialog which) -> wxDialog*& { return config_dialogs[static_cast<int>(which)]; };
    slot(config_dialog::comment) = build_comment_dialog(*this, parent, *controls);
    // The comment dialog owns the controls' record: both go with the dialogs.
    slot(config_dialog::comment)->SetClientObject(controls);
    slot(config_dialog::image) = build_image_config_dialog(*this, parent, *controls);
    slot(config_dialog::video_driver) = build_video_driver_dialog(*this, parent, *controls);
    slot(config_dialog::gage) = build_gage_dialog(*this, parent, *controls);
    slot(config_dialog::terason) = build_terason_dialog(*this, parent, *controls);
    slot(config_dialog::ulterius) = build_ulterius_dialog(*this, parent, *controls);
    slot(config_dialog::porta) = build_porta_dialog(*this, parent, *controls);
    slot(config_dialog::texo) = build_texo_dialog(*this, parent, *controls);
    slot(config_dialog::ulaop) = build_ulaop_dialog(*this, parent, *controls);
    slot(config_dialog::telemed) = build_telemed_dialog(*this, parent, *controls);
    slot(config_dialog::dicom_display) = build_dicom_display_dialog(*this, parent, *controls);
    slot(config_dialog::rf_display) = build_rf_display_dialog(*this, parent, *controls);
    slot(config_dialog::rf_strain) = build_rf_strain_dialog(*this, parent, *controls);
    slot(config_dialog::probe_motor) = build_probe_motor_dialog(*this, parent, *controls);
    slot(config_dialog::position_source) = build_position_source_dialog(*this, parent, *controls);
    slot(config_dialog::gui) = build_gui_config_dialog(*this, parent);
}

void MainFrame::ImageConfigChanged()
{
    // There is no record before the dialogs are built or after the comment dialog has deleted it;
    // a late notification then ends here.
    config_controls* controls = current_config_controls();
    if (!controls)
        return;
    // All the passages run at each call, in this order, with no test here of which setting
    // changed. One commit may therefore touch controls of several dialogs, including hidden ones.
    refresh_image_sizes(*this, *controls);
    refresh_video_driver(*controls);
    refresh_image_source(*controls);
    refresh_ulterius_texo(*controls);
    refresh_telemed(*controls);
    refresh_rf_probe_section(*this, *controls);
    refresh_rf_display(*controls);
    refresh_gage(*controls);
    refresh_rf_strain(*this, *controls);
    refresh_strain_page(*this);
    refresh_preset_lists(*controls);
    refresh_ulaop(*controls);
}
