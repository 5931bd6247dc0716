#include "strain/elastography.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "strain/displacement_tracker.h"
#include "strain/elastogram_geometry.h"
#include "strain/frame_analysis.h"
#include "strain/post_filter_reach.h"
#include "strain/raw_strain_output.h"
#include "strain/rf_review_services.h"
#include "strain/strain_display.h"
#include "strain/strain_from_displacement.h"
#include "strain/strain_noise_mask.h"
#include "strain/strain_rate_timer.h"
#include "strain/tracking_reach.h"
#include "strain/work_array.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace elastography {

namespace {

constexpr std::uint16_t no_strain_index = 255;
constexpr std::uint64_t largest_frame_gap = 20'000'000;  // 2 s in 100-ns ticks

// Large arrays that cannot be had end the program, as the other work arrays of the program do.
template <typename T>
void allocate(std::vector<T>& array, std::size_t count, const char* message)
{
    allocate_work_array(array, count, "generate_elastogram", message);
}

// What is kept between calls: the analytic signals of the last two frames, the last strain
// images before the post-filter, and what decides whether they can be used again.
struct work_state {
    std::vector<std::int16_t> filtered;
    analysed_frame current, reference;
    demodulation tables;
    std::vector<float> kept_lateral, kept_strain, kept_weight;
    int n_sub = -1, vectors = -1, n_cols = -1, n_rows = -1;
    float omega = 0;
    std::uint32_t recalc = 0, redraw = 0;
    int frame = -1;
    bool reference_follows = false;  // the reference was recorded after the current frame
    bool beyond_tracking = false;  // the last computation could not follow its frame
    strain_masks kept_slips;  // the windows of the kept images masked beyond the tracking's reach

