// The RF display dialog: what RF frames are shown as, the probe filter used, the B-scan's
// dynamic range, offset, gamma and persistence, the displayed pixel size and the steering
// angles that take part in compounding. The conversion reads these settings; the dialog only
// writes them.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"
#include "strain/steered_compounding.h"
#include "strain/strain_preset_counts.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

wxString gamma_text(double gamma) { return wxString::Format("B-scan display gamma: %.3lf", gamma); }

// The display mode cannot change while frames other than RF frames are loaded.
void enable_display_choice(config_controls& c)
{
    c.rf_display->Enable(res->buf_frames->read() == 0 || res->buf_rf->read());
}

// Each box depends on its own number, on whether the probe has steering angles and on the two
// focus settings. Only the enabling is changed here, not the ticks.
void enable_steering_boxes(config_controls& c)
{
    const bool steered = rf_probe.has_steering_angles();
    const std::int64_t focus = res->rf_focus->read();
    const std::int64_t focii = res->rf_focii->read();
    for (int k = 0; k < rf_steering_angle_boxes; ++k)
        c.rf_steering[static_cast<std::size_t>(k)]->Enable(steering_box_enabled(k, steered, focus, focii));
}

// The toolkit's choices need more room than the dialog units give for their longest item.
void keep_items_readable(wxChoice* choice)
{
    // The best size follows the items, so this must run after the list is filled. Taking the
    // larger width means that a refill with shorter items does not narrow the choice; -1 leaves
    // the height unconstrained.
    choice->SetMinSize(wxSize(std::max(choice->GetSize().x, choice->GetBestSize().x), -1));
}

// The row joins the dialog's sizer while still empty and is filled by the caller, so rows appear
// in the order of the calls.
wxSizer* add_row(wxDialog* dialog)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    dialog->GetSizer()->Add(row);
    return row;
}

