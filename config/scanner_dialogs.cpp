// The Terason, Sonix and UlaOp dialogs: preset files and sequences, the Sonix address and image
// injection, the beamforming settings and the UlaOp acquisition.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Fills a preset choice with `names`, or shows that there is none.
void fill_preset_choice(wxChoice* choice, const std::vector<wxString>& names, const char* empty_text)
{
    // Refreshes call this again on the same control, so the old items have to go first. An empty
    // list leaves one placeholder line in a disabled choice, and the preset handlers test
    // IsEnabled so that the placeholder text is never written as a preset name.
    choice->Clear();
    if (names.empty()) {
        choice->Append(empty_text);
        choice->SetSelection(0);
        choice->Disable();
        return;
    }
    for (const wxString& name : names)
        choice->Append(name);
    // Undoes the Disable of an earlier empty list. Nothing is selected after a refill, so the
    // refresh functions follow it with select_preset.
    choice->Enable();
}

// Preset names are the files' names without directory or extension: "presets/liver.dat" is listed
// as "liver". A null list gives an empty vector, which fill_preset_choice turns into the
// placeholder.
std::vector<wxString> terason_preset_names()
{
    std::vector<wxString> names;
    if (const std::vector<wxFileName>* list = res->terason_preset_list->read())
        for (const wxFileName& file : *list)
            names.push_back(file.GetName());
    return names;
}

// Unlike the Terason names these keep the extension: "presets/liver.dat" is listed as "liver.dat".
// The handler writes the text of the item, so the form chosen here is also what utx_preset
// receives.
std::vector<wxString> porta_preset_names()
{
    std::vector<wxString> names;
    if (const std::vector<utx_preset_t>* list = res->utx_preset_list->read())
        for (const utx_preset_t& preset : *list)
            names.push_back(wxFileName(preset.file_name).GetFullName());
    return names;
}

// The index found in `names` is used as the item index, so the choice must have been filled from
// the same names in the same order. A preset that is not in the list leaves the selection as it
// was.
void select_preset(wxChoice* choice, const std::vector<wxString>& names, const wxString& preset)
{
    const int item = find_item_ignoring_case(names, preset);
    if (item >= 0)
        choice->SetSelection(item);
}

// The dialog must already have its sizer. The text becomes a child of the dialog, which destroys
// it, so no pointer is kept.
void add_label(wxDialog* dialog, const wxString& text)
{
    dialog->GetSizer()->Add(new wxStaticText(dialog, wxID_ANY, text), 0, wxALL, 5);
}

// The label is added before the choice, which puts it above the choice in a vertical sizer. The
// choice comes back empty; the caller fills it and makes the selection.
wxChoice* add_choice(MainFrame& frame, wxDialog* dialog, const wxString& label, int id)
{
    add_label(dialog, label);
    auto* choice = new wxChoice(dialog, id, wxDefaultPosition, frame_dialog_units(frame, 100, -1));
    dialog->GetSizer()->Add(choice, 0, wxALL, 5);
    return choice;
}

// Resources hold long values while sliders take int, so the value is clamped to int before the
// slider is made. The caller keeps the returned pointer for later refreshes.
wxSlider* add_slider(MainFrame& frame, wxDialog* dialog, const wxString& label, int id, long value, int min, int max)
{
    add_label(dialog, label);
    wxSlider* slider = make_config_slider(dialog, id, clamp_to_int(value), min, max, frame_dialog_units(frame, 100, -1), true);
    dialog->GetSizer()->Add(slider, 0, wxALL, 5);
    return slider;
}

// An index resource shown in a choice: items outside the list leave the selection alone.
void select_index(wxChoice* choice, long index)
{
    if (index >= 0 && index < static_cast<long>(choice->GetCount()))
        choice->SetSelection(static_cast<int>(index));
}

