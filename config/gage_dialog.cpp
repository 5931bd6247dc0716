// The RF digitiser dialog: trigger levels and polarities, the timing variation and the vector
// timing measurement.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "resources/resource_record.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Rounds for display only: a stored level of 1.234 is shown as "1.23" and keeps its full value in
// the resource.
wxString level_text(double volts) { return wxString::Format("%.2f", volts); }

wxCheckBox* make_check(wxWindow* parent, int id, const wxString& label, bool value)
{
    auto* box = new wxCheckBox(parent, id, label);
    // Setting a check box from code raises no check event, so giving it its first state does not
    // run the handler that writes the resource.
    box->SetValue(value);
    return box;
}

void add_label(wxWindow* parent, wxSizer* row, const wxString& text)
{
    row->Add(new wxStaticText(parent, wxID_ANY, text), 0, wxRIGHT, 3);
}

// A typed level: a finite number is stored; anything else is refused with a warning naming
// the field, and the field keeps the text as typed.
void store_level(const wxString& text, double_res_t* level, const char* field)
{
    // Only the number at the start counts, so "1.5 V" stores 1.5, while "V 1.5" has none there and
    // is refused.
    const std::optional<double> value = parse_level(text);
    if (!value) {
        wxLogWarning("%s: \"%s\" is not a number of volts.", field, text);
        return;
    }
    // Reached only with a finite value, so a refused entry leaves the previous level in force.
    level->write(*value);
}

} // namespace

