// The DICOM display dialog: the raw values of air and water that fix the raw-to-HU line, the
// display window and smoothing of 16-bit frames, and the bone-density calibration. Every change
// raises RES_DICOM_REDRAW so that the frames are converted again.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "resources/resource_record.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// These limits bound what the sliders show, not what the resources hold: a stored centre of 5000
// is shown as 3000, and showing it writes nothing back.
constexpr slider_range centre_range{-1000, 3000};
constexpr slider_range width_range{1, 4000};
// hu_line_from_air_water has the same two points, -1000 and 0, built into its formula. Changing
// either constant here alone would make the boxes disagree with the line computed from them.
constexpr double air_hu = -1000;
constexpr double water_hu = 0;

wxString raw_text(double hu) { return raw_value_text(hu, res->dicom_hum->read(), res->dicom_hub->read()); }

void show_raw_values(config_controls& c)
{
    // ChangeValue, unlike SetValue, raises no text event, so refilling the boxes is not mistaken
    // for an edit.
    c.dicom_air->ChangeValue(raw_text(air_hu));
    c.dicom_water->ChangeValue(raw_text(water_hu));
}

// Air or water edited: a new line from both boxes, or a warning; the edited box then shows the
// line as it stands, and the frames are converted again.
void raw_value_edited(wxTextCtrl* edited, double edited_hu, const char* not_a_number)
{
    config_controls* c = current_config_controls();
    if (!c)
        return;
    // Both boxes are read whichever one was edited, because the line needs two points.
    const std::optional<double> air = parse_finite_number(c->dicom_air->GetValue());
    const std::optional<double> water = parse_finite_number(c->dicom_water->GetValue());
    if (!air || !water) {
        wxLogWarning("%s", not_a_number);
    } else if (const std::optional<hu_line> line = hu_line_from_air_water(*air, *water)) {
        // Slope and intercept only make sense as a pair, so both are stored before dicom_redraw is
        // written below. Air 24 and water 1024 store 1 and -1024.
        res->dicom_hum->write_no_changeprocs(line->slope);
        res->dicom_hub->write_no_changeprocs(line->intercept);
    } else {
        wxLogWarning("Raw DICOM water value must be greater than air value");
    }
    // Taken from the pending values so that the box follows the two writes above; after a warning
    // this replaces the refused text with the value of the existing line. The box shows whole
    // numbers: a water value of 1024.4 is displayed as 1024.
    edited->ChangeValue(raw_value_text(edited_hu, res->dicom_hum->pending_value(), res->dicom_hub->pending_value()));
    res->dicom_redraw->write();
}

void write_and_redraw(double_res_t* resource, double value)
{
    // The value goes in before the redraw is raised, so that the conversion it asks for finds the
    // new setting.
    resource->write_no_changeprocs(value);
    res->dicom_redraw->write();
}

wxSlider* add_slider(wxDialog* dialog, MainFrame& frame, const char* label, int id, int value, slider_range range, int page)
{
    // Label and slider go straight into the dialog's own sizer, so the dialog must already have
    // one, and the order of calls sets the order on screen. The value is passed on as given;
    // fitting it to the range is left to the caller.
    dialog->GetSizer()->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxALL, 5);
    wxSlider* slider = make_config_slider(dialog, id, value, range.min, range.max, frame_dialog_units(frame, 100, -1), true);
    slider->SetPageSize(page);
    dialog->GetSizer()->Add(slider, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    return slider;
}

} // namespace