    bool same_geometry(const elastogram_geometry& g) const
    {
        return n_sub == g.n_sub && omega == g.omega && vectors == g.call.vectors && n_cols == g.n_cols &&
               n_rows == g.n_rows;
    }
};

// Whether the last call refused its frame for being beyond the tracking's reach, and the
// windows it masked for strain within its noise.
bool last_call_beyond_tracking = false;
wxString last_call_refusal;
strain_masks last_call_masks;

std::unique_ptr<work_state>& work()
{
    static std::unique_ptr<work_state> state;
    return state;
}

strain_rate_timer& stage_timer()
{
    static strain_rate_timer timer(program_time);
    return timer;
}

void lap(const char* stage)
{
    stage_timer().lap(stage, strain_rate_timer::lap_mode);
}

// The status line: the rate, and what the user should know of this image.
void report_rate(const wxString& note)
{
    const wxString rate = stage_timer().lap("Stop", strain_rate_timer::stop_mode);
    if (!rate.empty())
        res->alert_string->write(note.empty() ? rate : rate + "; " + note);
}

std::uint32_t recalc_count()
{
    return res->strain_recalc->raise_count_value();
}

std::uint32_t redraw_count()
{
    return res->rf_redraw->raise_count_value();
}

void fill_no_strain(std::uint16_t* picture, const elastogram_geometry& g)
{
    const long pixels = static_cast<long>(g.call.full_vectors) * g.call.full_height;
    if (picture && pixels > 0)
        std::fill(picture, picture + pixels, no_strain_index);
}

bool frame_valid(int index)
{
    return frame_buffer && index >= 0 && index < static_cast<int>(frame_buffer->images.size());
}

// The recorded frame whose RF samples these are (-1 for a live frame), and where they start in
// it: a compound frame's caller may hand over another angle's lines of its first vector.
struct recorded_lines {
    int index = -1;
    std::ptrdiff_t offset = 0;
};

recorded_lines recorded_lines_of(const std::int16_t* rf, const strain_settings& s)
{
    if (!frame_buffer)
        return {};
    const long frames = std::min<long>(res->buf_frames->read(), static_cast<long>(frame_buffer->images.size()));
    const std::ptrdiff_t group = rf_probe.has_steering_angles() ? static_cast<std::ptrdiff_t>(s.rf_focii) * s.rf_samples
                                                                : 1;
    const auto at = reinterpret_cast<std::uintptr_t>(rf);
    for (long i = 0; i < frames; ++i) {
        const std::int16_t* base = frame_buffer->images[static_cast<std::size_t>(i)].rf();
        const auto first = reinterpret_cast<std::uintptr_t>(base);
        if (base && at >= first && at < first + static_cast<std::uintptr_t>(group) * sizeof(std::int16_t))
            return {static_cast<int>(i), static_cast<std::ptrdiff_t>((at - first) / sizeof(std::int16_t))};
    }
    return {};
}

raw_record_label raw_label()
{
    return {res->ascii_filename->read().GetName(), static_cast<long>(res->buf_current_frame->read())};
}

// The window grid's component on display: the lateral image for lateral strain.
bool lateral_component(const strain_settings& s)
{
    return s.component == 2;
}

struct display_output {
    std::uint16_t* picture;
    float* strain_out;
    float* quality_out;
};

// The noise's scale after the Mean or Gaussian filter: the grid filtered across its lines
// alone shows how much of the gain its precision claims the lines' shared echoes take back.
double scale_after_the_filter(const elastogram_geometry& g, const strain_settings& s, const float* values,
                              const float* weight, double scale)
{
    if (g.lateral_range == 0)
        return scale;
    const std::size_t count = static_cast<std::size_t>(g.grid_count());
    std::vector<float> strain, quality;
    allocate(strain, count, "Couldn't malloc strain noise array");
    allocate(quality, count, "Couldn't malloc strain noise array");
    filter_strain(g.n_cols, g.n_rows, g.lateral_range, 0, g.lateral_range_f, 0, values, weight, strain.data(),
                  quality.data(), true, s.post_filter);
    return filtered_noise_scale({strain.data(), quality.data(), g.n_rows, g.n_cols}, scale);
}

// Masks the windows whose filtered strain lies within its noise, the noise's scale taken from
// the unfiltered grid (displacement shown as it is keeps every window), and counts those the
// display's noise mask hides; `slips` are the windows the tracking already masked.
strain_masks mask_noise(const elastogram_geometry& g, const strain_settings& s, const float* values,
                        const float* weight, const float* strain, float* quality, const strain_masks& slips)
{
    strain_masks masks = slips;
    const std::int64_t windows = g.grid_count();
    for (std::int64_t i = 0; i < windows; ++i)
        masks.estimated += weight[i] > 0;
    const std::optional<double> scale =
        s.diff_offset != 0 ? strain_noise_scale({values, weight, g.n_rows, g.n_cols}) : std::nullopt;
    if (scale) {
        // The Mean and Gaussian filters' weights are the precision of what they give, at the
        // scale their output shows; the others' output is no more precise than the window
        // itself.
        const int algorithm = s.post_filter.algorithm;
        const bool weighs = algorithm == 1 || algorithm == 3;
        const float* precision = weighs ? quality : weight;
        const double filtered_scale = weighs ? scale_after_the_filter(g, s, values, weight, *scale) : *scale;
        const int rows_apart = weighs ? judged_rows_apart_after_filter(g.axial_range) : 1;
        masks.within_noise =
            mask_strain_within_noise({g.n_rows, g.n_cols, 1, rows_apart}, strain, precision, filtered_scale, quality);
    }
    masks.decorrelated = count_hidden(quality, windows, s.display.noise);
    return masks;
}

// The regularisation the settings ask for, bounded in its reach over a field of these weights.
regularisation_settings regularisation_for(const strain_settings& s, const float* weight, int count,
                                           bool& bounded)
{
    const regularisation_settings r = bounded_regularisation(s.post_filter.regularisation, weight, count);
    bounded = bounded || r.continuity_scale < 1 || r.smoothness_scale < 1;
    return r;
}

// Post-filter, optional raw export and copies out, resampling to display rows, picture.
// Says what the user should know of the filter.
wxString hand_off(const elastogram_geometry& g, const strain_settings& s, const float* values, const float* weight,
                  const float* raw_values, const float* raw_weight, const display_output& out,
                  bool regularisation_bounded, const strain_masks& slips)
{
    const std::size_t count = static_cast<std::size_t>(g.grid_count());
    const std::size_t display = std::max(count, static_cast<std::size_t>(g.display_count()));
    std::vector<float> strain, quality;
    allocate(strain, display, "Couldn't malloc phase zero array");
    allocate(quality, display, "Couldn't malloc correlation array");
    post_filter_settings filter = s.post_filter;
    if (s.regularise_anywhere() && s.reg_type() == 2)
        filter.regularisation = regularisation_for(s, weight, g.grid_count(), regularisation_bounded);
    const std::int64_t beyond_filter =
        filter_strain(g.n_cols, g.n_rows, g.lateral_range, g.axial_range, g.lateral_range_f, g.axial_range_f, values,
                      weight, strain.data(), quality.data(), true, filter);
    strain_masks masks = mask_noise(g, s, values, weight, strain.data(), quality.data(), slips);
    masks.beyond_filter = beyond_filter;
    if (strain_raw_output)
        output_raw_data(g.n_cols, g.n_rows, raw_values ? raw_values : strain.data(),
                        raw_weight ? raw_weight : quality.data(), raw_label());
    if (out.strain_out && out.quality_out) {
        std::copy(strain.begin(), strain.begin() + static_cast<std::ptrdiff_t>(count), out.strain_out);
        std::copy(quality.begin(), quality.begin() + static_cast<std::ptrdiff_t>(count), out.quality_out);
    }
    upsample_strain(g.call.vectors, g.call.rows_out, g.n_cols, g.n_rows, static_cast<float>(g.lat), g.skip,
                    strain.data(), quality.data(), strain.data(), quality.data());
    if (out.picture)
        strain_to_display(g.call.vectors, g.call.rows_out, g.call.full_vectors, g.call.full_height,
                          g.call.window_vector, g.row0, s.diff_offset, strain.data(), quality.data(), out.picture,
                          s.display);
    last_call_masks = masks;
    wxString note = filter_bound_note(s.post_filter.algorithm, s.filter_range_asked, 10 * s.skip_pixels * s.rf_scale,
                                      regularisation_bounded);
    const wxString masked = strain_mask_note(masks, "the image");
    if (!masked.empty())
        note += (note.empty() ? "" : "; ") + masked;
    return note;
}

bool can_reuse(const work_state* state, const elastogram_geometry& g, const strain_settings& s, int index,
               const float* strain_out, int angle_index)
{
    return state && !state->beyond_tracking && state->same_geometry(g) && state->recalc == recalc_count() &&
           index != -1 && index == state->frame && !strain_out && !(s.regularise_anywhere() && s.reg_type() != 2) &&
           angle_index == -1;
}

bool redraw_from_kept(work_state& state, const elastogram_geometry& g, const strain_settings& s,
                      std::uint16_t* picture)
{
    const float* source = lateral_component(s) ? state.kept_lateral.data() : state.kept_strain.data();
    const wxString note = hand_off(g, s, source, state.kept_weight.data(), state.kept_strain.data(),
                                   state.kept_weight.data(), {picture, nullptr, nullptr}, false, state.kept_slips);
    if (!note.empty())
        res->alert_string->write("Strain image redrawn: " + note);
    state.redraw = redraw_count();
    return true;
}

void allocate_work_state(work_state& state, const elastogram_geometry& g)
{
    const std::size_t signal = static_cast<std::size_t>(g.signal_count());
    const std::size_t grid = static_cast<std::size_t>(g.grid_count());
    allocate(state.filtered, 2 * signal, "Couldn't malloc complex rf array");
    for (analysed_frame* frame : {&state.current, &state.reference}) {
        allocate(frame->complex, 2 * signal, "Couldn't malloc complex rf array");
        allocate(frame->envelope, signal, "Couldn't malloc rf envelope array");
        allocate(frame->phase, signal, "Couldn't malloc rf phase array");
    }
    state.tables = demodulation_for(g);
    allocate(state.kept_lateral, grid, "Couldn't malloc previous image");
    allocate(state.kept_strain, grid, "Couldn't malloc previous image");
    allocate(state.kept_weight, grid, "Couldn't malloc previous weighting");
    state.n_sub = g.n_sub;
    state.omega = g.omega;
    state.vectors = g.call.vectors;
    state.n_cols = g.n_cols;
    state.n_rows = g.n_rows;
}

// Where the reference of a recorded frame comes from; -1 when it has none. `recompute` says
// whether the last call's current frame cannot serve.
int recorded_reference(int index, const strain_settings& s, int cached_frame, bool& recompute)
{
    int step = static_cast<int>(std::max(1L, s.frames_in_vol));
    if (std::abs(cached_frame - index) != 1 || step > 1)
        recompute = true;
    if (s.texo_tx_type == 5) {
        recompute = true;
        step = index;  // every frame against the first
    }
    bool prefer_following = false;
    if (step == 1 && index >= 1) {
        const std::uint64_t now = frame_buffer->timestamp(index), before = frame_buffer->timestamp(index - 1);
        if (now > before && now - before > largest_frame_gap) {
            recompute = true;
            prefer_following = true;
        }
    }
    if (!recompute)
        return index;
    int reference = index - step;
    if (!frame_valid(reference) || prefer_following)
        reference = index + step;
    return frame_valid(reference) && reference != index ? reference : -1;
}

// A steering angle's reference is always a neighbouring frame; -1 without one.
int steering_reference(int index)
{
    if (frame_valid(index - 1))
        return index - 1;
    return frame_valid(index + 1) ? index + 1 : -1;
}

bool analyse_reference(work_state& state, int reference, std::ptrdiff_t line_offset, const elastogram_geometry& g,
                       const strain_settings& s)
{
    const image_handle frame = frame_buffer->imagecp(reference);
    if (!frame || !frame.rf())
        return false;
    state.reference.echoes = holds_echoes(frame.rf(), static_cast<std::size_t>(frame.rf_size()));
    return analyse_rf_frame(frame.rf() + line_offset, g, s, state.tables, state.filtered, state.reference);
}

// Per-call images of the window grid and of the display resolution.
struct call_images {
    std::vector<float> moved, axial, weight, snr, location, lateral;
};

call_images allocate_call_images(const elastogram_geometry& g, const strain_settings& s, bool want_snr)
{
    const std::size_t grid = static_cast<std::size_t>(g.grid_count());
    call_images c;
    if (s.estimator.lateral && !s.estimator.lateral_smooth)
        allocate(c.moved, grid, "Couldn't malloc phase zero array");
    allocate(c.axial, grid, "Couldn't malloc phase zero array");
    allocate(c.weight, grid, "Couldn't malloc correlation array");
    if (!s.weighting || want_snr)
        allocate(c.snr, grid, "Couldn't malloc subsnr array");
    allocate(c.location, 2 * grid, "Couldn't malloc location array");
    if (s.estimator.lateral)
        allocate(c.lateral, grid, "Couldn't malloc phase zero array");
    return c;
}

float* data_or_null(std::vector<float>& v)
{
    return v.empty() ? nullptr : v.data();
}

tracking_reach track(work_state& state, const elastogram_geometry& g, const strain_settings& s, call_images& c)
{
    const tracking_reach reach = track_frame_pair(g, s, state.current, state.reference,
                                                  {c.axial.data(), c.weight.data(), c.location.data(),
                                                   data_or_null(c.lateral), data_or_null(c.moved)});
    lap("Multi-level");
    lap("EPZS/WPS and AMC");
    return reach;
}

// Displacement tracked against a frame recorded later runs against the recording's time: it
// is turned round, so that a compression between the two frames reads as compression whichever
// of them serves as the reference.
void turn_to_recording_order(call_images& c)
{
    for (std::vector<float>* displacement : {&c.axial, &c.lateral})
        for (float& d : *displacement)
            d = -d;
}

// Displacement shown as it is: scaled by its mean slope, or to millimetres without a model.
void scale_displayed_displacement(const elastogram_geometry& g, const strain_settings& s, float* values,
                                  float* weight)
{
    const strain_grid grid{g.n_rows, g.n_cols, g.skip, g.lat};
    float divisor;
    if (s.normalise != 10) {
        const float slope = mean_displacement_below_top(grid, values, weight) / static_cast<float>(g.call.rows_out / 2);
        divisor = slope * static_cast<float>(g.call.rows_out);
    } else {
        const double samples_per_row = g.sample_rate * 2'000'000 * s.rf_scale / 154000;
        divisor = static_cast<float>(samples_per_row / (10 * s.yscale * g.sub));
    }
    if (s.component >= 2)
        divisor *= g.aspect;
    scale_displacement(g.grid_count(), divisor, g.call.samples_per_row / static_cast<float>(g.sub), values, weight);
}

// Resampling, gradient and normalisation (or scaled displacement), weight scaling and the
// regularisation that the settings place before the post-filter; whether that was bounded.
bool strain_from_tracking(const elastogram_geometry& g, const strain_settings& s, call_images& c, float* snr_out,
                          bool strain_wanted)
{
    bool bounded = false;
    const strain_grid grid{g.n_rows, g.n_cols, g.skip, g.lat};
    float* lateral = data_or_null(c.lateral);
    if (measurements_need_resampling(s.estimator.algorithm))
        resample_to_window_grid(grid, c.axial.data(), c.weight.data(), c.location.data(), lateral,
                                static_cast<float>(frame_weight_floor));
    lap("Interpolation");
    float* values = lateral_component(s) ? lateral : c.axial.data();
    if (s.regularise_anywhere() && s.reg_type() == 0)
        regularise_strain(g.n_cols, g.n_rows, values, c.weight.data(),
                          regularisation_for(s, c.weight.data(), g.grid_count(), bounded));
    if (s.diff_offset != 0) {
        const gradient_settings gradient{s.component, s.diff_offset, g.lateral_gradient_half, s.normalise,
                                         static_cast<float>(g.sub) / (g.call.samples_per_row * g.skip)};
        const float mean_snr = displacement_to_strain(grid, gradient, c.axial.data(), lateral, c.weight.data(),
                                                      c.location.data(), data_or_null(c.snr));
        if (snr_out)
            *snr_out = mean_snr;
    } else {
        scale_displayed_displacement(g, s, values, c.weight.data());
    }
    lap("Gradient and normalisation");
    const float window_weight =
        static_cast<float>(std::max(1, g.half_window) * std::max(1, g.lateral_half_window));
    if (window_weight != 1)
        for (float& w : c.weight)
            w *= window_weight;
    if ((strain_wanted || s.reg_type() == 1) && s.regularise_anywhere())
        regularise_strain(g.n_cols, g.n_rows, values, c.weight.data(),
                          regularisation_for(s, c.weight.data(), g.grid_count(), bounded));
    return bounded;
}

// A frame that shows no strain: the status says why; what was kept from the frames before it
// is not persisted into the next one.
void refuse_frame(work_state& state, const elastogram_geometry& g, std::uint16_t* picture, const wxString& text)
{
    fill_no_strain(picture, g);
    std::fill(state.kept_lateral.begin(), state.kept_lateral.end(), 0.0f);
    std::fill(state.kept_strain.begin(), state.kept_strain.end(), 0.0f);
    std::fill(state.kept_weight.begin(), state.kept_weight.end(), 0.0f);
    wxLogVerbose("%s", text);  // the user sees it on the status line, which is rewritten every frame
    res->alert_string->write(text);
}

void refuse_untracked_frame(work_state& state, const elastogram_geometry& g, std::uint16_t* picture,
                            const tracking_reach& reach)
{
    state.beyond_tracking = true;
    last_call_beyond_tracking = true;
    last_call_refusal = reach.why();
    refuse_frame(state, g, picture,
                 wxString::Format("No strain image: the frame is compressed too much against its reference to be "
                                  "tracked (%s). Compress more slowly.",
                                  reach.why()));
}

// A frame, or its reference, without echoes: nothing to track.
void refuse_frame_without_echoes(work_state& state, const elastogram_geometry& g, std::uint16_t* picture)
{
    refuse_frame(state, g, picture,
                 wxString::Format("No strain image: the %s holds no echoes (every RF sample alike): it came through "
                                  "blank or saturated.",
                                  state.current.echoes ? "reference frame" : "frame"));
}

bool persistence_applies(const strain_settings& s, bool grids_wanted)
{
    const bool motor_sweep_recording = s.pos_rec && s.flapping && s.recording_now;
    return s.persistence >= 2 && !motor_sweep_recording && !grids_wanted;
}

// The current frame's lines and the reference frame's analytic signal; false (picture of
// 255 where no reference exists) when either cannot be had.
bool prepare_frames(work_state& state, const elastogram_geometry& g, const strain_settings& s,
                    const std::int16_t* rf, recorded_lines lines, int angle_index, bool recompute_asked,
                    std::uint16_t* picture, bool& recompute)
{
    recompute = recompute_asked;
    const int index = lines.index;
    const std::ptrdiff_t line_offset =
        angle_index >= 0 ? static_cast<std::ptrdiff_t>(angle_index - s.rf_focus) * g.call.samples : 0;
    state.current.echoes = frame_holds_echoes(rf, g, s);
    if (!analyse_rf_frame(rf + line_offset, g, s, state.tables, state.filtered, state.current))
        return false;
    int reference = -1;
    if (angle_index >= 0) {
        recompute = true;
        reference = steering_reference(index);
    } else if (index != -1) {
        reference = recorded_reference(index, s, state.frame, recompute);
    }
    if (index != -1 && recompute) {
        if (reference < 0) {
            fill_no_strain(picture, g);
            return false;
        }
        if (!analyse_reference(state, reference, angle_index >= 0 ? line_offset : lines.offset, g, s))
            return false;
    }
    // Without a new reference the last call's current frame serves.
    const int reference_frame = recompute ? reference : state.frame;
    state.reference_follows = index != -1 && reference_frame > index;
    lap("Analytic signal");
    lap("Phase, envelope and compression");
    if (recompute) {
        std::fill(state.kept_lateral.begin(), state.kept_lateral.end(), 0.0f);
        std::fill(state.kept_strain.begin(), state.kept_strain.end(), 0.0f);
        std::fill(state.kept_weight.begin(), state.kept_weight.end(), 0.0f);
    }
    state.frame = index;
    if (index == -1 && recompute) {
        fill_no_strain(picture, g);  // the first live frame only becomes the next one's reference
        return false;
    }
    return true;
}

bool compute(const elastogram_geometry& g, const strain_settings& s, const std::int16_t* rf, recorded_lines lines,
             int angle_index, const display_output& out, float* snr_out)
{
    std::unique_ptr<work_state>& state = work();
    const bool reallocate = !state || !state->same_geometry(g);
    if (!state)
        state = std::make_unique<work_state>();
    state->recalc = recalc_count();
    stage_timer().lap("Start", strain_rate_timer::start_mode);
    std::swap(state->current, state->reference);
    bool recompute_asked = true;
    if (reallocate)
        allocate_work_state(*state, g);
    else
        recompute_asked = redraw_count() != state->redraw;
    state->redraw = redraw_count();
    bool recompute = false;
    if (!prepare_frames(*state, g, s, rf, lines, angle_index, recompute_asked, out.picture, recompute))
        return false;

    if (!state->current.echoes || !state->reference.echoes) {
        refuse_frame_without_echoes(*state, g, out.picture);
        return false;
    }
    const bool grids_wanted = out.strain_out && out.quality_out;
    call_images c = allocate_call_images(g, s, snr_out != nullptr);
    const tracking_reach reach = track(*state, g, s, c);
    state->beyond_tracking = false;
    if (!reach.followed()) {
        refuse_untracked_frame(*state, g, out.picture, reach);
        return false;
    }
    if (state->reference_follows)
        turn_to_recording_order(c);
    const bool bounded = strain_from_tracking(g, s, c, snr_out, out.strain_out != nullptr);
    float* values = lateral_component(s) ? c.lateral.data() : c.axial.data();
    if (persistence_applies(s, grids_wanted))
        apply_persistence(g.grid_count(), s.persistence, values, c.weight.data(),
                          lateral_component(s) ? state->kept_lateral.data() : state->kept_strain.data(),
                          state->kept_weight.data());
    state->kept_slips = {};
    state->kept_slips.beyond_reach = reach.slipped;
    state->kept_slips.estimated = reach.slipped;
    state->kept_slips.reach = reach.limit;
    const wxString note = hand_off(g, s, values, c.weight.data(), nullptr, nullptr, out, bounded, state->kept_slips);
    lap("Filtering and persistence");
    state->kept_strain.swap(c.axial);
    state->kept_weight.swap(c.weight);
    if (!c.lateral.empty())
        state->kept_lateral.swap(c.lateral);
    lap("Display");
    report_rate(note);
    return true;
}

}  // namespace