// A dialog holding one preset list; the refresh follows the list and the chosen preset.
wxDialog* build_preset_dialog(MainFrame& frame, wxWindow* parent, const char* title, int id, wxChoice*& choice,
                              const std::vector<wxString>& names, base_res_t* list, base_res_t* preset)
{
    // `choice` refers to a field of config_controls, so assigning it here is what lets the refresh
    // and the handler reach the control. Only the items are filled in; the stored preset is
    // selected by refresh_preset_lists.
    wxDialog* dialog = create_config_dialog(parent, title, wxVERTICAL);
    base_functor* listener = image_config_listener(frame);
    choice = add_choice(frame, dialog, "Probe setup file:", id);
    fill_preset_choice(choice, names, "No presets available");
    list->add_proc(listener);
    preset->add_proc(listener);
    dialog->Fit();
    return dialog;
}

std::vector<wxString> ulaop_sequence_names()
{
    std::vector<wxString> names;
    if (const std::vector<ulaop_sequence_t>* list = res->ulaop_sequence_list->read())
        for (const ulaop_sequence_t& sequence : *list)
            names.push_back(sequence.name);
    return names;
}

// The sample rate of the row in use, when RES_RF_FREQ names one.
const probe_rate_block* ulaop_rate_block() { return rf_probe.rate_block(clamp_to_int(res->rf_freq->read())); }

// 0 stands for no rate row. build_ulaop_dialog passes that 0 on to the first depth label, while
// refresh_ulaop tests the row itself and keeps the old label when there is none.
double ulaop_sample_rate()
{
    const probe_rate_block* block = ulaop_rate_block();
    return block ? block->sample_rate : 0;
}

} // namespace

wxDialog* build_terason_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    return build_preset_dialog(frame, parent, "Terason config:", ID_TERASON_PRESET, c.terason_preset,
                               terason_preset_names(), res->terason_preset_list, res->terason_preset);
}

// Each value shown is read with the image configuration listener. refresh_ulterius_texo later
// updates the same two controls through the pointers stored in `c`.
wxDialog* build_ulterius_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    wxDialog* dialog = create_config_dialog(parent, "Sonix remote (ulterius) config:", wxVERTICAL);
    auto* listener = image_config_listener(frame);
    add_label(dialog, "Sonix IP address:");
    // The address text lives in ultrasonix_port, the resource that OnUltrasonixIP writes and falls
    // back to.
    c.ultrasonix_ip = make_config_text(frame, dialog, ID_ULTRASONIX_IP, res->ultrasonix_port->read(listener),
                                       frame_dialog_units(frame, 100, -1));
    dialog->GetSizer()->Add(c.ultrasonix_ip, 0, wxALL, 5);
    c.ultrasonix_inject = new wxCheckBox(dialog, ID_ULTRASONIX_INJECT, "inject images to Sonix machine");
    c.ultrasonix_inject->SetValue(res->ultrasonix_inject->read(listener));
    dialog->GetSizer()->Add(c.ultrasonix_inject, 0, wxALL, 5);
    dialog->Fit();
    return dialog;
}

wxDialog* build_porta_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    return build_preset_dialog(frame, parent, "Sonix local (porta) config:", ID_PORTA_PRESET, c.porta_preset,
                               porta_preset_names(), res->utx_preset_list, res->utx_preset);
}

// The two algorithm resources hold item indices, so the order of the strings is part of the stored
// value: a texo_tx_type of 3 shows "Planar transmit". Inserting or reordering items changes the
// meaning of stored settings and of what OnTexoTxType and OnTexoRxType write.
wxDialog* build_texo_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    wxDialog* dialog = create_config_dialog(parent, "Sonix beamforming (texo) config:", wxVERTICAL);
    auto* listener = image_config_listener(frame);
    c.texo_tx_type = add_choice(frame, dialog, "TX beamforming algorithm:", ID_TEXO_TX_TYPE);
    for (const char* item : {"Texo-calculated", "Manual delays", "Single element", "Planar transmit", "De-focus transmit",
                             "Other sequence"})
        c.texo_tx_type->Append(item);
    select_index(c.texo_tx_type, res->texo_tx_type->read(listener));
    c.texo_rx_type = add_choice(frame, dialog, "RX beamforming algorithm:", ID_TEXO_RX_TYPE);
    for (const char* item : {"Texo-calculated", "Manual delays", "Single element"})
        c.texo_rx_type->Append(item);
    select_index(c.texo_rx_type, res->texo_rx_type->read(listener));
    c.texo_focus = add_slider(frame, dialog, "Depth of focus, in mm:", ID_TEXO_FOCUS, res->texo_focus->read(listener), 1, 200);
    c.texo_depth =
        add_slider(frame, dialog, "Depth of acquisition, in mm:", ID_TEXO_DEPTH, res->texo_depth->read(listener), 1, 200);
    c.texo_gain = add_slider(frame, dialog, "Gain, in percent:", ID_TEXO_GAIN, res->texo_gain->read(listener), 0, 100);
    dialog->Fit();
    return dialog;
}

