// The position source dialog: the sensor the position layer found, the serial port, speed,
// sensor kinds and Polaris tools it probes with, a re-probe on request and the sensor's status
// report; its right half holds the manual positions. The dialog never talks to a sensor: the
// position layer watches the resources written here.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "app/program_parts.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "positions/serial.h"
#include "resources/resource_record.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/event.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

struct coded_text {
    const char* text;
    int code;
};

constexpr int serial_speeds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 921600, 1228739};

constexpr coded_text sensor_kinds[] = {{"All", 0},      {"Fastrak", 1},   {"Liberty/Patriot", 2},
                                       {"Bird", 3},     {"MiniBird", 4},  {"LaserBird", 5},
                                       {"trakSTAR", 8}, {"Polaris", 6},   {"Optitrack", 7}};

// Tools 4 to 10 are numbered after the six relative pairs, as templates store them.
constexpr coded_text probe_tools[] = {
    {"Auto", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 10}, {"5", 11}, {"6", 12}, {"7", 13}, {"8", 14}, {"9", 15}, {"10", 16},
    {"1 relative to 2", 4}, {"1 relative to 3", 5}, {"2 relative to 1", 6}, {"2 relative to 3", 7},
    {"3 relative to 1", 8}, {"3 relative to 2", 9}};

constexpr coded_text pointer_tools[] = {{"Auto", 0}, {"1", 1}, {"2", 2}, {"3", 3}};

template <std::size_t N>
wxChoice* make_coded_choice(wxWindow* parent, int id, const wxSize& size, const coded_text (&items)[N], long value)
{
    auto* choice = new wxChoice(parent, id, wxDefaultPosition, size);
    for (const coded_text& item : items)
        append_coded_item(choice, item.text, item.code);
    select_coded_item(choice, value);
    return choice;
}

wxChoice* make_speed_choice(wxWindow* parent, const wxSize& size, long value)
{
    auto* choice = new wxChoice(parent, ID_POS_SERIAL_SPEED, wxDefaultPosition, size);
    for (int speed : serial_speeds)
        append_coded_item(choice, wxString::Format("%d", speed), speed);
    select_coded_item(choice, value);
    return choice;
}

void show_detected_sensor(config_controls& c, const char* procedure)
{
    const long source = res->position_source->read();
    if (const std::optional<wxString> text = detected_sensor_text(source))
        c.pos_detected->SetLabel(*text);
    else
        wxLogError("Strange position source read from res->position_source in %s", procedure);
}

// The code of the chosen item, when it has one.
std::optional<int> chosen_code(const wxCommandEvent& event)
{
    auto* choice = wxDynamicCast(event.GetEventObject(), wxChoice);
    int code = 0;
    if (!choice || !coded_item(choice, event.GetSelection(), code))
        return std::nullopt;
    return code;
}

// A path as long as those the system names adapters by, so that a typed one shows whole.
const char* const long_device_path = "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0";

// The tracker's port: "COM0" to "COM9" (COMn is the n-th serial device), then the device paths
// present; any other path may be typed. The box is as wide as the longest of those paths.
wxComboBox* make_serial_port_box(wxWindow* parent, const wxString& port)
{
    wxArrayString names;
    for (int number = 0; number <= 9; ++number)
        names.Add(wxString::Format("COM%d", number));
    for (const wxString& path : present_serial_devices())
        names.Add(path);
    auto* box = new wxComboBox(parent, ID_POS_SERIAL_PORT, port, wxDefaultPosition, wxDefaultSize, names,
                               wxTE_PROCESS_ENTER);
    int widest = box->GetTextExtent(long_device_path).x;
    for (const wxString& text : names)
        widest = std::max(widest, box->GetTextExtent(text).x);
    widest = std::max(widest, box->GetTextExtent(port).x);
    box->SetMinSize(box->GetSizeFromTextSize(widest));
    return box;
}

// The port typed in the box, stored when it differs: Enter, leaving the box and closing the
// dialog all end the typing.
void store_typed_port(const wxString& typed)
{
    const wxString port = typed.Strip(wxString::both);
    if (!port.empty() && port != res->serial_port->read())
        res->serial_port->write(port);
}

} // namespace