bool generate_elastogram(int samples, int vectors, const std::int16_t* rf, int rows_out, std::uint16_t* picture,
                         int display_top, float samples_per_row, int sample_offset, int window_vector,
                         int window_sample, int full_vectors, int full_height, int angle_index, int,
                         float* strain_out, float* quality_out, float* snr_out)
{
    last_call_beyond_tracking = false;
    last_call_masks = {};
    if (!rf)
        return false;
    const strain_settings s = read_strain_settings();
    const elastogram_call call{samples,      vectors,       rows_out,      display_top, samples_per_row,
                               sample_offset, window_vector, window_sample, full_vectors, full_height};
    const std::optional<elastogram_geometry> geometry = derive_elastogram_geometry(call, s, rf_probe);
    if (!geometry) {
        if (!rf_probe.rate_block(s.rf_freq))
            wxLogWarning("No strain image: the probe has no sampling-rate block %d.", s.rf_freq);
        return false;
    }
    const elastogram_geometry& g = *geometry;
    if (!large_enough(g))
        return false;
    if (s.component == 3 || (s.component == 2 && !s.estimator.lateral)) {
        fill_no_strain(picture, g);
        return false;
    }
    const recorded_lines lines = recorded_lines_of(rf, s);
    if (can_reuse(work().get(), g, s, lines.index, strain_out, angle_index))
        return redraw_from_kept(*work(), g, s, picture);
    return compute(g, s, rf, lines, angle_index, {picture, strain_out, quality_out}, snr_out);
}

bool last_frame_beyond_tracking()
{
    return last_call_beyond_tracking;
}

wxString last_frame_refusal()
{
    return last_call_refusal;
}

strain_masks last_frame_masks()
{
    return last_call_masks;
}

void free_work_arrays()
{
    work().reset();
}

}  // namespace elastography
