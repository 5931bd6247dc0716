// The video driver dialog: the frame grabber's input kind, input number and video standard.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "resources/resource_record.h"

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// Only 1, 2 and 4 have names of their own; every other code, 3 included, is shown as Digital.
const char* port_name(int code)
{
    switch (code) {
    case 1: return "Camera";
    case 2: return "Composite";
    case 4: return "S-Video";
    default: return "Digital";
    }
}

// Refills the input kinds from the mask; writes the chosen kind when it must change.
void fill_ports(config_controls& c, long mask, long current_port)
{
    const video_port_items items = video_port_items_for(mask, current_port);
    c.video_port->Clear();
    // An empty list still gets one entry, None with code 0, selected at once so the choice does
    // not look blank.
    if (items.codes.empty()) {
        append_coded_item(c.video_port, "None", 0);
        c.video_port->SetSelection(0);
    }
    for (int code : items.codes)
        append_coded_item(c.video_port, port_name(code), code);
    // Written only when the rules supply a replacement; otherwise refilling the list leaves the
    // stored kind alone.
    if (items.new_port)
        res->vid_port->write(*items.new_port);
    c.video_port->Enable(items.inputs_enabled);
    c.video_port_number->Enable(items.inputs_enabled);
}

// Fills two cells of the two-column grid, label then choice, so the order of the calls is the
// order of the rows.
wxChoice* add_row(MainFrame& frame, wxDialog* dialog, wxSizer* grid, const wxString& label, int id)
{
    grid->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxALL, 5);
    auto* choice = new wxChoice(dialog, id, wxDefaultPosition, frame_dialog_units(frame, 60, -1));
    grid->Add(choice, 0, wxALL | wxALIGN_RIGHT, 10);
    return choice;
}

} // namespace

wxDialog* build_video_driver_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    wxDialog* dialog = create_config_dialog(parent, "Video driver configuration:", wxVERTICAL);
    auto* listener = image_config_listener(frame);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    // Both port choices must exist before fill_ports runs below, since it fills one and enables or
    // disables the two together.
    c.video_port = add_row(frame, dialog, grid, "Source type:", ID_VIDEO_PORT);
    c.video_port_number = add_row(frame, dialog, grid, "Input number:", ID_VIDEO_PORT_NUMBER);
    c.video_standard = add_row(frame, dialog, grid, "Standard:", ID_VIDEO_STANDARD);
    c.video_port_number->Append("Auto");
    // The position in this list equals the stored number: 0 is Auto and 10 is the entry "9", so
    // input 3 is stored as 4.
    for (int i = 0; i <= 9; ++i)
        c.video_port_number->Append(wxString::Format("%d", i));
    // Construction chooses the first offered kind, whatever was chosen before.
    fill_ports(c, res->vid_ports_available->read(listener), 0);
    res->vid_port->read(listener);
    c.video_port->SetSelection(0);
    const long number = res->vid_port_number->read(listener);
    // A number outside 0 to 10 has no entry, so nothing is selected for it.
    if (number >= 0 && number <= 10)
        c.video_port_number->SetSelection(static_cast<int>(number));
    const char* standards[] = {"PAL", "NTSC", "PAL 4:3", "NTSC 4:3"};
    for (int code = 0; code < 4; ++code)
        append_coded_item(c.video_standard, standards[code], code);
    select_coded_item(c.video_standard, res->video_standard->read(listener));
    c.video_standard->Enable(res->vid_stan_ctrl_working->read(listener));
    dialog->GetSizer()->Add(grid);
    dialog->Fit();
    return dialog;
}

void refresh_video_driver(config_controls& c)
{
    select_coded_item(c.video_standard, res->video_standard->read());
    if (res->vid_stan_ctrl_working->has_changed())
        c.video_standard->Enable(res->vid_stan_ctrl_working->read());
    const long mask = res->vid_ports_available->read();
    if (res->vid_ports_available->has_changed())
        fill_ports(c, mask, res->vid_port->read());
    // With an empty mask the selection stays as fill_ports left it.
    if (mask != 0)
        select_coded_item(c.video_port, res->vid_port->read());
    const long number = res->vid_port_number->read();
    // Compared first, so that an entry already shown is not selected again.
    if (number >= 0 && number <= 10 && c.video_port_number->GetSelection() != number)
        c.video_port_number->SetSelection(static_cast<int>(number));
}

void MainFrame::OnVideoPort(wxCommandEvent& event)
{
    config_controls* c = current_config_controls();
    int code = 0;
    // The event carries a list position, not a code. If the list offers only Camera and S-Video,
    // position 1 has to be turned into code 4 before it is written.
    if (c && coded_item(c->video_port, event.GetSelection(), code))
        res->vid_port->write(code);
}

void MainFrame::OnVideoPortNumber(wxCommandEvent& event)
{
    // A negative selection means that nothing is chosen. Otherwise the position is itself the
    // stored number, so no code lookup is needed.
    if (event.GetSelection() >= 0)
        res->vid_port_number->write(event.GetSelection());
}

void MainFrame::OnVideoStandard(wxCommandEvent& event)
{
    config_controls* c = current_config_controls();
    int code = 0;
    if (c && coded_item(c->video_standard, event.GetSelection(), code))
        res->video_standard->write(static_cast<video_standard_t>(code));
}