// Only controls whose resource has changed are touched. ChangeValue sets the text without sending
// a text event, so this update does not come back through OnUltrasonixIP.
void refresh_ulterius_texo(config_controls& c)
{
    if (res->ultrasonix_port->has_changed())
        c.ultrasonix_ip->ChangeValue(res->ultrasonix_port->read());
    if (res->ultrasonix_inject->has_changed())
        c.ultrasonix_inject->SetValue(res->ultrasonix_inject->read());
    if (res->texo_tx_type->has_changed())
        select_index(c.texo_tx_type, res->texo_tx_type->read());
    if (res->texo_rx_type->has_changed())
        select_index(c.texo_rx_type, res->texo_rx_type->read());
    // Pairs each slider with its own resource, so one loop can test and update the three
    // independently.
    const std::pair<wxSlider*, long_res_t*> sliders[] = {
        {c.texo_depth, res->texo_depth}, {c.texo_focus, res->texo_focus}, {c.texo_gain, res->texo_gain}};
    for (const auto& [slider, value] : sliders)
        if (value->has_changed())
            set_slider_value(slider, value->read());
}

// For each scanner the list is refilled before the preset is selected. Refilling clears the
// selection, which is why a changed list alone is enough to select the preset again, even when the
// preset itself is the same.
void refresh_preset_lists(config_controls& c)
{
    if (res->utx_preset_list->has_changed())
        fill_preset_choice(c.porta_preset, porta_preset_names(), "No presets available");
    if (res->utx_preset->has_changed() || res->utx_preset_list->has_changed())
        select_preset(c.porta_preset, porta_preset_names(), res->utx_preset->read());
    if (res->terason_preset_list->has_changed())
        fill_preset_choice(c.terason_preset, terason_preset_names(), "No presets available");
    if (res->terason_preset->has_changed() || res->terason_preset_list->has_changed())
        select_preset(c.terason_preset, terason_preset_names(), res->terason_preset->read());
}

// As with the preset lists, the sequence choice is refilled first and its selection restored
// afterwards. The depth and PRF labels are rewritten here too, because their text depends on the
// values.
void refresh_ulaop(config_controls& c)
{
    if (res->ulaop_sequence_list->has_changed())
        fill_preset_choice(c.ulaop_sequence, ulaop_sequence_names(), "No sequences available");
    if (res->ulaop_sequence->has_changed() || res->ulaop_sequence_list->has_changed())
        select_preset(c.ulaop_sequence, ulaop_sequence_names(), res->ulaop_sequence->read());
    // The depth label is computed from the depth and the sample rate, and the rate comes from the
    // probe and its frequency row. A change of probe or rate must therefore redo the label even
    // when the depth slider has not moved.
    const bool depth_inputs_changed = res->vid_card->has_changed() || res->rf_probe->has_changed() ||
                                      res->rf_probe_name->has_changed() || res->rf_freq->has_changed() ||
                                      res->ulaop_depth->has_changed();
    if (depth_inputs_changed && ulaop_rate_block())
        c.ulaop_depth_label->SetLabel(ulaop_depth_label(res->ulaop_depth->read(), ulaop_sample_rate()));
    if (res->ulaop_depth->has_changed())
        set_slider_value(c.ulaop_depth, res->ulaop_depth->read());
    // The PRF slider counts in hundreds, since OnUlaOpPRF writes position * 100. The label takes
    // the stored value and the slider the converted position.
    if (res->ulaop_prf->has_changed()) {
        c.ulaop_prf_label->SetLabel(ulaop_prf_label(res->ulaop_prf->read()));
        set_slider_value(c.ulaop_prf, ulaop_prf_position(res->ulaop_prf->read()));
    }
    if (res->ulaop_tgca->has_changed())
        set_slider_value(c.ulaop_tgc_initial, res->ulaop_tgca->read());
    if (res->ulaop_tgcb->has_changed())
        set_slider_value(c.ulaop_tgc_slope, res->ulaop_tgcb->read());
}