wxDialog* build_gage_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    wxDialog* dialog = create_config_dialog(parent, "Gage driver configuration:", wxVERTICAL);
    // The same listener goes to the read of each resource shown here, and refresh_gage has a
    // matching has_changed test for each. A control added to this dialog needs both, or it will
    // show its first value and not follow later changes.
    auto* listener = image_config_listener(frame);
    wxSizer* top = dialog->GetSizer();
    // One width in dialog units serves both level boxes and the A and B buttons, so they scale
    // together with the font.
    const wxSize field = frame_dialog_units(frame, 20, -1);

    auto* tx_row = new wxBoxSizer(wxHORIZONTAL);
    add_label(dialog, tx_row, "TX level:");
    c.gage_tx_fire = make_config_text(frame, dialog, ID_GAGE_TX_FIRE, level_text(res->rf_tx_fire->read(listener)), field);
    tx_row->Add(c.gage_tx_fire, 0, wxRIGHT, 3);
    add_label(dialog, tx_row, "volts,");
    c.gage_tx_polarity = make_check(dialog, ID_GAGE_TX_POLARITY, "+ve,", res->tx_polarity->read(listener));
    tx_row->Add(c.gage_tx_polarity);
    c.gage_50_ohm = make_check(dialog, ID_GAGE_50_OHM, "50 Ohm", res->imp_50_ohm->read(listener));
    tx_row->Add(c.gage_50_ohm);
    top->Add(tx_row, 0, wxALL, 5);

    // The end of this label is also the caption of the slider added next, so the two must stay
    // adjacent in the sizer.
    c.gage_trailing_edge = make_check(dialog, ID_GAGE_TRAILING_EDGE, "Use trailing edge. Percentage variation:",
                                      res->tx_fire_stop->read(listener));
    top->Add(c.gage_trailing_edge, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    // clamp_to_int only narrows the stored number to int; the limits 0 and 100 are given to the
    // slider itself.
    c.gage_variation = make_config_slider(dialog, ID_GAGE_TX_FIRE_VARIATION, clamp_to_int(res->tx_fire_var->read(listener)),
                                          0, 100, wxSize(200, -1), true);
    top->Add(c.gage_variation, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    auto* frame_row = new wxBoxSizer(wxHORIZONTAL);
    add_label(dialog, frame_row, "Frame level:");
    c.gage_frame_sync =
        make_config_text(frame, dialog, ID_GAGE_FRAME_SYNC, level_text(res->rf_frame_sync->read(listener)), field);
    frame_row->Add(c.gage_frame_sync, 0, wxRIGHT, 3);
    add_label(dialog, frame_row, "volts,");
    c.gage_frame_polarity = make_check(dialog, ID_GAGE_FRAME_POLARITY, "+ve", res->frame_polarity->read(listener));
    frame_row->Add(c.gage_frame_polarity);
    top->Add(frame_row, 0, wxALL, 5);

    auto* timing_row = new wxBoxSizer(wxHORIZONTAL);
    add_label(dialog, timing_row, "Timing:");
    timing_row->Add(new wxButton(dialog, ID_GAGE_TIMING_A, "A", wxDefaultPosition, field), 0, wxRIGHT, 3);
    timing_row->Add(new wxButton(dialog, ID_GAGE_TIMING_B, "B", wxDefaultPosition, field), 0, wxRIGHT, 3);
    // Shows the stored timing state when the dialog opens; refresh_gage replaces the text when
    // rf_timing changes. The buttons beside it do not touch the label themselves.
    c.gage_timing = new wxStaticText(dialog, wxID_ANY, gage_timing_label(res->rf_timing->read(listener)));
    timing_row->Add(c.gage_timing);
    top->Add(timing_row, 0, wxALL, 5);
    dialog->Fit();
    return dialog;
}

// The gage controls in c must already have been created by build_gage_dialog, since their pointers
// are used here without a test. Each control is updated only if its own resource changed, so a
// level still being typed is not overwritten when some other setting changes.
void refresh_gage(config_controls& c)
{
    if (res->rf_timing->has_changed())
        c.gage_timing->SetLabel(gage_timing_label(res->rf_timing->read()));
    // ChangeValue raises no text event. With SetValue the rounded display text could pass for
    // typing, and a level of 1.234 could be stored again as 1.23.
    if (res->rf_tx_fire->has_changed())
        c.gage_tx_fire->ChangeValue(level_text(res->rf_tx_fire->read()));
    // Pairs each check box with the resource it mirrors, so that one loop serves them all. The
    // pairs hold plain pointers and own nothing; a further check box needs just one more entry.
    const std::pair<wxCheckBox*, bool_res_t*> boxes[] = {{c.gage_tx_polarity, res->tx_polarity},
                                                         {c.gage_frame_polarity, res->frame_polarity},
                                                         {c.gage_trailing_edge, res->tx_fire_stop},
                                                         {c.gage_50_ohm, res->imp_50_ohm}};
    for (const auto& [box, value] : boxes)
        if (value->has_changed())
            box->SetValue(value->read());
    if (res->tx_fire_var->has_changed())
        set_slider_value(c.gage_variation, res->tx_fire_var->read());
    if (res->rf_frame_sync->has_changed())
        c.gage_frame_sync->ChangeValue(level_text(res->rf_frame_sync->read()));
}

// The text comes with the event rather than from the control, so this works without the control
// record. The last argument is the name the warning shows, and it matches the label beside the
// box.
void MainFrame::OnGageTxFire(wxCommandEvent& event) { store_level(event.GetString(), res->rf_tx_fire, "TX level"); }

void MainFrame::OnGageFrameSync(wxCommandEvent& event)
{
    store_level(event.GetString(), res->rf_frame_sync, "Frame level");
}

// This and the next three handlers write the new state directly: a check box has no invalid state,
// so there is nothing to refuse as there is for a typed level.
void MainFrame::OnGageTxPolarity(wxCommandEvent& event) { res->tx_polarity->write(event.IsChecked()); }

void MainFrame::OnGageFramePolarity(wxCommandEvent& event) { res->frame_polarity->write(event.IsChecked()); }

void MainFrame::OnGage50Ohm(wxCommandEvent& event) { res->imp_50_ohm->write(event.IsChecked()); }

void MainFrame::OnGageTrailingEdge(wxCommandEvent& event) { res->tx_fire_stop->write(event.IsChecked()); }

// The position already lies within the slider's 0 to 100 and needs no further clamping.
void MainFrame::OnGageTxFireVariation(wxScrollEvent& event) { res->tx_fire_var->write(event.GetPosition()); }

void MainFrame::OnGageTimingA(wxCommandEvent&)
{
    // The measurement is supplied from outside as a hook; while none is installed, pressing the
    // button does nothing. The argument 1 tells it that A was pressed.
    if (const auto& measure = installed_config_hooks().pre_get_vector_timing)
        measure(1);
}

void MainFrame::OnGageTimingB(wxCommandEvent&)
{
    // Differs from the A button only in passing 2, so a change to how the hook is called belongs
    // in both handlers.
    if (const auto& measure = installed_config_hooks().pre_get_vector_timing)
        measure(2);
}
