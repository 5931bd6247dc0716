/*
 * Keeps the oscilloscope's window, made up of a steering angle, a run of vectors and a run of
 * samples, in step between the sliders and the resources. The handlers for a start or a count
 * limit the new value with the help of its partner, correct the slider if needed and write the
 * resource. Writes use write_no_changeprocs(), and one make_pending_writes_happen() follows the
 * whole batch. A separate check on the probe, the source and the buffers decides whether the page
 * may be used at all.
 */
#include "view_pages/gui/rf_scope_view_page.h"

#include "strain/rf_scope.h"

#include "app/control_ids.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"
#include "view_pages/rf_scope_rules.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// The index of a name is written unchanged to res->rfscope_display_type, so the order is fixed by
// what that resource means. The count 8 and the clamp to 0 to 7 in the constructor must follow the
// length of this list.
const wxString display_names[] = {"Raw RF",        "Analytic real",  "Analytic imaginary", "Analytic absolute",
                                  "Analytic phase", "Baseband real", "Baseband imaginary", "Baseband phase"};

bool steered()
{
    return rf_probe.has_steering_angles();
}

// The start and count of vectors are limited by this figure and not by res->rf_vectors directly.
long per_angle()
{
    return rf_vectors_per_angle(res->rf_vectors->read(), res->rf_focii->read(), steered());
}

void set_range(wxSlider* slider, slider_range range)
{
    slider->SetRange(range.min, range.max);
}

// A slider's moved value written to its resource, the drawing and its band redrawn.
void write_window_value(long_res_t* resource, long value)
{
    resource->write_no_changeprocs(value);
    res->redisplay_rfscope_overlay->write_no_changeprocs();
    res->redisplay_rfscope->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
}

// Unlike write_window_value(), this leaves the overlay alone, because the display type and the
// gain do not move the window.
void write_display_value(long_res_t* resource, long value)
{
    resource->write_no_changeprocs(value);
    res->redisplay_rfscope->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
}

} // namespace

bool rf_scope_viable_now()
{
    rf_scope_facts facts;
    facts.frequency_index = res->rf_freq->read();
    facts.frequency_entries = static_cast<int>(rf_probe.rate_blocks.size());
    // The probe's side of the rule: a usable block at that rate (with RF assumed to show).
    facts.frequency_entry_defined = rf_utility::rf_scope_viable(rf_probe, facts.frequency_index, true, true);
    facts.live = res->toggle_live->read();
    const std::vector<vid_card_list_t>* sources = res->vid_card_list->read();
    const long card = res->vid_card->read();
    // The list may be null and the card index may lie outside it; in both cases source_type keeps
    // the default of rf_scope_facts.
    if (sources != nullptr && card >= 0 && card < static_cast<long>(sources->size()))
        facts.source_type = (*sources)[static_cast<std::size_t>(card)].type;
    facts.rf_frames = res->buf_rf->read();
    facts.frames = res->buf_frames->read();
    return rf_scope_viable(facts);
}

bool MainFrame::update_rfscope_viable()
{
    const bool viable = rf_scope_viable_now();
    // Repeated calls with the same answer cause no write, which matters because changed() calls
    // this each time it runs.
    if (viable != res->rfscope_viable->read())
        res->rfscope_viable->write(viable);
    return viable;
}