// Does nothing without current controls, without a selection, or while the choice is disabled and
// shows only its placeholder. The resource receives the item's text, not its index, so a reordered
// list still finds the preset by name.
void MainFrame::OnTerasonPreset(wxCommandEvent& event)
{
    config_controls* c = current_config_controls();
    if (c && event.GetSelection() >= 0 && c->terason_preset->IsEnabled())
        res->terason_preset->write(c->terason_preset->GetString(static_cast<unsigned>(event.GetSelection())));
}

// Follows the same three conditions as OnTerasonPreset, with the file name including its extension
// as the value written.
void MainFrame::OnPortaPreset(wxCommandEvent& event)
{
    config_controls* c = current_config_controls();
    if (c && event.GetSelection() >= 0 && c->porta_preset->IsEnabled())
        res->utx_preset->write(c->porta_preset->GetString(static_cast<unsigned>(event.GetSelection())));
}

// Only a valid address is written. The typed text is then compared with what the resource holds,
// so a rejected entry differs, gives the warning and is replaced by the stored address. Rejected
// text never reaches the resource.
void MainFrame::OnUltrasonixIP(wxCommandEvent& event)
{
    config_controls* c = current_config_controls();
    if (!c)
        return;
    const wxString typed = event.GetString();
    if (is_valid_sonix_address(typed))
        res->ultrasonix_port->write(typed);
    if (typed != res->ultrasonix_port->read()) {
        wxLogWarning("Sonix IP address mot formatted correctly");
        c->ultrasonix_ip->ChangeValue(res->ultrasonix_port->read());
    }
}

void MainFrame::OnUltrasonixInject(wxCommandEvent& event) { res->ultrasonix_inject->write(event.IsChecked()); }

// The item index is stored as it is, matching what select_index expects on the way back. A
// negative selection means no item and is ignored.
void MainFrame::OnTexoTxType(wxCommandEvent& event)
{
    if (event.GetSelection() >= 0)
        res->texo_tx_type->write(event.GetSelection());
}

void MainFrame::OnTexoRxType(wxCommandEvent& event)
{
    if (event.GetSelection() >= 0)
        res->texo_rx_type->write(event.GetSelection());
}

// These slider positions are the stored values themselves: millimetres for focus and depth,
// percent for gain. The ranges set in build_texo_dialog are the only limits applied on this path.
void MainFrame::OnTexoFocus(wxScrollEvent& event) { res->texo_focus->write(event.GetPosition()); }
void MainFrame::OnTexoDepth(wxScrollEvent& event) { res->texo_depth->write(event.GetPosition()); }
void MainFrame::OnTexoGain(wxScrollEvent& event) { res->texo_gain->write(event.GetPosition()); }

