// The probe motor dialog: the motor's port, sweep range, steps, volumes, sweep and acquisition
// modes, moving the motor by hand, and the mean frame spacing these settings give.
#include "acquisition/flapping.h"
#include "acquisition/image_source_types.h"
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

constexpr int serial_motor = 1;
constexpr int ultrasonixp_source = 8;
// These numbers are both the stored flap_mode values and the button indexes of the mode box, so
// they must follow the order of the captions in build_probe_motor_dialog.
constexpr int mode_frame_at_once = 0;
constexpr int mode_volume_at_once = 2;
constexpr int mode_multiple_volumes = 3;

wxString spacing_label()
{
    return frame_spacing_label(mean_frame_spacing(res->flap_type->read(), res->flap_range->read(), res->flap_steps->read(),
                                                  res->buf_height->read(), res->rf_scale->read(), rf_probe.motor_radius));
}

// All three conditions must hold: flapping is on, no frame is held and nothing is being recorded.
// A single held frame is enough to lock the settings.
bool sweep_settings_editable()
{
    return res->flapping->read() && res->buf_frames->read() == 0 && !res->recording_now->read();
}

// The selected image source delivers whole volumes unless it is missing or a Sonix research scanner.
bool source_gives_volumes()
{
    // A null list, a negative card and an index past the end all give false. The checks precede
    // the subscript and stop at the first failure, so the list is not read out of bounds.
    const std::vector<vid_card_list_t>* sources = res->vid_card_list->read();
    const long card = res->vid_card->read();
    return sources && card >= 0 && card < static_cast<long>(sources->size()) &&
           (*sources)[static_cast<std::size_t>(card)].type != ultrasonixp_source;
}

// Brings the enabled states in line with the motor, the buffer and the recording flag, and may
// also write flap_mode. The buttons for moving by hand ignore the buffer, so the motor can be
// moved while frames are held, but not during recording.
void refresh_enabling(config_controls& c)
{
    const long type = res->flap_type->read();
    const bool editable = sweep_settings_editable();
    c.flap_port->Enable(type == serial_motor && res->buf_frames->read() == 0 && !res->recording_now->read());
    for (wxWindow* control : std::initializer_list<wxWindow*>{c.flap_range, c.flap_steps, c.flap_volumes, c.flap_loop, c.flap_mode})
        control->Enable(editable);
    for (wxButton* button : c.flap_moves)
        button->Enable(res->flapping->read() && !res->recording_now->read());

    // The mode held with frames describes how they were acquired: only a mode for the next
    // acquisition falls back to what the motor and the image source can do.
    const bool next_acquisition = res->buf_frames->read() == 0 && !res->recording_now->read();
    const bool multiple_volumes = type == 0 || type == serial_motor;
    // Single buttons are set after the loop above has enabled or disabled the whole box, so the
    // restriction on a button is the last state applied.
    c.flap_mode->Enable(mode_multiple_volumes, editable && multiple_volumes);
    if (next_acquisition && !multiple_volumes && res->flap_mode->read() == mode_multiple_volumes)
        res->flap_mode->write(mode_volume_at_once);
    const bool volumes = source_gives_volumes();
    c.flap_mode->Enable(mode_volume_at_once, editable && volumes);
    // The test covers modes 2 and 3. If the motor type rules out 3 and the source gives no
    // volumes, a stored 3 is replaced by 2 and then by 0, whether or not the first write can
    // already be read back here.
    if (next_acquisition && !volumes && res->flap_mode->read() > 1)
        res->flap_mode->write(mode_frame_at_once);
}

// Motion by hand: only the serial motor moves; other motors are moved by their scanner.
bool serial_motor_may_move()
{
    const long type = res->flap_type->read();
    if (type == serial_motor)
        return probe_motor != nullptr;
    if (type != 0)
        wxLogWarning("Actual range (%.1f) is larger than the maximum allowed range (%.1f).\nTry changing the number of frames.",
                     static_cast<double>(res->flap_range->read()), rf_probe.motor_field_of_view);
    return false;
}

// One move by hand; moves to a place wait (at most about two seconds) until the motor stops.
void move_motor(int (flapping::*move)(), bool wait)
{
    // This check also guards the dereference below, as it is true only when probe_motor is not
    // null.
    if (!serial_motor_may_move())
        return;
    (probe_motor->*move)();
    if (wait)
        probe_motor->wait_until_stopped();
}

void find_motor_centre()
{
    if (probe_motor)
        probe_motor->find_centre(true);
}

} // namespace

