// The advanced RF strain settings dialog: tracking algorithm and weightings, tracked range and
// directions, sampling and window geometry with its summary, normalisation and filtering, and
// the strain display. Its refresh is a passage of MainFrame::ImageConfigChanged.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "config/rf_strain_rules.h"
#include "resources/resource_record.h"
#include "resources/saturated_int.h"
#include "strain/probe_definition.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <vector>

namespace {

// This is the position of "Disabled" in normalisations, counting from 0. The choice stores its
// selection index directly, so the constant must move with that entry if the list changes.
constexpr std::int32_t disabled_normalisation = 10;
// Written to strain_norm_scale whenever a refresh finds normalisation newly disabled. It lies
// inside the 1 to 89 range of the "Angle at 0" slider, so the slider can show it.
constexpr std::int32_t angle_when_disabled = 45;
// Width in pixels at which the range text breaks. The builder and the refresh both use it, so the
// text keeps the same shape after a change.
constexpr int range_text_wrap = 83;

// In this list and those below, an entry's position is the value its choice stores. Reordering or
// inserting entries changes the meaning of settings already stored, so new entries belong at the
// end.
const std::vector<wxString> algorithms{"EPZS", "EPZS + AMC", "WPS", "WPS + AMC", "EWPS + AMC", "EWPS + AMC + PV"};
const std::vector<wxString> envelope_weightings{"None", "Additive", "Multiplicative"};
const std::vector<wxString> phase_weightings{"None", "Linear", "Quadratic", "Cubic", "Sinc (EPZS)"};
const std::vector<wxString> normalisations{"a",
                                           "a(1 + by)",
                                           "a + by + cx",
                                           "a(1 + by)(1 + cx)",
                                           "a(1 + cx)",
                                           "a(1 + cx + dx^2)",
                                           "a(1 + by)(1 + cx + dx^2)",
                                           "a + by + cx + dz",
                                           "a(1 + by)(1 + cx + dz)",
                                           "a(1 + by + dy^2)(1 + cx)",
                                           "Disabled"};
const std::vector<wxString> filters{"None", "Mean", "Median", "Gaussian", "Regularise"};
// The positions here must agree with lateral_strain, elevational_strain and axial_strain, because
// the display rules compare the stored selection with those constants.
const std::vector<wxString> components{"Axial strain", "Axial shear strain", "Lateral strain", "Elevational strain",
                                       "Quality value"};
const std::vector<wxString> colour_maps{"Orange to cyan",         "Pink to green", "Blue to yellow to red",
                                        "Blue to green to purple", "Fade to red",   "Fade to blue",
                                        "Fade to green",           "Fade to purple", "Grey (no quality)"};

// Controls that show their resource as it is.
struct shown_check {
    // Pointers to members name a field without needing an object, so the tables can be
    // compile-time constants and are applied later to whichever config_controls the refresh is
    // given.
    wxCheckBox* config_controls::*box;
    bool_res_t* resource_record::*resource;
};
struct shown_choice {
    wxChoice* config_controls::*choice;
    long_res_t* resource_record::*resource;
};
struct shown_slider {
    wxSlider* config_controls::*slider;
    long_res_t* resource_record::*resource;
    double scale;  // 2 for sliders showing twice their setting
};

// Walked by refresh_rf_strain. A check box built for this dialog needs a row here, or it will not
// follow changes made to its resource from elsewhere.
constexpr shown_check checks[] = {
    {&config_controls::strain_weighting, &resource_record::strain_weighting},
    {&config_controls::strain_log_compress, &resource_record::strain_logcompress},
    {&config_controls::strain_track_from_top, &resource_record::strain_track_from_top},
    {&config_controls::strain_track_from_zero, &resource_record::strain_track_from_zero},
    {&config_controls::strain_lateral, &resource_record::strain_lateral},
    {&config_controls::strain_elevational, &resource_record::strain_elevational},
    {&config_controls::strain_latel_smooth, &resource_record::strain_latel_smooth},
    {&config_controls::strain_window_2d, &resource_record::strain_window_2d},
    {&config_controls::strain_window_3d, &resource_record::strain_window_3d},
    {&config_controls::strain_diff_2d, &resource_record::strain_diff_2d},
    {&config_controls::strain_diff_3d, &resource_record::strain_diff_3d},
    {&config_controls::strain_gradient_2d, &resource_record::strain_gradient_2d},
    {&config_controls::strain_gradient_3d, &resource_record::strain_gradient_3d},
    {&config_controls::strain_colour_invert, &resource_record::rf_strain_cmap_invert},
};
// Only the selection is refreshed through this table. What a new normalisation does to other
// controls is handled separately by follow_normalisation.
constexpr shown_choice choices[] = {
    {&config_controls::strain_algorithm, &resource_record::strain_algorithm},
    {&config_controls::strain_envelope_weighting, &resource_record::strain_eweighting},
    {&config_controls::strain_phase_weighting, &resource_record::strain_pweighting},
    {&config_controls::strain_normalise, &resource_record::strain_normalise},
    {&config_controls::strain_filter, &resource_record::strain_postfilter_algorithm},
    {&config_controls::strain_display, &resource_record::rf_strain_display},
    {&config_controls::strain_colour_map, &resource_record::rf_strain_cmap},
};
// The scale must match both the factor used when the slider is built and the division in its
// handler: half cycles stored as 6 show at 12, and position 12 stores 6. The normalisation range
// and image opacity are left out because they go through nearest_percent instead of a fixed
// factor.
constexpr shown_slider sliders[] = {
    {&config_controls::strain_dropouts, &resource_record::strain_dropouts, 1},
    {&config_controls::strain_subsample, &resource_record::strain_subsample, 1},
    {&config_controls::strain_half_cycles, &resource_record::strain_half_cycles, 2},
    {&config_controls::strain_skip_pixels, &resource_record::strain_skip_pixels, 1},
    {&config_controls::strain_diff_offset, &resource_record::strain_diff_offset, 2},
    {&config_controls::strain_norm_scale, &resource_record::strain_norm_scale, 1},
    {&config_controls::strain_filter_range, &resource_record::strain_filter_range, 2},
    {&config_controls::strain_persistence, &resource_record::strain_persistence, 1},
    {&config_controls::strain_noise, &resource_record::strain_noise, 1},
};

// Shared by the builder and the refresh so that both word the range alike; 2.5 gives "Range 0 to
// 2.50".
wxString norm_range_text(double range) { return wxString::Format("Range 0 to %.2lf", range); }

wxString current_window_summary()
{
    // These reads pass no listener, so they register nothing. The text is kept up to date by
    // window_summary_inputs_changed, which must cover whatever is used here.
    return window_summary_text(res->buf_height->read(), res->strain_skip_pixels->read(), res->strain_half_cycles->read(),
                               res->rf_scale->read(), rf_probe.centre_freq);
}

template <typename Control>
Control* page_twin(MainFrame& frame, int id)
{
    // Gives null both when the frame holds no window with this id and when the window found is of
    // another type, so callers must test the result.
    return dynamic_cast<Control*>(wxWindow::FindWindowById(id, &frame));
}

// "Angle at 0", persistence and quality level mean nothing without normalisation; the Strain
// page's twins of the last two follow the dialog's.
void show_disabled_normalisation(MainFrame& frame, config_controls& c, bool disabled)
{
    // The three sliders must already exist, as none of the pointers is tested. In the builder this
    // holds only once the normalisation and display groups are both made.
    for (wxSlider* s : {c.strain_norm_scale, c.strain_persistence, c.strain_noise})
        s->Enable(!disabled);
    for (int id : {ID_STRAIN_PERSISTENCE, ID_STRAIN_NOISE})
        if (auto* twin = page_twin<wxSlider>(frame, id))
            twin->Enable(!disabled);
}

// Builds the dialog's controls in the order their reads register the refresh.
class strain_dialog_builder {
public:
    // The listener is fetched once and handed to each registering read, so a change to any of
    // those resources leads to the same refresh.
    strain_dialog_builder(MainFrame& frame, wxDialog* dialog, config_controls& c)
        : frame_(frame), dialog_(dialog), c_(c), listener_(image_config_listener(frame))
    {
    }

