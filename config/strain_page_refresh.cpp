// The Strain page's part of the image configuration refresh: its preset check boxes show the
// preset the settings equal, and its twin sliders follow their resources.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "config/strain_presets.h"
#include "resources/resource_record.h"
#include "resources/saturated_int.h"
#include "strain/probe_definition.h"

#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

// Takes the rate row by reference, so the caller must have found one first. The struct's defaults
// equal most values that recognition expects, so a setting that is not copied here would silently
// count as matching.
strain_preset_settings current_strain_settings(const probe_rate_block& block)
{
    strain_preset_settings s;
    s.sample_rate = block.sample_rate;
    s.centre_freq = rf_probe.centre_freq;
    s.bandwidth = rf_probe.bandwidth;
    s.rf_scale = res->rf_scale->read();
    // Decides which post-filter the presets require. With positions recorded, 200 frames held and
    // 1 frame per volume this is true and recognition expects post-filter 3; with 50 frames per
    // volume it is false and 4 is expected.
    s.free3d = res->pos_rec->read() && res->buf_frames->read() > 0 && res->frames_in_vol->read() <= 1;
    s.reg_smooth_el = res->strain_reg_smooth_el->read();
    s.reg_smooth_lat = res->strain_reg_smooth_lat->read();
    s.reg_smooth_ax = res->strain_reg_smooth_ax->read();
    s.reg_cont_el = res->strain_reg_cont_el->read();
    s.reg_cont_lat = res->strain_reg_cont_lat->read();
    s.reg_cont_ax = res->strain_reg_cont_ax->read();
    s.reg_smooth = res->strain_reg_smooth->read();
    s.reg_type = res->strain_reg_type->read();
    s.norm_scale = res->strain_norm_scale->read();
    s.normalise = res->strain_normalise->read();
    s.weighting = res->strain_weighting->read();
    s.gradient_3d = res->strain_gradient_3d->read();
    s.gradient_2d = res->strain_gradient_2d->read();
    s.diff_offset = res->strain_diff_offset->read();
    s.track_from_top = res->strain_track_from_top->read();
    s.track_from_zero = res->strain_track_from_zero->read();
    s.dropouts = res->strain_dropouts->read();
    s.diff_3d = res->strain_diff_3d->read();
    s.diff_2d = res->strain_diff_2d->read();
    s.window_3d = res->strain_window_3d->read();
    s.window_2d = res->strain_window_2d->read();
    s.pweighting = res->strain_pweighting->read();
    s.eweighting = res->strain_eweighting->read();
    s.algorithm = res->strain_algorithm->read();
    s.logcompress = res->strain_logcompress->read();
    s.half_cycles = res->strain_half_cycles->read();
    s.postfilter_algorithm = res->strain_postfilter_algorithm->read();
    s.latel_smooth = res->strain_latel_smooth->read();
    s.subsample = res->strain_subsample->read();
    s.skip_pixels = res->strain_skip_pixels->read();
    s.elevational = res->strain_elevational->read();
    s.lateral = res->strain_lateral->read();
    return s;
}

// Gives null both when no window under the frame has the id and when the window found is of
// another type. Callers test for null, so a refresh does no harm while a control does not exist.
template <typename Control>
Control* page_control(MainFrame& frame, int id)
{
    return dynamic_cast<Control*>(wxWindow::FindWindowById(id, &frame));
}

// Without a rate row the boxes keep their state. Otherwise all three are set from the one result,
// so at most one is checked, and strain_preset::none clears them all. SetValue sends no event, so
// showing a preset does not apply it.
void show_recognised_preset(MainFrame& frame)
{
    const probe_rate_block* block = rf_probe.rate_block(clamp_to_int(res->rf_freq->read()));
    if (!block)
        return;
    const strain_preset preset = recognise_strain_preset(current_strain_settings(*block));
    const std::pair<int, strain_preset> boxes[] = {
        {ID_STRAIN_PRESET_0, strain_preset::fast}, {ID_STRAIN_PRESET_1, strain_preset::standard}, {ID_STRAIN_PRESET_2, strain_preset::fine}};
    for (const auto& [id, shown] : boxes)
        if (auto* box = page_control<wxCheckBox>(frame, id))
            box->SetValue(preset == shown);
}

// `changed` only guards the slider: the caller's `position` argument is worked out before the call
// in either case.
void set_twin(MainFrame& frame, int id, bool changed, double position)
{
    if (!changed)
        return;
    if (auto* slider = page_control<wxSlider>(frame, id))
        set_slider_value(slider, position);
}

// The label beside a twin slider: the page's static text just before the slider.
void set_twin_label(MainFrame& frame, int id, const wxString& text)
{
    // Siblings follow the order in which the page's children were created, so the label has to be
    // created directly before its slider. If another kind of control comes between them, the cast
    // gives null and the label keeps its old text.
    auto* slider = page_control<wxSlider>(frame, id);
    if (!slider)
        return;
    if (auto* label = dynamic_cast<wxStaticText*>(slider->GetPrevSibling()))
        label->SetLabel(text);
}

} // namespace

// The preset boxes are redone on each call because they depend on dozens of resources; the sliders
// move only when their own resource has changed.
void refresh_strain_page(MainFrame& frame)
{
    show_recognised_preset(frame);
    // The slider runs at twice the stored value, as OnStrainFilterRange halves the position.
    // Position 7 stores 3, and the refresh then puts the slider at 6.
    set_twin(frame, ID_STRAIN_FILTER_RANGE, res->strain_filter_range->has_changed(), 2.0 * res->strain_filter_range->read());
    set_twin(frame, ID_STRAIN_PERSISTENCE, res->strain_persistence->has_changed(), res->strain_persistence->read());
    set_twin(frame, ID_STRAIN_NOISE, res->strain_noise->has_changed(), res->strain_noise->read());
    // Opacity is stored as a fraction and shown in percent: OnBscanOpacity stores position 35 as
    // 0.35.
    set_twin(frame, ID_BSCAN_OPACITY, res->bscan_opacity->has_changed(), nearest_percent(res->bscan_opacity->read()));
    // The change is tested once for both slider and label, hence the plain true below. A range of
    // 0.25 belongs at position 25 and reads "0 to 0.25".
    if (res->strain_norm_range->has_changed()) {
        const double range = res->strain_norm_range->read();
        set_twin(frame, ID_STRAIN_NORM_RANGE, true, nearest_percent(range));
        set_twin_label(frame, ID_STRAIN_NORM_RANGE, wxString::Format("Display strain from 0 to %.2f:", range));
    }
    set_twin(frame, ID_RF_DYNAMIC_RANGE, res->rf_log_mult->has_changed(), res->rf_log_mult->read());
    // The slider is logarithmic: OnRFGamma stores 10 to the power (position - 50) / 50. Position
    // 50 gives a gamma of 1, 75 about 3.162 and 100 gives 10, so the position set here has to
    // invert that formula.
    if (res->rf_log_gamma->has_changed()) {
        const double gamma = res->rf_log_gamma->read();
        set_twin(frame, ID_RF_GAMMA, true, gamma_slider_position(gamma));
        set_twin_label(frame, ID_RF_GAMMA, wxString::Format("B-scan display gamma: %.3f", gamma));
    }
}