rf_scope_view_page::rf_scope_view_page(wxNotebook* notebook, MainFrame& main_frame)
    : view_page_panel(notebook, "RF Oscilloscope", main_frame)
{
    column->Add(new wxStaticText(this, wxID_ANY, "Display:"), 0, wxALL | wxALIGN_LEFT, 5);
    display = new wxChoice(this, ID_RF_SCOPE_DISPLAY_TYPE, wxDefaultPosition, wxSize(units(100).x, -1), 8, display_names);
    display->SetSelection(static_cast<int>(std::clamp<long>(res->rfscope_display_type->read(), 0, 7)));
    column->Add(display, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    const long n = per_angle();
    const long samples_per_line = res->rf_samples->read();
    const slider_range angles = rf_angle_range(res->rf_focii->read());
    angle = add_labelled_slider(column, "Steering angle:", ID_RF_SCOPE_ANGLE, angles.min, angles.max, 1);
    angle->Enable(steered());
    const slider_range counts = rf_vector_count_range(n), starts = rf_start_vector_range(n);
    vectors = add_labelled_slider(column, "Number of vectors:", ID_RF_SCOPE_VECTORS, counts.min, counts.max, 1);
    start_vector = add_labelled_slider(column, "Starting from vector:", ID_RF_SCOPE_START_VECTOR, starts.min,
                                       starts.max, static_cast<int>(n / 2));
    const slider_range sample_counts = rf_sample_count_range(samples_per_line);
    const slider_range sample_starts = rf_start_sample_range(samples_per_line);
    samples = add_labelled_slider(column, "Number of samples:", ID_RF_SCOPE_SAMPLES, sample_counts.min,
                                  sample_counts.max, sample_counts.max);
    start_sample = add_labelled_slider(column, "Starting from sample:", ID_RF_SCOPE_START_SAMPLE, sample_starts.min,
                                       sample_starts.max, 0);
    gain = add_labelled_slider(column, "Range (% of full scale deflection):", ID_RF_SCOPE_GAIN, 1, 100,
                               static_cast<int>(std::clamp<long>(res->rfscope_gain->read(), 1, 100)));
    auto* axes = new wxCheckBox(this, ID_RF_SCOPE_AXES, "Draw axis ticks");
    axes->SetValue(res->rfscope_draw_axes->read());
    column->Add(axes, 0, wxALL | wxALIGN_LEFT, 5);
    // The resources receive the positions just given to the sliders: angle 1, one vector from the
    // middle (vector 64 when n is 128), and the largest sample count starting from sample 0.
    res->rfscope_a->write_no_changeprocs(1);
    res->rfscope_v->write_no_changeprocs(1);
    res->rfscope_start_v->write_no_changeprocs(n / 2);
    res->rfscope_s->write_no_changeprocs(sample_counts.max);
    res->rfscope_start_s->write_no_changeprocs(0);
    base_res_t::make_pending_writes_happen();
    Enable(frame.update_rfscope_viable());
}

// The old window may not fit a new number of vectors, so it goes back to one vector in the middle
// of the angle. The writes made here are left pending, and the caller has to finish the batch, as
// changed() does.
void rf_scope_view_page::reset_vector_sliders()
{
    const long focii = res->rf_focii->read();
    if (steered()) {
        set_range(angle, rf_angle_range(focii));
        angle->SetValue(rf_angle_start(focii));
    }
    // Written even when the probe has no steering angles; in that case the slider keeps its range
    // and position and only the resource is reset.
    res->rfscope_a->write_no_changeprocs(rf_angle_start(focii));
    const long n = per_angle();
    // Both ranges are set before the positions, so that the new positions are judged against the
    // new limits and not the old ones.
    set_range(vectors, rf_vector_count_range(n));
    set_range(start_vector, rf_start_vector_range(n));
    start_vector->SetValue(static_cast<int>(n / 2));
    vectors->SetValue(1);
    res->rfscope_start_v->write_no_changeprocs(n / 2);
    res->rfscope_v->write_no_changeprocs(1);
}

// Selects the longest run again, from sample 0 up to the largest count allowed. As with the
// vectors, the caller finishes the batch.
void rf_scope_view_page::reset_sample_sliders()
{
    const long s = res->rf_samples->read();
    const slider_range counts = rf_sample_count_range(s);
    set_range(samples, counts);
    set_range(start_sample, rf_start_sample_range(s));
    start_sample->SetValue(0);
    samples->SetValue(counts.max);
    res->rfscope_start_s->write_no_changeprocs(0);
    res->rfscope_s->write_no_changeprocs(counts.max);
}

void rf_scope_view_page::changed()
{
    const bool viable = frame.update_rfscope_viable();
    Enable(viable);
    frame.menu_bar->Enable(ID_VISUAL_RF_SCOPE, viable);
    // Tested on each call, because it depends on rf_probe, which is not among the resources
    // checked below.
    angle->Enable(steered());
    if (res->rf_vectors->has_changed() || res->rf_focii->has_changed())
        reset_vector_sliders();
    if (res->rf_samples->has_changed())
        reset_sample_sliders();
    // Comes after the resets above, so the redraw requested here belongs to the same batch as the
    // new window.
    if (res->vid_card->has_changed() || res->toggle_live->has_changed() || res->buf_rf->has_changed() ||
        res->buf_frames->has_changed() || res->rf_vectors->has_changed() || res->rf_samples->has_changed() ||
        res->rf_filter->has_changed()) {
        res->redisplay_rfscope_overlay->write_no_changeprocs();
        res->redisplay_rfscope->write_no_changeprocs();
    }
    // One call covers the resets and the redraw requests together.
    base_res_t::make_pending_writes_happen();
    refit();
}

void rf_scope_view_page::start_vector_moved(int position)
{
    // The count now in force takes part in the limit. vectors_moved() does the same with the roles
    // exchanged, so the slider being moved is the one that gives way and its partner stays put.
    const long p = clamped_rf_window_value(position, res->rfscope_v->read(), per_angle(), rf_start_vector_range(per_angle()));
    // SetValue() sends no scroll event, so correcting the slider does not bring control back into
    // this handler.
    if (p != position)
        start_vector->SetValue(static_cast<int>(p));
    write_window_value(res->rfscope_start_v, p);
}

void rf_scope_view_page::vectors_moved(int position)
{
    const long c = clamped_rf_window_value(position, res->rfscope_start_v->read(), per_angle(), rf_vector_count_range(per_angle()));
    if (c != position)
        vectors->SetValue(static_cast<int>(c));
    write_window_value(res->rfscope_v, c);
}

void rf_scope_view_page::start_sample_moved(int position)
{
    // Samples are counted along one line, so the limit is rf_samples itself, with no share per
    // steering angle.
    const long s = res->rf_samples->read();
    const long p = clamped_rf_window_value(position, res->rfscope_s->read(), s, rf_start_sample_range(s));
    if (p != position)
        start_sample->SetValue(static_cast<int>(p));
    write_window_value(res->rfscope_start_s, p);
}

void rf_scope_view_page::samples_moved(int position)
{
    const long s = res->rf_samples->read();
    // The start stays fixed here and the count is limited against it.
    const long c = clamped_rf_window_value(position, res->rfscope_start_s->read(), s, rf_sample_count_range(s));
    if (c != position)
        samples->SetValue(static_cast<int>(c));
    write_window_value(res->rfscope_s, c);
}

void rf_scope_view_page::angle_moved(int position)
{
    // Written as it comes: the slider's range is the only limit applied to the angle.
    write_window_value(res->rfscope_a, position);
}

void rf_scope_view_page::display_chosen(int selection)
{
    // The selection is an index into display_names.
    write_display_value(res->rfscope_display_type, selection);
}

void rf_scope_view_page::gain_moved(int position)
{
    write_display_value(res->rfscope_gain, position);
}

void rf_scope_view_page::axes_clicked(bool checked)
{
    // Keeps the order of write_display_value(): first the value, then the redraw request, then the
    // end of the batch.
    res->rfscope_draw_axes->write_no_changeprocs(checked);
    res->redisplay_rfscope->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
}