    void build()
    {
        // The dialog must already have its sizer, which create_config_dialog is expected to have
        // set. Each group is made in a statement of its own, which fixes the order in which the
        // resources are read and registered.
        wxSizer* top = dialog_->GetSizer();
        top->Add(tracking_group(), 0, wxTOP | wxBOTTOM, 10);
        top->Add(window_group(), 0, wxTOP | wxBOTTOM, 10);
        top->Add(normalisation_group(), 0, wxTOP | wxBOTTOM, 10);
        top->Add(display_group(), 0, wxTOP | wxBOTTOM, 10);
        // Comes last because it touches sliders from two groups. It brings the enabled state into
        // line with the stored setting at once, without waiting for a change; the choice has
        // already registered the listener, so a plain read is enough.
        show_disabled_normalisation(frame_, c_, res->strain_normalise->read() == disabled_normalisation);
    }

private:
    wxStaticBoxSizer* group(wxWindow* parent, const char* title) { return new wxStaticBoxSizer(wxVERTICAL, parent, title); }

    wxStaticText* label(wxWindow* parent, const wxString& text) { return new wxStaticText(parent, wxID_ANY, text); }

    wxCheckBox* check(wxWindow* parent, int id, const char* caption, bool_res_t* resource)
    {
        auto* box = new wxCheckBox(parent, id, caption);
        // One call does two jobs: it fetches the starting value and registers the refresh for
        // later changes. Dropping the listener would leave the box right at first and stale
        // afterwards.
        box->SetValue(resource->read(listener_));
        return box;
    }