// Builds the controls from top to bottom in the order they are added to the sizer. The labels for
// depth and PRF are kept in `c`, unlike the fixed ones from add_label, because refresh_ulaop
// rewrites them.
wxDialog* build_ulaop_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    wxDialog* dialog = create_config_dialog(parent, "UlaOp config:", wxVERTICAL);
    base_functor* listener = image_config_listener(frame);
    wxSizer* top = dialog->GetSizer();
    add_label(dialog, "Sequencing options:");
    c.ulaop_sequence = new wxChoice(dialog, ID_ULAOP_SEQUENCE, wxDefaultPosition, frame_dialog_units(frame, 100, -1));
    // The returned values are not used here; the two reads pass the listener. The names are read
    // again by ulaop_sequence_names, and the current sequence is selected in refresh_ulaop.
    res->ulaop_sequence_list->read(listener);
    res->ulaop_sequence->read(listener);
    fill_preset_choice(c.ulaop_sequence, ulaop_sequence_names(), "No sequences available");
    top->Add(c.ulaop_sequence, 0, wxALL, 5);

    const wxSize width = frame_dialog_units(frame, 100, -1);
    const long depth = res->ulaop_depth->read(listener);
    c.ulaop_depth_label = new wxStaticText(dialog, wxID_ANY, ulaop_depth_label(depth, ulaop_sample_rate()));
    top->Add(c.ulaop_depth_label, 0, wxALL, 5);
    c.ulaop_depth = make_config_slider(dialog, ID_ULAOP_DEPTH, clamp_to_int(depth), 1, 512, width, true);
    top->Add(c.ulaop_depth, 0, wxALL, 5);
    // The update resource has no control that shows a value; it is read here for the listener
    // alone, and OnUlaOpUpdate writes it.
    res->ulaop_update->read(listener);
    top->Add(new wxButton(dialog, ID_ULAOP_UPDATE, " Update scanner ", wxDefaultPosition, width), 0,
             wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    const long prf = res->ulaop_prf->read(listener);
    c.ulaop_prf_label = new wxStaticText(dialog, wxID_ANY, ulaop_prf_label(prf));
    top->Add(c.ulaop_prf_label, 0, wxALL, 5);
    // The range 10 to 300 is in hundreds and so covers stored values from 1000 to 30000. Changing
    // the step means changing this range, ulaop_prf_position and the factor in OnUlaOpPRF
    // together.
    c.ulaop_prf = make_config_slider(dialog, ID_ULAOP_PRF, ulaop_prf_position(prf), 10, 300, width, false);
    top->Add(c.ulaop_prf, 0, wxALL, 5);
    add_label(dialog, "TGC: initial (dB)");
    c.ulaop_tgc_initial = make_config_slider(dialog, ID_ULAOP_TGC_INITIAL, clamp_to_int(res->ulaop_tgca->read(listener)), 0,
                                             46, width, true);
    top->Add(c.ulaop_tgc_initial, 0, wxALL, 5);
    add_label(dialog, "TGC: depth gain (dB/cm)");
    c.ulaop_tgc_slope = make_config_slider(dialog, ID_ULAOP_TGC_SLOPE, clamp_to_int(res->ulaop_tgcb->read(listener)), 0, 50,
                                           width, true);
    top->Add(c.ulaop_tgc_slope, 0, wxALL, 5);
    dialog->Fit();
    return dialog;
}

void MainFrame::OnUlaOpSequence(wxCommandEvent& event)
{
    config_controls* c = current_config_controls();
    if (c && event.GetSelection() >= 0 && c->ulaop_sequence->IsEnabled())
        res->ulaop_sequence->write(c->ulaop_sequence->GetString(static_cast<unsigned>(event.GetSelection())));
}

void MainFrame::OnUlaOpDepth(wxScrollEvent& event) { res->ulaop_depth->write(event.GetPosition()); }
// Turns the position back into the stored value: position 45 writes 4500. The cast makes the
// multiplication a long one.
void MainFrame::OnUlaOpPRF(wxScrollEvent& event) { res->ulaop_prf->write(static_cast<long>(event.GetPosition()) * 100); }
void MainFrame::OnUlaOpTGCInitial(wxScrollEvent& event) { res->ulaop_tgca->write(event.GetPosition()); }
void MainFrame::OnUlaOpTGCSlope(wxScrollEvent& event) { res->ulaop_tgcb->write(event.GetPosition()); }

// The write carries no value; it only signals the update. A press while recording or with frames
// held is dropped without a message.
void MainFrame::OnUlaOpUpdate(wxCommandEvent&)
{
    // The scanner's settings are fixed while a recording runs or frames are held.
    if (!res->recording_now->read() && res->buf_frames->read() == 0)
        res->ulaop_update->write();
}
