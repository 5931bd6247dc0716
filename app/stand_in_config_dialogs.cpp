// The sixteen configuration dialogs as empty modeless dialogs. They are created with the extra
// style 0 (no event blocking), so that the events of their controls travel up to the main
// frame's event table. The configuration subsystem fills them with their controls.
#include "app/main_frame.h"

#include "resources/resource_record.h"

#include <wx/dialog.h>
#include <wx/event.h>

#include <array>

namespace {

constexpr std::array<const char*, static_cast<int>(config_dialog::count)> dialog_titles{
    "Comment on data:",
    "Image configuration:",
    "Video driver configuration:",
    "Gage driver configuration:",
    "Terason config:",
    "Sonix remote (ulterius) config:",
    "Sonix local (porta) config:",
    "Sonix beamforming (texo) config:",
    "UlaOp config:",
    "Telemed config:",
    "DICOM display settings:",
    "RF display settings:",
    "Advanced RF strain settings:",
    "Probe motor control:",
    "Position source configuration:",
    "GUI configuration:",
};

} // namespace

void MainFrame::CreateConfigDialogs(wxWindow* parent)
{
    for (std::size_t i = 0; i < dialog_titles.size(); ++i) {
        auto* dialog = new wxDialog;
        dialog->SetExtraStyle(0);
        dialog->Create(parent, wxID_ANY, dialog_titles[i], wxDefaultPosition, wxDefaultSize,
                       wxDEFAULT_DIALOG_STYLE);
        config_dialogs[i] = dialog;
    }
}

void MainFrame::update_rf_probe_controls() {}

void MainFrame::OnGUIIconSize(wxCommandEvent& event)
{
    res->icon_size->write(event.GetSelection() - 1);
    set_toolbar_icons(res->icon_size->read());
}