void add_caption(wxSizer* row, wxDialog* dialog, const wxString& caption)
{
    row->Add(new wxStaticText(dialog, wxID_ANY, caption), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
}

void build_display_rows(MainFrame& frame, wxDialog* dialog, config_controls& c, base_functor* listener)
{
    wxSizer* row = add_row(dialog);
    add_caption(row, dialog, "Display");
    c.rf_display = new wxChoice(dialog, ID_RF_DISPLAY, wxDefaultPosition, frame_dialog_units(frame, 40, -1));
    for (const char* mode : {"B-scan", "Phase", "Strain"})
        c.rf_display->Append(mode);
    keep_items_readable(c.rf_display);
    // The resource counts modes from 1 and the choice from 0: a stored 3 selects index 2, strain.
    // OnRFDisplay adds the 1 back.
    show_choice_index(c.rf_display, res->rf_display->read(listener) - 1);
    row->Add(c.rf_display, 0, wxALL, 5);
    c.rf_dual_display = new wxCheckBox(dialog, ID_RF_DUAL_DISPLAY, "+ B-scan");
    c.rf_dual_display->SetValue(res->rf_dual_display->read(listener));
    row->Add(c.rf_dual_display, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);

    row = add_row(dialog);
    add_caption(row, dialog, "Using");
    c.rf_filter = new wxChoice(dialog, ID_RF_FILTER, wxDefaultPosition, frame_dialog_units(frame, 60, -1));
    // The value is dropped: this read is there for the listener, and update_rf_filter_choice makes
    // the selection below.
    res->rf_filter->read(listener);
    row->Add(c.rf_filter, 0, wxALL, 5);
    add_caption(row, dialog, "filter");
    // This reaches the choice through current_config_controls(), not through c. So c must already
    // be the current set and c.rf_filter assigned, or the list is left unfilled.
    frame.update_rf_filter_choice();
}

void build_bscan_sliders(MainFrame& frame, wxDialog* dialog, config_controls& c, base_functor* listener)
{
    wxSizer* column = dialog->GetSizer();
    c.rf_log_mult = add_labelled_slider(frame, dialog, column, "B-scan dynamic range (dB):", ID_RF_DYNAMIC_RANGE,
                                        res->rf_log_mult->read(listener), {1, 100});
    c.rf_log_offset = add_labelled_slider(frame, dialog, column, "Dynamic range offset (dB):", ID_RF_RANGE_OFFSET,
                                          res->rf_log_offset->read(listener), {0, 100});
    const double gamma = res->rf_log_gamma->read(listener);
    c.rf_gamma_label = new wxStaticText(dialog, wxID_ANY, gamma_text(gamma));
    column->Add(c.rf_gamma_label, 0, wxALL, 5);
    // The slider runs over positions 0 to 100, not over gamma values, so the label above is what
    // shows the gamma itself.
    c.rf_gamma = make_config_slider(dialog, ID_RF_GAMMA, gamma_slider_position(gamma), 0, 100,
                                    frame_dialog_units(frame, 100, -1), false);
    column->Add(c.rf_gamma, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    c.rf_persist = add_labelled_slider(frame, dialog, column, "B-scan persistence range (frames):", ID_RF_PERSISTENCE,
                                       res->rf_persist->read(listener), {1, 200});
}

void build_scale_and_steering(MainFrame& frame, wxDialog* dialog, config_controls& c, base_functor* listener)
{
    const double scale = res->rf_scale->read(listener);
    wxSizer* row = add_row(dialog);
    add_caption(row, dialog, "Display scale (mm/pixel): ");
    c.rf_scale_label = new wxStaticText(dialog, wxID_ANY, rf_scale_text(scale) + "  ");
    row->Add(c.rf_scale_label, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Positions are ten-thousandths of a centimetre, so 1 to 500 spans 0.001 to 0.5 mm per pixel.
    // Starting at 1 keeps the slider from giving a pixel size of zero.
    c.rf_scale = make_config_slider(dialog, ID_RF_DISPLAY_SCALE, rf_scale_position(scale), 1, 500,
                                    frame_dialog_units(frame, 100, -1), false);
    dialog->GetSizer()->Add(c.rf_scale, 0, wxALL, 5);

    dialog->GetSizer()->Add(new wxStaticText(dialog, wxID_ANY, "Steering angles to include:"), 0, wxALL, 5);
    row = add_row(dialog);
    for (int k = 0; k < rf_steering_angle_boxes; ++k) {
        // The ids run on from ID_RF_STEERING_ANGLE_FIRST, so one consecutive id must be free for
        // each box.
        auto* box = new wxCheckBox(dialog, ID_RF_STEERING_ANGLE_FIRST + k, wxEmptyString);
        box->SetValue(rf_utility::angle_included(k));
        row->Add(box, 0, wxTOP, 2);
        c.rf_steering[static_cast<std::size_t>(k)] = box;
    }
    // The current probe's angles can be chosen from the start, not only after the next probe change.
    enable_steering_boxes(c);
}

} // namespace

// The three sections add to the same vertical sizer, so the order of the calls is the order on
// screen. Fit comes last because it sizes the dialog to the controls already in it.
wxDialog* build_rf_display_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    wxDialog* dialog = create_config_dialog(parent, "RF display settings:", wxVERTICAL);
    pmf_functor<MainFrame>* listener = image_config_listener(frame);
    build_display_rows(frame, dialog, c, listener);
    build_bscan_sliders(frame, dialog, c, listener);
    build_scale_and_steering(frame, dialog, c, listener);
    dialog->Fit();
    return dialog;
}

// Refills the list from the current probe's filters and then selects the stored one. An index the
// new list does not have is replaced by 0: with 4 items, a stored 5 fails the range test and 0 is
// written.
void MainFrame::update_rf_filter_choice()
{
    config_controls* c = current_config_controls();
    if (!c || !c->rf_filter)
        return;
    wxChoice* choice = c->rf_filter;
    refill_choice(choice, rf_filter_items(rf_probe.filter_names, rf_probe.compounding_filter), "None");
    keep_items_readable(choice);
    const long filter = res->rf_filter->read();
    if (filter >= 0 && filter < static_cast<long>(choice->GetCount()))
        choice->SetSelection(static_cast<int>(filter));
    else
        res->rf_filter->write(0);
}

// Copies changed settings into the controls and writes no resource itself. The test of rf_display
// stands for the whole section, whose controls are created together.
void refresh_rf_display(config_controls& c)
{
    if (!c.rf_display)
        return;
    if (res->rf_scale->has_changed()) {
        set_slider_value(c.rf_scale, rf_scale_position(res->rf_scale->read()));
        c.rf_scale_label->SetLabel(rf_scale_text(res->rf_scale->read()));
    }
    if (res->rf_dual_display->has_changed())
        c.rf_dual_display->SetValue(res->rf_dual_display->read());
    if (res->rf_display->has_changed())
        show_choice_index(c.rf_display, res->rf_display->read() - 1);
    // This runs on each refresh, because it depends on buf_frames and buf_rf, whose changes are
    // not tested here.
    enable_display_choice(c);
    if (res->rf_filter->has_changed())
        show_choice_index(c.rf_filter, res->rf_filter->read());
    // These three resources hold the slider position itself. Gamma and scale need a conversion and
    // a label, so they are handled apart.
    const std::pair<long_res_t*, wxSlider*> sliders[] = {
        {res->rf_log_mult, c.rf_log_mult}, {res->rf_persist, c.rf_persist}, {res->rf_log_offset, c.rf_log_offset}};
    for (const auto& [resource, slider] : sliders)
        if (resource->has_changed())
            set_slider_value(slider, static_cast<double>(resource->read()));
    if (res->rf_log_gamma->has_changed()) {
        set_slider_value(c.rf_gamma, gamma_slider_position(res->rf_log_gamma->read()));
        c.rf_gamma_label->SetLabel(gamma_text(res->rf_log_gamma->read()));
    }
    // A new probe's filter list was rebuilt by the RF probe section's refresh just before.
    if (res->rf_probe->has_changed() || res->rf_probe_name->has_changed() || res->rf_focus->has_changed() ||
        res->rf_focii->has_changed())
        enable_steering_boxes(c);
}

void MainFrame::OnRFDisplay(wxCommandEvent& event)
{
    // Without this test a missing selection, -1, would be stored as mode 0, below the first mode.
    if (event.GetSelection() == wxNOT_FOUND)
        return;
    res->rf_display->write(event.GetSelection() + 1);
    // This follows the write so that it covers the value just stored; the handlers below keep the
    // same order.
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnRFDualDisplay(wxCommandEvent& event)
{
    res->rf_dual_display->write(event.IsChecked());
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnRFFilter(wxCommandEvent& event)
{
    if (event.GetSelection() == wxNOT_FOUND)
        return;
    // Filters are stored by list index, without the shift used for the display mode.
    res->rf_filter->write(event.GetSelection());
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnRFRangeOffset(wxScrollEvent& event)
{
    res->rf_log_offset->write(event.GetPosition());
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnRFPersistence(wxScrollEvent& event)
{
    res->rf_persist->write(event.GetPosition());
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnRFDisplayScale(wxScrollEvent& event)
{
    // Position 200 gives 0.02 cm, or 0.2 mm per pixel. The label is set directly from it, without
    // waiting for refresh_rf_display.
    const double scale_cm = event.GetPosition() * 0.0001;
    if (config_controls* c = current_config_controls(); c && c->rf_scale_label)
        c->rf_scale_label->SetLabel(rf_scale_text(scale_cm));
    // Uncalibrated RF data take their pixel size from the display scale.
    if (res->cal_date->read().empty() && res->buf_rf->read()) {
        // Both directions get the same size, so the pixels are square. In the other cases xscale
        // and yscale stay as they are and only rf_scale is written.
        res->xscale->write(scale_cm);
        res->yscale->write(scale_cm);
    }
    res->rf_scale->write(scale_cm);
    // A single call after all the writes covers the pixel sizes and the display scale together.
    base_res_t::make_pending_writes_happen();
}
