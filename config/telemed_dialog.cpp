// The Telemed dialog: the scanner's imaging settings and five time-gain values, editable
// while no frames are held.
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
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

// The ten sliders of the settings, in the order config_controls keeps them.
struct telemed_setting {
    // Null for the focus entry, whose caption is a row with a check box built separately.
    const char* label;
    int id;
    int min;
    int max;
    // A pointer to member, applied to `res` at each use, so the table can be constexpr while the
    // resources exist only at run time.
    long_res_t* resource_record::*resource;
    bool right_column;
};

// The index of an entry is also its index in config_controls::telemed_sliders, for both building
// and refreshing, so that array needs a place for each entry. Within a column the entries appear
// in table order. The limits apply to the slider alone.
constexpr telemed_setting telemed_settings[] = {
    {"Depth of acquisition (mm):", ID_TELEMED_DEPTH, 10, 200, &resource_record::tmd_depth, false},
    {nullptr, ID_TELEMED_FOCUS, 0, 7, &resource_record::tmd_focus, false},
    {"Probe frequency index:", ID_TELEMED_FREQUENCY, 0, 11, &resource_record::tmd_frequency, false},
    {"Line density index:", ID_TELEMED_DENSITY, 0, 3, &resource_record::tmd_density, false},
    {"Frames to average:", ID_TELEMED_AVERAGE, 0, 20, &resource_record::tmd_average, false},
    {"Dynamic range (dB):", ID_TELEMED_RANGE, 6, 100, &resource_record::tmd_range, false},
    {"Noise rejection (%):", ID_TELEMED_REJECT, 0, 100, &resource_record::tmd_reject, false},
    {"Transmit power (%):", ID_TELEMED_POWER, 0, 100, &resource_record::tmd_power, true},
    {"Receive gain (%):", ID_TELEMED_GAIN, 0, 100, &resource_record::tmd_gain, true},
    {"Image gamma range (%):", ID_TELEMED_GAMMA, 0, 100, &resource_record::tmd_gamma, true},
};

// The five time-gain values, by slider.
constexpr long_res_t* resource_record::*tgc_resources[] = {&resource_record::tmd_tgc0, &resource_record::tmd_tgc1,
                                                            &resource_record::tmd_tgc2, &resource_record::tmd_tgc3,
                                                            &resource_record::tmd_tgc4};

// The subscript binds before ->*, so this picks the member first and then reads it from `res`. `k`
// is not checked here and must be 0 to 4.
long_res_t* tgc_of(int k) { return res->*tgc_resources[k]; }

// Finds the resource by control id, so the ten slider handlers need no knowledge of their own
// setting. An id that is not in the table writes nothing.
void write_setting(int id, int position)
{
    for (const telemed_setting& setting : telemed_settings)
        if (setting.id == id)
            (res->*setting.resource)->write(position);
}

} // namespace