wxDialog* build_dicom_display_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    wxDialog* dialog = create_config_dialog(parent, "DICOM display settings:", wxVERTICAL);
    // The frame's listener store adopts the listener. This one object is passed to the read of
    // every resource shown in the dialog, and DICOMChanged then asks each resource whether it was
    // the one that changed.
    auto* listener = frame.frame_listeners.adopt(new pmf_functor<MainFrame>(&frame, &MainFrame::DICOMChanged));
    wxSizer* top = dialog->GetSizer();
    top->Add(new wxStaticText(dialog, wxID_ANY, "DICOM raw values:"), 0, wxALL, 5);
    // The results of these two reads are unused: they are here to pass the listener, because
    // raw_text reads the slope and intercept without one.
    res->dicom_hum->read(listener);
    res->dicom_hub->read(listener);
    const wxSize box = frame_dialog_units(frame, 30, -1);
    c.dicom_air = make_config_text(frame, dialog, ID_DICOM_AIR, raw_text(air_hu), box);
    c.dicom_water = make_config_text(frame, dialog, ID_DICOM_WATER, raw_text(water_hu), box);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(dialog, wxID_ANY, "Air: "), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    row->Add(c.dicom_air, 0, wxALL, 5);
    row->Add(new wxStaticText(dialog, wxID_ANY, "Water: "), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    row->Add(c.dicom_water, 0, wxALL, 5);
    top->Add(row);
    // Centre and width page by 100 HU, as their ranges span thousands; the filter below pages by 1
    // within 0 to 100.
    c.dicom_centre = add_slider(dialog, frame, "DICOM windowing centre (HU):", ID_DICOM_WIN_CENTRE,
                                centre_range.position_of(res->dicom_win_centre->read(listener)), centre_range, 100);
    c.dicom_width = add_slider(dialog, frame, "DICOM windowing width (HU):", ID_DICOM_WIN_WIDTH,
                               width_range.position_of(res->dicom_win_width->read(listener)), width_range, 100);
    c.dicom_filter = add_slider(dialog, frame, "DICOM filter extent:", ID_DICOM_FILTER,
                                clamp_to_int(res->dicom_filter->read(listener)), {0, 100}, 1);
    top->Add(new wxButton(dialog, ID_DICOM_CALIBRATE, "Calibrate for BMD", wxDefaultPosition, frame_dialog_units(frame, 80, -1)),
             0, wxALL, 5);
    c.dicom_phantom = new wxStaticText(dialog, wxID_ANY, bmd_phantom_text(res->dicom_bmd_phantom->read(listener)));
    top->Add(c.dicom_phantom, 0, wxALL, 5);
    top->Add(new wxStaticText(dialog, wxID_ANY, "Conversion from HU to BMD (mg/cm^3):"), 0, wxALL, 5);
    c.dicom_equation = new wxStaticText(
        dialog, wxID_ANY, bmd_equation_text(res->dicom_bmd_offset->read(listener), res->dicom_bmd_scale->read(listener)));
    top->Add(c.dicom_equation, 0, wxALL, 5);
    // Fit sizes the dialog to what its sizer holds, so it has to follow the last control added.
    dialog->Fit();
    return dialog;
}

void MainFrame::DICOMChanged()
{
    config_controls* c = current_config_controls();
    // The control record can exist while this dialog's pointers in it are still null; dicom_air
    // stands for all of them, as they are filled together when the dialog is built.
    if (!c || !c->dicom_air)
        return;
    // Only controls whose resource changed are touched. Setting a slider from code raises no
    // scroll event, so these updates do not come back through the handlers below.
    if (res->dicom_win_width->has_changed())
        c->dicom_width->SetValue(width_range.position_of(res->dicom_win_width->read()));
    if (res->dicom_win_centre->has_changed())
        c->dicom_centre->SetValue(centre_range.position_of(res->dicom_win_centre->read()));
    // A raw value is (HU - intercept) / slope, so a change to either number moves both boxes.
    if (res->dicom_hum->has_changed() || res->dicom_hub->has_changed())
        show_raw_values(*c);
    if (res->dicom_filter->has_changed())
        set_slider_value(c->dicom_filter, res->dicom_filter->read());
    // The equation combines offset and scale, so the labels are rewritten together when any of the
    // three values changes.
    if (res->dicom_bmd_phantom->has_changed() || res->dicom_bmd_scale->has_changed() || res->dicom_bmd_offset->has_changed()) {
        c->dicom_phantom->SetLabel(bmd_phantom_text(res->dicom_bmd_phantom->read()));
        c->dicom_equation->SetLabel(bmd_equation_text(res->dicom_bmd_offset->read(), res->dicom_bmd_scale->read()));
    }
}

void MainFrame::OnDICOMWinCentre(wxScrollEvent& event) { write_and_redraw(res->dicom_win_centre, event.GetPosition()); }
void MainFrame::OnDICOMWinWidth(wxScrollEvent& event) { write_and_redraw(res->dicom_win_width, event.GetPosition()); }

void MainFrame::OnDICOMFilter(wxScrollEvent& event)
{
    // The same two steps as write_and_redraw, spelt out because that helper takes a double
    // resource and the filter extent is handled as a whole number.
    res->dicom_filter->write_no_changeprocs(event.GetPosition());
    res->dicom_redraw->write();
}

void MainFrame::OnDICOMAir(wxCommandEvent&)
{
    // The edited box travels with its own HU value, so that raw_value_edited can refill it from
    // the line.
    if (config_controls* c = current_config_controls())
        raw_value_edited(c->dicom_air, air_hu, "Raw DICOM air value not a number");
}

void MainFrame::OnDICOMWater(wxCommandEvent&)
{
    // At 0 HU the refilled box shows -intercept / slope: slope 1 and intercept -1024 give 1024.
    if (config_controls* c = current_config_controls())
        raw_value_edited(c->dicom_water, water_hu, "Raw DICOM water value not a number");
}