// Creates the controls from the stored settings and hands one listener, which calls FlapChanged,
// to the resources behind them, so that later changes come back through that method. The control
// pointers are kept in c for the refreshes that follow.
wxDialog* build_probe_motor_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    wxDialog* dialog = create_config_dialog(parent, "Probe motor control:", wxVERTICAL);
    auto* listener = frame.frame_listeners.adopt(new pmf_functor<MainFrame>(&frame, &MainFrame::FlapChanged));
    wxSizer* top = dialog->GetSizer();
    const bool serial = res->flap_type->read(listener) == serial_motor;
    const bool flapping = res->flapping->read(listener);

    auto* port_row = new wxBoxSizer(wxHORIZONTAL);
    port_row->Add(new wxStaticText(dialog, wxID_ANY, "Port:"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    c.flap_port = make_com_port_choice(dialog, ID_FLAP_PORT, frame_dialog_units(frame, 50, -1), res->flap_port->read(listener));
    c.flap_reset = new wxButton(dialog, ID_FLAP_RESET, " Reset motor driver ", wxDefaultPosition, frame_dialog_units(frame, 100, -1));
    port_row->Add(c.flap_port, 0, wxALL, 5);
    port_row->Add(c.flap_reset, 0, wxALL, 5);
    c.flap_port->Enable(serial);
    c.flap_reset->Enable(serial);
    top->Add(port_row);

    auto add_slider = [&](const char* label, int id, long value, slider_range range, int width) {
        top->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 5);
        wxSlider* slider = make_config_slider(dialog, id, clamp_to_int(value), range.min, range.max,
                                              frame_dialog_units(frame, width, -1), true);
        slider->Enable(flapping);
        top->Add(slider, 0, wxALL, 5);
        return slider;
    };
    // The limits given to the range and steps sliders here are provisional. For a motor type other
    // than 0, update_flap_limits replaces them with limits taken from the motor's field of view
    // and type.
    c.flap_range = add_slider("Range (degrees):", ID_FLAP_RANGE, res->flap_range->read(listener), flap_range_limits(0), 100);
    c.flap_steps = add_slider("Steps:", ID_FLAP_STEPS, res->flap_steps->read(listener), {10, 200}, 100);
    // These resources have no control in this dialog, so the listener is added to them directly.
    // The buffer height and display scale enter the frame spacing; the image source, frame count
    // and recording flag decide what is enabled.
    for (base_res_t* resource : std::initializer_list<base_res_t*>{res->buf_height, res->rf_scale, res->vid_card,
                                                                    res->buf_frames, res->recording_now})
        resource->add_proc(listener);
    c.flap_spacing = new wxStaticText(dialog, wxID_ANY, spacing_label());
    top->Add(c.flap_spacing, 0, wxALL, 5);
    c.flap_volumes = add_slider("Volumes (0 for unlimited):", ID_FLAP_VOLUMES, res->flap_volumes->read(listener), {0, 100}, 80);

    const wxString loops[] = {"&Alternating sweeps", "&Repeated sweeps"};
    c.flap_loop = new wxRadioBox(dialog, ID_FLAP_LOOP, "Probe movement during acquisition", wxDefaultPosition, wxDefaultSize,
                                 2, loops, 1, wxRA_SPECIFY_ROWS);
    // True is the second button, repeated sweeps; OnFlapLoop applies the same mapping in reverse.
    c.flap_loop->SetSelection(res->flap_loop->read(listener) ? 1 : 0);
    c.flap_loop->Enable(flapping);
    top->Add(c.flap_loop, 0, wxALL | wxEXPAND, 5);
    const wxString modes[] = {"&Frame at once", "Multiple frames", "&Volume at once", "&Multiple volumes"};
    c.flap_mode = new wxRadioBox(dialog, ID_FLAP_MODE, "Data acquisition mode", wxDefaultPosition, wxDefaultSize, 4, modes, 2,
                                 wxRA_SPECIFY_COLS);
    const long mode = res->flap_mode->read(listener);
    // A stored mode outside 0 to 3 has no button and must not reach SetSelection.
    if (mode >= 0 && mode < 4)
        c.flap_mode->SetSelection(static_cast<int>(mode));
    c.flap_mode->Enable(flapping);
    top->Add(c.flap_mode, 0, wxALL | wxEXPAND, 5);

    auto* moves = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> buttons[] = {{ID_FLAP_LEFT, " << "}, {ID_FLAP_LEFT_STEP, " < "}, {ID_FLAP_CENTRE, " 0 "},
                                                   {ID_FLAP_RIGHT_STEP, " > "}, {ID_FLAP_RIGHT, " >> "}};
    // The loop is bounded by flap_moves but also indexes buttons, so flap_moves must not have more
    // entries than the five listed here.
    for (std::size_t i = 0; i < c.flap_moves.size(); ++i) {
        c.flap_moves[i] = new wxButton(dialog, buttons[i].first, buttons[i].second, wxDefaultPosition,
                                       frame_dialog_units(frame, 25, -1));
        c.flap_moves[i]->Enable(flapping);
        moves->Add(c.flap_moves[i], 0, wxALL, 2);
    }
    top->Add(moves, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    dialog->Fit();
    return dialog;
}

// Fits the sliders and the stored settings to the current motor. For type 0 only the port and
// reset controls are touched and the sliders keep their limits. Otherwise the slider limits are
// set first and a stored value beyond them is then written back at the limit: with a maximum of
// 90, a stored range of 120 becomes 90.
void MainFrame::update_flap_limits()
{
    config_controls* c = current_config_controls();
    if (!c)
        return;
    const long type = res->flap_type->read();
    c->flap_port->Enable(type == serial_motor);
    c->flap_reset->Enable(type == serial_motor);
    if (type == 0)
        return;
    const slider_range range = flap_range_limits(rf_probe.motor_field_of_view);
    set_slider_range(c->flap_range, range.min, range.max);
    if (res->flap_range->read() > range.max)
        res->flap_range->write(range.max);
    const slider_range steps = flap_steps_limits(type);
    set_slider_range(c->flap_steps, steps.min, steps.max);
    // The steps slider moves by 1 for the serial motor and by 2 for the others, for line and page
    // moves alike.
    const int step_size = type == serial_motor ? 1 : 2;
    c->flap_steps->SetPageSize(step_size);
    c->flap_steps->SetLineSize(step_size);
    if (res->flap_steps->read() < steps.min)
        res->flap_steps->write(steps.min);
    if (res->flap_steps->read() > steps.max)
        res->flap_steps->write(steps.max);
}

// One listener serves many resources, so has_changed() is what tells which controls need
// refreshing. Nothing happens when there are no current controls or the motor controls have not
// been created.
void MainFrame::FlapChanged()
{
    config_controls* c = current_config_controls();
    if (!c || !c->flap_port)
        return;
    // The limits must be renewed before the slider values below are set, since a slider cannot
    // show a value outside its range.
    if (res->flap_type->has_changed())
        update_flap_limits();
    select_com_port(c->flap_port, res->flap_port->read());
    if (res->flapping->has_changed() || res->buf_frames->has_changed() || res->recording_now->has_changed() ||
        res->vid_card->has_changed())
        refresh_enabling(*c);
    if (res->flap_range->has_changed())
        set_slider_value(c->flap_range, res->flap_range->read());
    if (res->flap_steps->has_changed())
        set_slider_value(c->flap_steps, res->flap_steps->read());
    if (res->flap_volumes->has_changed())
        set_slider_value(c->flap_volumes, res->flap_volumes->read());
    const long mode = res->flap_mode->read();
    if (res->flap_mode->has_changed() && mode >= 0 && mode < 4)
        c->flap_mode->SetSelection(static_cast<int>(mode));
    if (res->flap_loop->has_changed())
        c->flap_loop->SetSelection(res->flap_loop->read() ? 1 : 0);
    // The motor type decides whether the sweep steps at all.
    if (res->flap_range->has_changed() || res->flap_steps->has_changed() || res->buf_height->has_changed() ||
        res->rf_scale->has_changed() || res->flap_type->has_changed())
        c->flap_spacing->SetLabel(spacing_label());
}

void MainFrame::OnFlapPort(wxCommandEvent& event)
{
    // A selection of -1 stores nothing, but the search for the centre runs in either case.
    if (event.GetSelection() != -1)
        res->flap_port->write(event.GetString());
    find_motor_centre();
}

void MainFrame::OnFlapReset(wxCommandEvent&) { find_motor_centre(); }
void MainFrame::OnFlapRange(wxScrollEvent& event) { res->flap_range->write(event.GetPosition()); }

void MainFrame::OnFlapSteps(wxScrollEvent& event)
{
    // The stored number may differ from the slider position, because stored_flap_steps also takes
    // the motor type into account. FlapChanged then sets the slider from the stored number.
    res->flap_steps->write(stored_flap_steps(res->flap_type->read(), event.GetPosition()));
}

void MainFrame::OnFlapVolumes(wxScrollEvent& event) { res->flap_volumes->write(event.GetPosition()); }
void MainFrame::OnFlapLoop(wxCommandEvent& event) { res->flap_loop->write(event.GetSelection() == 1); }
void MainFrame::OnFlapMode(wxCommandEvent& event) { res->flap_mode->write(event.GetSelection()); }

void MainFrame::OnFlapCentre(wxCommandEvent&) { move_motor(&flapping::go_centre, true); }
void MainFrame::OnFlapLeft(wxCommandEvent&) { move_motor(&flapping::go_left, true); }
void MainFrame::OnFlapRight(wxCommandEvent&) { move_motor(&flapping::go_right, true); }
// The two single steps pass false, so their handlers return without waiting for the motor to stop.
void MainFrame::OnFlapLeftStep(wxCommandEvent&) { move_motor(&flapping::step_left, false); }
void MainFrame::OnFlapRightStep(wxCommandEvent&) { move_motor(&flapping::step_right, false); }