    wxChoice* choice(wxWindow* parent, int id, int width, const std::vector<wxString>& items, long_res_t* resource)
    {
        auto* list = new wxChoice(parent, id, wxDefaultPosition, frame_dialog_units(frame_, width, -1));
        // The entries go in before the selection is set, since an index can only select an entry
        // that already exists.
        for (const wxString& item : items)
            list->Append(item);
        show_choice_index(list, resource->read(listener_));
        return list;
    }

    // Takes a position rather than a resource, because some callers double the setting or convert
    // it first. The caller therefore has to do the registering read itself.
    wxSlider* slider(wxWindow* parent, int id, double value, int min, int max, int width, bool labelled, int step = 1)
    {
        wxSlider* s = make_config_slider(parent, id, 0, min, max, frame_dialog_units(frame_, width, -1), labelled);
        set_slider_value(s, value);
        // Line and page steps are equal, so the arrow and page keys move alike. Sliders that show
        // twice their setting pass 2, which makes one key press change the stored value by exactly
        // 1.
        s->SetLineSize(step);
        s->SetPageSize(step);
        return s;
    }

    // A row of a leading text and check boxes.
    wxSizer* row(wxWindow* parent, const char* text, std::initializer_list<wxWindow*> items)
    {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        // A null text leaves the row without a leading label, as in the weightings row, where the
        // captions of the check boxes say enough.
        if (text)
            line->Add(label(parent, text), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        for (wxWindow* item : items)
            line->Add(item, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        return line;
    }

    // A choice right of its caption, in a row of the group.
    wxChoice* choice_row(wxStaticBoxSizer* g, const char* caption, int id, int width, const std::vector<wxString>& items,
                         long_res_t* resource)
    {
        // Controls are made as children of the static box itself, not of the dialog, which is how
        // wxWidgets wants the contents of a wxStaticBoxSizer to be parented.
        wxWindow* box = g->GetStaticBox();
        wxChoice* list = choice(box, id, width, items, resource);
        auto* pair = new wxFlexGridSizer(2, 0, 0);
        pair->Add(label(box, caption), 0, wxALL, 5);
        pair->Add(list, 0, wxALL | wxALIGN_RIGHT, 5);
        g->Add(pair);
        return list;
    }

    // A labelled slider 100 units wide, centred under its caption (when it has one).
    wxSlider* slider_under(wxStaticBoxSizer* g, const char* caption, int id, double value, int min, int max, int step = 1)
    {
        wxWindow* box = g->GetStaticBox();
        // A null caption is for sliders that follow a row of check boxes, whose text already
        // serves as the caption.
        if (caption)
            g->Add(label(box, caption), 0, wxALL, 5);
        wxSlider* s = slider(box, id, value, min, max, 100, true, step);
        g->Add(s, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        return s;
    }

    wxSizer* tracking_group()
    {
        wxStaticBoxSizer* g = group(dialog_, "Displacement tracking algorithm:");
        wxWindow* box = g->GetStaticBox();
        // The refresh tests this pointer to tell whether the dialog has been built, so
        // strain_algorithm must be set whenever the other controls are.
        c_.strain_algorithm = choice_row(g, "Strain using", ID_STRAIN_ALGORITHM, 70, algorithms, res->strain_algorithm);

        // The weightings box sits inside the tracking box, so it is parented to box and its own
        // controls to wbox. Its sizer joins the outer group once it has been filled.
        wxStaticBoxSizer* weights = group(box, "Weightings:");
        wxWindow* wbox = weights->GetStaticBox();
        c_.strain_weighting = check(wbox, ID_STRAIN_WEIGHTING, "Low strain", res->strain_weighting);
        c_.strain_log_compress = check(wbox, ID_STRAIN_LOG_COMPRESS, "Compress envelope", res->strain_logcompress);
        weights->Add(row(wbox, nullptr, {c_.strain_weighting, c_.strain_log_compress}));
        c_.strain_envelope_weighting =
            choice_row(weights, "WPS envelope:", ID_STRAIN_ENVELOPE_WEIGHTING, 50, envelope_weightings, res->strain_eweighting);
        c_.strain_phase_weighting =
            choice_row(weights, "WPS phase:", ID_STRAIN_PHASE_WEIGHTING, 50, phase_weightings, res->strain_pweighting);
        g->Add(weights, 0, wxTOP, 10);

        // The captions are pieces of one line, read across the row: "Tracking (from", "top,",
        // "zero) range:", with the slider beneath as the range. Changing the order or one caption
        // alone breaks the sentence and its brackets.
        c_.strain_track_from_top = check(box, ID_STRAIN_TRACK_FROM_TOP, "top,", res->strain_track_from_top);
        c_.strain_track_from_zero = check(box, ID_STRAIN_TRACK_FROM_ZERO, "zero) range:", res->strain_track_from_zero);
        g->Add(row(box, "Tracking (from", {c_.strain_track_from_top, c_.strain_track_from_zero}));
        c_.strain_dropouts = slider_under(g, nullptr, ID_STRAIN_DROPOUTS, res->strain_dropouts->read(listener_), 0, 40);
        c_.strain_lateral = check(box, ID_STRAIN_LATERAL, "lat,", res->strain_lateral);
        c_.strain_elevational = check(box, ID_STRAIN_ELEVATIONAL, "el, (", res->strain_elevational);
        c_.strain_latel_smooth = check(box, ID_STRAIN_LAT_EL_SMOOTH, "smooth)", res->strain_latel_smooth);
        // Axial tracking is only text here, with no box to untick. That is why the display can
        // fall back to axial strain when another direction is dropped.
        g->Add(row(box, "Track axial, ", {c_.strain_lateral, c_.strain_elevational, c_.strain_latel_smooth}));
        return g;
    }

    wxSizer* window_group()
    {
        wxStaticBoxSizer* g = group(dialog_, "Sampling and window size:");
        wxWindow* box = g->GetStaticBox();
        c_.strain_subsample =
            slider_under(g, "RF sub-sampling factor:", ID_STRAIN_SUBSAMPLE, res->strain_subsample->read(listener_), 1, 20);

        // These two boxes are independent and may both be ticked, unlike the 2D and 3D pairs for
        // spacing and gradient below, whose handlers clear the partner.
        c_.strain_window_2d = check(box, ID_STRAIN_WINDOW_2D, "lat,", res->strain_window_2d);
        c_.strain_window_3d = check(box, ID_STRAIN_WINDOW_3D, "el):", res->strain_window_3d);
        g->Add(row(box, "Window length (cycles) (", {c_.strain_window_2d, c_.strain_window_3d}));
        // Positions 2 to 64 in steps of 2 stand for stored values 1 to 32. The minimum of 2 keeps
        // the handler's halving from ever storing 0, which would make the window summary
        // unavailable.
        c_.strain_half_cycles =
            slider_under(g, nullptr, ID_STRAIN_HALF_CYCLES, 2.0 * res->strain_half_cycles->read(listener_), 2, 64, 2);

        c_.strain_diff_2d = check(box, ID_STRAIN_DIFF_2D, "2D,", res->strain_diff_2d);
        c_.strain_diff_3d = check(box, ID_STRAIN_DIFF_3D, "3D):", res->strain_diff_3d);
        g->Add(row(box, "Window spacing (pixels) (", {c_.strain_diff_2d, c_.strain_diff_3d}));
        c_.strain_skip_pixels = slider_under(g, nullptr, ID_STRAIN_SKIP_PIXELS, res->strain_skip_pixels->read(listener_), 1, 20);
        // The text is computed from the resources, not from the sliders, so it does not depend on
        // which controls exist yet. The label is kept in c_ so that the refresh can replace it.
        c_.strain_window_summary = label(box, current_window_summary());
        g->Add(c_.strain_window_summary, 0, wxALL, 5);

        c_.strain_gradient_2d = check(box, ID_STRAIN_GRADIENT_2D, "2D,", res->strain_gradient_2d);
        c_.strain_gradient_3d = check(box, ID_STRAIN_GRADIENT_3D, "3D):", res->strain_gradient_3d);
        g->Add(row(box, "Gradient length (windows) (", {c_.strain_gradient_2d, c_.strain_gradient_3d}));
        // Here 0 is a valid setting: positions 0 to 100 stand for stored values 0 to 50.
        c_.strain_diff_offset =
            slider_under(g, nullptr, ID_STRAIN_DIFF_OFFSET, 2.0 * res->strain_diff_offset->read(listener_), 0, 100, 2);
        return g;
    }

    wxSizer* normalisation_group()
    {
        wxStaticBoxSizer* g = group(dialog_, "Normalisation and filtering:");
        wxWindow* box = g->GetStaticBox();
        c_.strain_normalise = choice_row(g, "Normalise to:", ID_STRAIN_NORMALISE, 60, normalisations, res->strain_normalise);

        // The text's own read only reads: the slider's read below registers the refresh.
        c_.strain_norm_range_text = new wxStaticText(box, wxID_ANY, norm_range_text(res->strain_norm_range->read()),
                                                     wxDefaultPosition, frame_dialog_units(frame_, 40, -1));
        c_.strain_norm_range_text->Wrap(range_text_wrap);
        // Made without a value label, because the text to its left shows the actual range while
        // the slider's position is only the converted figure.
        c_.strain_norm_range = slider(box, ID_STRAIN_NORM_RANGE, nearest_percent(res->strain_norm_range->read(listener_)),
                                      1, 1000, 40, false);
        auto* range_row = new wxBoxSizer(wxHORIZONTAL);
        range_row->Add(c_.strain_norm_range_text, 0, wxALL, 5);
        range_row->Add(c_.strain_norm_range, 0, wxALL, 5);
        g->Add(range_row);

        c_.strain_norm_scale = slider(box, ID_STRAIN_NORM_SCALE, res->strain_norm_scale->read(listener_), 1, 89, 60, true);
        auto* angle_row = new wxBoxSizer(wxHORIZONTAL);
        angle_row->Add(label(box, "Angle at 0:"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        angle_row->Add(c_.strain_norm_scale, 0, wxALL, 5);
        g->Add(angle_row);

        c_.strain_filter = choice_row(g, "Filter using:", ID_STRAIN_FILTER, 50, filters, res->strain_postfilter_algorithm);
        // The stored range is doubled for display, so 7 shows at 14. Choosing the Regularise
        // filter doubles the same stored value to get its continuity, which then equals the
        // position shown.
        c_.strain_filter_range =
            slider_under(g, "Filter range (windows):", ID_STRAIN_FILTER_RANGE,
                         2.0 * res->strain_filter_range->read(listener_), 0, 100, 2);
        c_.strain_persistence =
            slider_under(g, "Strain persistence range (frames):", ID_STRAIN_PERSISTENCE,
                         res->strain_persistence->read(listener_), 1, 200);
        return g;
    }

    wxSizer* display_group()
    {
        wxStaticBoxSizer* g = group(dialog_, "Display options:");
        wxWindow* box = g->GetStaticBox();
        c_.strain_display = choice_row(g, "Display", ID_STRAIN_DISPLAY, 60, components, res->rf_strain_display);
        c_.strain_colour_map = choice_row(g, "Colour", ID_STRAIN_COLOUR_MAP, 60, colour_maps, res->rf_strain_cmap);
        c_.strain_colour_invert =
            check(box, ID_STRAIN_COLOUR_INVERT, "Invert colour to strain mapping", res->rf_strain_cmap_invert);
        g->Add(c_.strain_colour_invert, 0, wxALL, 5);
        c_.strain_noise =
            slider_under(g, "Acceptable quality level:", ID_STRAIN_NOISE, res->strain_noise->read(listener_), 0, 100);
        // The opacity passes through nearest_percent here and again in the refresh; the two
        // conversions have to stay the same, or the slider would jump at the first change.
        c_.bscan_opacity =
            slider_under(g, "Percentage RF image opacity:", ID_BSCAN_OPACITY,
                         nearest_percent(res->bscan_opacity->read(listener_)), 0, 100);
        return g;
    }

    MainFrame& frame_;
    wxDialog* dialog_;
    // Filled in while building and used by the refresh long afterwards. The builder itself is a
    // temporary, so its references need to last only for the build.
    config_controls& c_;
    pmf_functor<MainFrame>* listener_;
};

void follow_normalisation(MainFrame& frame, config_controls& c)
{
    // Reached only when the normalisation has changed, so the angle is forced once on disabling
    // and not on each refresh. Choosing another normalisation later enables the sliders but does
    // not bring back the earlier angle.
    const bool disabled = res->strain_normalise->read() == disabled_normalisation;
    if (disabled)
        res->strain_norm_scale->write(angle_when_disabled);
    show_disabled_normalisation(frame, c, disabled);
}

bool window_summary_inputs_changed()
{
    // The summary takes the centre frequency from rf_probe, which is a plain object and not a
    // resource with a change flag, so the probe and RF resources are tested along with the values
    // the text reads directly. The explicit list type lets resources of different types share one
    // loop through their base.
    for (const base_res_t* r : std::initializer_list<const base_res_t*>{
             res->rf_probe, res->rf_probe_name, res->rf_scale, res->rf_display, res->rf_freq, res->buf_height,
             res->strain_skip_pixels, res->strain_half_cycles})
        if (r->has_changed())
            return true;
    return false;
}

// A choice's selection stored as it is; no selection stores nothing.
void store_selection(long_res_t* resource, const wxCommandEvent& event)
{
    if (event.GetSelection() >= 0)
        resource->write(event.GetSelection());
}

// A check box of an exclusive 2D/3D pair and its partner, committed after each write.
void store_exclusive(bool_res_t* own, bool_res_t* partner, bool checked)
{
    // The partner is read before anything is written, so the pair is worked out from the state the
    // user saw. Ticking 2D while 3D is on gives 2D on and 3D off; unticking 2D leaves 3D as it
    // was, so both may be off.
    const switch_pair after = exclusive_pair_after(checked, partner->read());
    own->write(after.own);
    partner->write(after.partner);
}

// Stops tracking a direction; a display of that direction's strain turns to axial strain in
// the same commit.
void store_tracking(bool_res_t* direction, std::int64_t component, bool checked)
{
    // Only unticking can invalidate the display. With lateral strain shown, unticking "lat,"
    // stores axial strain, while unticking "el, (" writes back the component already shown.
    if (!checked)
        res->rf_strain_display->write_no_changeprocs(
            static_cast<std::int32_t>(strain_display_after_untracking(res->rf_strain_display->read(), component)));
    direction->write_no_changeprocs(checked);
    // Both writes above are held back until this call, so listeners do not meet a display of a
    // direction that is no longer tracked.
    base_res_t::make_pending_writes_happen();
}

} // namespace

void write_regularisation_set(const regularisation_set& set)
{
    // The type and the two overall weights are clamped to the range of int before they are stored;
    // a continuity saturated at INT64_MAX, for example, ends at the largest int. Nothing is
    // committed here: the caller must finish with make_pending_writes_happen, as OnStrainFilter
    // does, and can add further writes to the same commit first.
    res->strain_reg_type->write_no_changeprocs(clamp_to_int(set.type));
    res->strain_reg_cont->write_no_changeprocs(clamp_to_int(set.continuity));
    res->strain_reg_smooth->write_no_changeprocs(clamp_to_int(set.smoothing));
    res->strain_reg_cont_ax->write_no_changeprocs(set.continuity_ax);
    res->strain_reg_cont_lat->write_no_changeprocs(set.continuity_lat);
    res->strain_reg_cont_el->write_no_changeprocs(set.continuity_el);
    res->strain_reg_smooth_ax->write_no_changeprocs(set.smoothing_ax);
    res->strain_reg_smooth_lat->write_no_changeprocs(set.smoothing_lat);
    res->strain_reg_smooth_el->write_no_changeprocs(set.smoothing_el);
}

wxDialog* build_rf_strain_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls)
{
    wxDialog* dialog = create_config_dialog(parent, "Advanced RF strain settings:", wxHORIZONTAL);
    strain_dialog_builder(frame, dialog, controls).build();
    // Sizes the dialog to its contents, so it has to follow the build.
    dialog->Fit();
    // The Strain page's preset recognition in the same refresh depends on these.
    auto* listener = image_config_listener(frame);
    // The values are thrown away; the calls are made only to register the listener.
    res->pos_rec->read(listener);
    res->frames_in_vol->read(listener);
    return dialog;
}

void refresh_rf_strain(MainFrame& frame, config_controls& c)
{
    // The refresh belongs to a larger one that can run before this dialog has been built, when
    // there are no controls to update.
    if (!c.strain_algorithm)
        return;
    // Only changed resources touch their controls. The brackets around c.*s.box are required,
    // since -> binds tighter than .* in C++. SetValue on a wxCheckBox sends no event, so showing a
    // value does not call the handler that stores it.
    for (const shown_check& s : checks)
        if ((res->*s.resource)->has_changed())
            (c.*s.box)->SetValue((res->*s.resource)->read());
    for (const shown_choice& s : choices)
        if ((res->*s.resource)->has_changed())
            show_choice_index(c.*s.choice, (res->*s.resource)->read());
    // Placed before the slider loop, so that the angle forced by disabling is written before
    // strain_norm_scale is looked at.
    if (res->strain_normalise->has_changed())
        follow_normalisation(frame, c);
    for (const shown_slider& s : sliders)
        if ((res->*s.resource)->has_changed())
            set_slider_value(c.*s.slider, s.scale * (res->*s.resource)->read());
    if (res->strain_norm_range->has_changed()) {
        const double range = res->strain_norm_range->read();
        set_slider_value(c.strain_norm_range, nearest_percent(range));
        c.strain_norm_range_text->SetLabel(norm_range_text(range));
        // SetLabel replaces the whole text, including the line breaks that an earlier Wrap put in,
        // so the wrapping has to be done again.
        c.strain_norm_range_text->Wrap(range_text_wrap);
    }
    if (res->bscan_opacity->has_changed())
        set_slider_value(c.bscan_opacity, nearest_percent(res->bscan_opacity->read()));
    if (window_summary_inputs_changed())
        c.strain_window_summary->SetLabel(current_window_summary());
}

void MainFrame::OnStrainAlgorithm(wxCommandEvent& event) { store_selection(res->strain_algorithm, event); }
void MainFrame::OnStrainEnvelopeWeighting(wxCommandEvent& event) { store_selection(res->strain_eweighting, event); }
void MainFrame::OnStrainPhaseWeighting(wxCommandEvent& event) { store_selection(res->strain_pweighting, event); }
// Only stores the choice. Forcing the angle and disabling the sliders is left to the refresh, so a
// normalisation changed from elsewhere has the same effects.
void MainFrame::OnStrainNormalise(wxCommandEvent& event) { store_selection(res->strain_normalise, event); }
void MainFrame::OnStrainColourMap(wxCommandEvent& event) { store_selection(res->rf_strain_cmap, event); }

void MainFrame::OnStrainWeighting(wxCommandEvent& event) { res->strain_weighting->write(event.IsChecked()); }
void MainFrame::OnStrainLogCompress(wxCommandEvent& event) { res->strain_logcompress->write(event.IsChecked()); }
void MainFrame::OnStrainTrackFromTop(wxCommandEvent& event) { res->strain_track_from_top->write(event.IsChecked()); }
void MainFrame::OnStrainTrackFromZero(wxCommandEvent& event) { res->strain_track_from_zero->write(event.IsChecked()); }
void MainFrame::OnStrainLatElSmooth(wxCommandEvent& event) { res->strain_latel_smooth->write(event.IsChecked()); }
void MainFrame::OnStrainWindow2D(wxCommandEvent& event) { res->strain_window_2d->write(event.IsChecked()); }
void MainFrame::OnStrainWindow3D(wxCommandEvent& event) { res->strain_window_3d->write(event.IsChecked()); }
void MainFrame::OnStrainColourInvert(wxCommandEvent& event) { res->rf_strain_cmap_invert->write(event.IsChecked()); }

// This handler and the next three store the position unchanged. They do no range check of their
// own: the limits come from the minimum and maximum given to each slider.
void MainFrame::OnStrainDropouts(wxScrollEvent& event) { res->strain_dropouts->write(event.GetPosition()); }
void MainFrame::OnStrainSubsample(wxScrollEvent& event) { res->strain_subsample->write(event.GetPosition()); }
void MainFrame::OnStrainSkipPixels(wxScrollEvent& event) { res->strain_skip_pixels->write(event.GetPosition()); }
void MainFrame::OnStrainNormScale(wxScrollEvent& event) { res->strain_norm_scale->write(event.GetPosition()); }
// Undoes the doubling on display. The division is on integers, so an odd position reached by
// dragging rounds down: 13 stores 6, which is shown at 12.
void MainFrame::OnStrainHalfCycles(wxScrollEvent& event) { res->strain_half_cycles->write(event.GetPosition() / 2); }
// Positions 0 and 1 both store 0.
void MainFrame::OnStrainDiffOffset(wxScrollEvent& event) { res->strain_diff_offset->write(event.GetPosition() / 2); }

void MainFrame::OnStrainDiff2D(wxCommandEvent& event)
{
    // The box that was clicked is passed first and its partner second. The handler for the other
    // box swaps them, and so do the two gradient handlers.
    store_exclusive(res->strain_diff_2d, res->strain_diff_3d, event.IsChecked());
}
void MainFrame::OnStrainDiff3D(wxCommandEvent& event)
{
    store_exclusive(res->strain_diff_3d, res->strain_diff_2d, event.IsChecked());
}
void MainFrame::OnStrainGradient2D(wxCommandEvent& event)
{
    store_exclusive(res->strain_gradient_2d, res->strain_gradient_3d, event.IsChecked());
}
void MainFrame::OnStrainGradient3D(wxCommandEvent& event)
{
    store_exclusive(res->strain_gradient_3d, res->strain_gradient_2d, event.IsChecked());
}

void MainFrame::OnStrainFilter(wxCommandEvent& event)
{
    const int selection = event.GetSelection();
    if (selection < 0)
        return;
    // Only the Regularise filter yields a set; for the others the stored regularisation weights
    // stay untouched. The range is the stored one, not the doubled slider position.
    if (const std::optional<regularisation_set> set = regularisation_for(selection, res->strain_filter_range->read()))
        write_regularisation_set(*set);
    // The filter joins the weights already waiting and all are committed together, so a listener
    // does not see Regularise chosen with the weights from before.
    res->strain_postfilter_algorithm->write_no_changeprocs(selection);
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnStrainDisplay(wxCommandEvent& event)
{
    const int selection = event.GetSelection();
    if (selection < 0)
        return;
    // Lateral and elevational strain can be shown only while their direction is tracked. This is
    // the counterpart of store_tracking, which moves the display away when tracking stops.
    if (!strain_display_allowed(selection, res->strain_lateral->read(), res->strain_elevational->read())) {
        // Refused silently: the choice shows the component still displayed.
        if (config_controls* c = current_config_controls(); c && c->strain_display)
            show_choice_index(c->strain_display, res->rf_strain_display->read());
        // By the time the event arrives the choice already shows the refused entry. The resource
        // has not changed, so no refresh would correct it, and the selection has to be put back by
        // hand above.
        return;
    }
    res->rf_strain_display->write(selection);
}

void MainFrame::OnStrainLateral(wxCommandEvent& event) { store_tracking(res->strain_lateral, lateral_strain, event.IsChecked()); }
void MainFrame::OnStrainElevational(wxCommandEvent& event)
{
    store_tracking(res->strain_elevational, elevational_strain, event.IsChecked());
}