wxDialog* build_position_source_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    wxDialog* dialog = create_config_dialog(parent, "Position source configuration:", wxHORIZONTAL);
    auto* listener = frame.frame_listeners.adopt(new pmf_functor<MainFrame>(&frame, &MainFrame::PosChanged));

    auto* measured = new wxStaticBoxSizer(new wxStaticBox(dialog, wxID_ANY, "Measured:"), wxVERTICAL);
    c.pos_detected = new wxStaticText(dialog, wxID_ANY, "");
    res->position_source->read(listener);
    show_detected_sensor(c, "CreateTaskPages");
    measured->Add(c.pos_detected, 0, wxALL, 5);
    measured->Add(new wxButton(dialog, ID_POS_REPROBE, " Reprobe for sensor "), 0, wxALL, 5);
    c.pos_report = new wxButton(dialog, ID_POS_REPORT_STATUS, " Report sensor status ");
    c.pos_report->Enable(res->position_source->read() != 0);
    measured->Add(c.pos_report, 0, wxALL, 5);

    const wxSize width = frame_dialog_units(frame, 50, -1);
    c.pos_serial_port = make_serial_port_box(dialog, res->serial_port->read(listener));
    wxComboBox* port_box = c.pos_serial_port;
    port_box->Bind(wxEVT_KILL_FOCUS, [port_box](wxFocusEvent& event) {
        store_typed_port(port_box->GetValue());
        event.Skip();
    });
    dialog->Bind(wxEVT_SHOW, [port_box](wxShowEvent& event) {
        if (!event.IsShown())
            store_typed_port(port_box->GetValue());
        event.Skip();
    });
    c.pos_serial_speed = make_speed_choice(dialog, width, res->serial_speed->read(listener));
    c.pos_detect = make_coded_choice(dialog, ID_POS_DETECT, width, sensor_kinds, res->pos_detect->read(listener));
    c.pos_probe_tool = make_coded_choice(dialog, ID_POS_PROBE_TOOL, width, probe_tools, res->polaris_port->read(listener));
    c.pos_pointer_tool = make_coded_choice(dialog, ID_POS_POINTER_TOOL, width, pointer_tools, res->polaris_pointer->read(listener));
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    const std::pair<const char*, wxControl*> rows[] = {{"Serial port:", c.pos_serial_port},
                                                      {"Serial speed\n(baud rate):", c.pos_serial_speed},
                                                      {"Probe for:", c.pos_detect},
                                                      {"US probe tool:", c.pos_probe_tool},
                                                      {"Pointer tool:", c.pos_pointer_tool}};
    for (const auto& [label, choice] : rows) {
        grid->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(choice);
    }
    measured->Add(grid, 0, wxALL, 5);
    dialog->GetSizer()->Add(measured, 0, wxALL, 5);
    dialog->GetSizer()->Add(build_manual_position_boxes(frame, dialog, c, listener), 0, wxALL, 5);
    dialog->Fit();
    return dialog;
}

void MainFrame::PosChanged()
{
    config_controls* c = current_config_controls();
    if (!c || !c->pos_detected)
        return;
    if (res->position_source->has_changed())
        show_detected_sensor(*c, "PosChanged");
    if (c->pos_serial_port->GetValue() != res->serial_port->read())
        c->pos_serial_port->ChangeValue(res->serial_port->read());
    if (res->position_source->has_changed())
        c->pos_report->Enable(res->position_source->read() != 0);
    select_coded_item(c->pos_serial_speed, res->serial_speed->read());
    select_coded_item(c->pos_detect, res->pos_detect->read());
    select_coded_item(c->pos_probe_tool, res->polaris_port->read());
    select_coded_item(c->pos_pointer_tool, res->polaris_pointer->read());
    refresh_manual_positions(*c);
}

// A port chosen from the list, or a device path typed and ended with Enter.
void MainFrame::OnPosSerialPort(wxCommandEvent& event)
{
    store_typed_port(event.GetString());
}

void MainFrame::OnPosSerialSpeed(wxCommandEvent& event)
{
    if (const std::optional<int> code = chosen_code(event))
        res->serial_speed->write(*code);
}

void MainFrame::OnPosDetect(wxCommandEvent& event)
{
    if (const std::optional<int> code = chosen_code(event))
        res->pos_detect->write(static_cast<pos_detect_t>(*code));
}

void MainFrame::OnPosProbeTool(wxCommandEvent& event)
{
    if (const std::optional<int> code = chosen_code(event))
        res->polaris_port->write(static_cast<polaris_port_t>(*code));
}

void MainFrame::OnPosPointerTool(wxCommandEvent& event)
{
    if (const std::optional<int> code = chosen_code(event))
        res->polaris_pointer->write(static_cast<polaris_port_t>(*code));
}

void MainFrame::OnPosReprobe(wxCommandEvent&) { res->pos_reprobe->write(); }
void MainFrame::OnPosReportStatus(wxCommandEvent&) { installed_program_parts().report_sensor_status(); }