// Fills two vertical columns and puts them side by side in the dialog's horizontal sizer. The
// sliders and the dynamic check box are kept in `c` for refresh_telemed.
wxDialog* build_telemed_dialog(MainFrame& frame, wxWindow* parent, config_controls& c)
{
    wxDialog* dialog = create_config_dialog(parent, "Telemed config:", wxHORIZONTAL);
    auto* listener = image_config_listener(frame);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    const wxSize width = frame_dialog_units(frame, 100, -1);
    for (std::size_t i = 0; i < std::size(telemed_settings); ++i) {
        const telemed_setting& setting = telemed_settings[i];
        wxSizer* column = setting.right_column ? right : left;
        // The focus caption contains the dynamic check box: "Focal zone ( [x] dynamic ):". The row
        // goes into the column before the slider, where the other entries have their plain label.
        if (setting.id == ID_TELEMED_FOCUS) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(new wxStaticText(dialog, wxID_ANY, "Focal zone ( "));
            c.telemed_dynamic = new wxCheckBox(dialog, ID_TELEMED_DYNAMIC, "dynamic ):");
            c.telemed_dynamic->SetValue(res->tmd_dynamic->read(listener));
            row->Add(c.telemed_dynamic);
            column->Add(row, 0, wxALL, 5);
        } else {
            column->Add(new wxStaticText(dialog, wxID_ANY, setting.label), 0, wxALL, 5);
        }
        const long value = (res->*setting.resource)->read(listener);
        c.telemed_sliders[i] = make_config_slider(dialog, setting.id, clamp_to_int(value), setting.min, setting.max, width, true);
        column->Add(c.telemed_sliders[i], 0, wxALL, 5);
    }
    auto* tgc = new wxStaticBoxSizer(new wxStaticBox(dialog, wxID_ANY, "TGC:"), wxVERTICAL);
    for (int k = 0; k < static_cast<int>(std::size(tgc_resources)); ++k) {
        // The control ids must be consecutive from ID_TELEMED_TGC_0, because OnTelemedTGC gets the
        // index back by subtraction: the slider with id ID_TELEMED_TGC_0 + 3 writes tmd_tgc3.
        c.telemed_tgc[static_cast<std::size_t>(k)] =
            make_config_slider(dialog, ID_TELEMED_TGC_0 + k, clamp_to_int(tgc_of(k)->read(listener)), 0, 100,
                               frame_dialog_units(frame, 60, -1), false);
        tgc->Add(c.telemed_tgc[static_cast<std::size_t>(k)], 0, wxALL, 5);
    }
    tgc->Add(new wxButton(dialog, ID_TELEMED_TGC_RESET, "Reset", wxDefaultPosition, frame_dialog_units(frame, 60, -1)), 0,
             wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    // Added after the loop, which places the TGC box below the power, gain and gamma sliders of
    // the right column.
    right->Add(tgc, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    dialog->GetSizer()->Add(left);
    dialog->GetSizer()->Add(right);
    dialog->Fit();
    return dialog;
}

// Slider positions and the check box follow only resources that have changed, but the enabled
// state is set on each call from the number of frames held.
void refresh_telemed(config_controls& c)
{
    for (std::size_t i = 0; i < std::size(telemed_settings); ++i) {
        long_res_t* resource = res->*telemed_settings[i].resource;
        if (resource->has_changed())
            set_slider_value(c.telemed_sliders[i], resource->read());
    }
    if (res->tmd_dynamic->has_changed())
        c.telemed_dynamic->SetValue(res->tmd_dynamic->read());
    for (int k = 0; k < static_cast<int>(std::size(tgc_resources)); ++k)
        if (tgc_of(k)->has_changed())
            set_slider_value(c.telemed_tgc[static_cast<std::size_t>(k)], tgc_of(k)->read());
    // Scanner settings are fixed once frames are held; the Reset button stays.
    const bool editable = res->buf_frames->read() == 0;
    for (wxSlider* slider : c.telemed_sliders)
        slider->Enable(editable);
    for (wxSlider* slider : c.telemed_tgc)
        slider->Enable(editable);
    c.telemed_dynamic->Enable(editable);
}

// This handler and the nine after it do the same work; the event's control id selects the resource
// in write_setting. A new slider therefore needs a table entry as well as a handler.
void MainFrame::OnTelemedDepth(wxScrollEvent& event) { write_setting(event.GetId(), event.GetPosition()); }
void MainFrame::OnTelemedFocus(wxScrollEvent& event) { write_setting(event.GetId(), event.GetPosition()); }
void MainFrame::OnTelemedFrequency(wxScrollEvent& event) { write_setting(event.GetId(), event.GetPosition()); }
void MainFrame::OnTelemedDensity(wxScrollEvent& event) { write_setting(event.GetId(), event.GetPosition()); }
void MainFrame::OnTelemedAverage(wxScrollEvent& event) { write_setting(event.GetId(), event.GetPosition()); }
void MainFrame::OnTelemedRange(wxScrollEvent& event) { write_setting(event.GetId(), event.GetPosition()); }
void MainFrame::OnTelemedReject(wxScrollEvent& event) { write_setting(event.GetId(), event.GetPosition()); }
void MainFrame::OnTelemedPower(wxScrollEvent& event) { write_setting(event.GetId(), event.GetPosition()); }
void MainFrame::OnTelemedGain(wxScrollEvent& event) { write_setting(event.GetId(), event.GetPosition()); }
void MainFrame::OnTelemedGamma(wxScrollEvent& event) { write_setting(event.GetId(), event.GetPosition()); }

void MainFrame::OnTelemedDynamic(wxCommandEvent& event) { res->tmd_dynamic->write(event.IsChecked()); }

void MainFrame::OnTelemedTGC(wxScrollEvent& event)
{
    // The range test keeps an id outside the five sliders from indexing past tgc_resources.
    const int k = event.GetId() - ID_TELEMED_TGC_0;
    if (k >= 0 && k < static_cast<int>(std::size(tgc_resources)))
        tgc_of(k)->write(event.GetPosition());
}

void MainFrame::OnTelemedTGCReset(wxCommandEvent&)
{
    // The Reset button is not disabled with the sliders, so the rule that held frames fix the
    // settings has to be applied here.
    if (res->buf_frames->read() != 0)
        return;
    // All five go to 50, the middle of the sliders' range, without running change procedures. The
    // single make_pending_writes_happen comes after the loop, when the whole curve is set, rather
    // than after each value.
    for (int k : {1, 2, 3, 4, 0})
        tgc_of(k)->write_no_changeprocs(50);
    base_res_t::make_pending_writes_happen();
}
