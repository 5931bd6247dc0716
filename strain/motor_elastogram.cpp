/*
 * Turns the RF frames of consecutive motor-swept volumes into strain pictures for the frames of
 * the last volume. generate_3d_elastogram decides whether there is work, derives the geometry and
 * runs a motor_strain_job, which analyses one volume at a time and tracks it against the one
 * before. Each pair is tracked, masked, moved onto the grid, turned into strain and accumulated in
 * one shared set of grids that the steps overwrite, so their order matters. After the last pair
 * the result is filtered, masked and resampled for display. A cancel is noticed through
 * motor_progress: the steps still run through, but skip their heavy work.
 */
#include "strain/motor_elastogram.h"

#include "reslice/reslice_services.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "strain/analytic_signal.h"
#include "strain/coarse_volume_estimate.h"
#include "strain/displacement_outliers.h"
#include "strain/displacement_tracker.h"
#include "strain/envelope_compression.h"
#include "strain/motor_strain_display.h"
#include "strain/motor_volume_geometry.h"
#include "strain/period_slips.h"
#include "strain/post_filter_reach.h"
#include "strain/probe_definition.h"
#include "strain/rf_complex_filter.h"
#include "strain/share_text.h"
#include "strain/strain_from_displacement.h"
#include "strain/strain_noise_mask.h"
#include "strain/strain_rate_timer.h"
#include "strain/strain_settings.h"
#include "strain/strain_volume.h"
#include "strain/tracking_reach.h"
#include "strain/work_array.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace elastography {

namespace {

// Starts at -1, which no buffer's frame count equals, so the first call cannot take the pictures
// for current.
long completed_frames = -1;

template <typename T>
void allocate(std::vector<T>& array, std::size_t count, const char* message)
{
    allocate_work_array(array, count, "generate_3d_elastogram", message);
}

// Narrowed to 32 bits before it is compared with a frame's rf_stamp.
std::int32_t redraw_count()
{
    return static_cast<std::int32_t>(res->rf_redraw->raise_count_value());
}

// The last volume's frames were all painted by the last completed call on this buffer.
bool pictures_current(long frames, long per_volume)
{
    // Another frame count puts the last volume on other frames, so the count is compared before
    // the stamps are looked at.
    if (frames != completed_frames)
        return false;
    // With 40 frames and 10 per volume this looks at frames 30 to 39; a single missing frame or
    // differing stamp is enough to compute again.
    for (long k = frames - per_volume; k < frames; ++k) {
        const image_handle frame = frame_buffer->imagecp(static_cast<std::int32_t>(k));
        if (!frame || frame.rf_stamp() != redraw_count())
            return false;
    }
    return true;
}

// Complex signal, envelope and phase of one volume: sub-sampled samples x vectors x frames.
struct volume_signal {
    // The complex array holds two floats per sample and the other two one, so their offsets for
    // the same frame differ by a factor of two.
    std::vector<float> complex, envelope, phase;
    frame_signal signal() const { return {complex.data(), envelope.data(), phase.data()}; }
};

// One value per grid point, except location, which holds three. Arrays of options that are off
// stay empty, and the later steps take an empty array to mean that the component was not tracked.
struct tracking_grids {
    std::vector<float> displacement, quality, location, lateral, lateral_moved, elevational, elevational_moved, snr;
    tracking_images images()
    {
        // An empty vector's data() need not be null, so emptiness is turned into an explicit null
        // pointer here.
        auto data = [](std::vector<float>& v) { return v.empty() ? nullptr : v.data(); };
        return {data(displacement), data(quality),     data(location),         data(lateral),
                data(lateral_moved), data(elevational), data(elevational_moved)};
    }
};

// One call's geometry, settings and work arrays.
class motor_strain_job {
public:
    motor_strain_job(const motor_volume_geometry& g, const strain_settings& s, strain_rate_timer& timer)
        : g_(g), s_(s), timer_(timer)
    {
        // Elevational tracking needs the geometry's axis as well as the setting. Allocation and
        // tracking go by this flag, so they cannot disagree when the axis is absent.
        elevational_ = s.elevational && g.elevational_axis;
        grid_ = {g.heights, g.cols, g.planes, g.skip, g.lat_step, g.el_step};
    }

    void allocate_arrays();
    void analyse_volume(long v, motor_progress& progress);
    void process_pair(long v, motor_progress& progress);
    motor_pair_tracking track_only(long v, motor_progress& progress);
    // Warns in how many volume pairs the tracking could not follow the later volume, and how
    // much of the volume is masked where the tracking slipped.
    void report_masks() const;
    // Frees the volumes and gives the combined, filtered and resampled strain.
    motor_strain_volumes finish(motor_progress& progress);

private:
    std::size_t grid_count() const { return static_cast<std::size_t>(g_.grid_points()); }
    std::size_t signal_count() const { return static_cast<std::size_t>(g_.vectors) * g_.sub_samples; }
    float* component_values();
    window_geometry window() const;
    void analyse_frame(const std::int16_t* rf, int f);
    void track(long v, motor_progress& progress);
    void move_onto_grid(long v, motor_progress& progress);
    void to_strain(long v, motor_progress& progress);
    void persist(long v, motor_progress& progress);
    void drop_untracked_pair();
    void drop_slips();
    void drop_outliers();
    bool post_filter(const volume_grid& vg, float* values, float* weights) const;
    void mask_faint(const std::vector<float>& unfiltered, float* weights);
    void mask_noise(const float* values, float* weights, const std::vector<float>& unfiltered,
                    std::optional<double> noise_scale);

    // Geometry and settings are copied into the job; the timer is held by reference and must
    // outlive it.
    motor_volume_geometry g_;
    strain_settings s_;
    bool elevational_ = false;
    volume_tracking_grid grid_;
    std::vector<std::int16_t> pairs_;
    volume_signal current_, previous_;
    std::vector<float> sine_, cosine_;
    tracking_grids grids_;
    // Engaged from three volumes up. With two there is a single pair, whose grids already are the
    // result.
    std::optional<volume_persistence> persistence_;
    std::vector<float> strain_, quality_;
    // Set by the gradient stage of each pair and 0 before the first; persist scales that pair's
    // weights by it and finish hands out the last one.
    float mean_gradient_ = 0;
    tracking_reach reach_;  // of the last pair tracked
    long untracked_pairs_ = 0;
    wxString untracked_why_;  // of the last such pair
    std::int64_t slipped_windows_ = 0;  // over all pairs
    strain_masks masks_;  // of the combined grid
    strain_rate_timer& timer_;
};

// Sizes all work arrays once for the whole job, so it must run before the first volume is
// analysed. Which optional arrays are given a size decides what the later steps compute.
void motor_strain_job::allocate_arrays()
{
    const std::size_t signal = signal_count(), volume = signal * static_cast<std::size_t>(g_.frames_in_volume);
    const std::size_t grid = grid_count();
    // Room for one frame's complex pairs, reused by every frame of every volume.
    allocate(pairs_, 2 * signal, "Couldn't malloc complex rf array\n");
    for (volume_signal* v : {&current_, &previous_}) {
        allocate(v->complex, 2 * volume, "Couldn't malloc complex rf array\n");
        allocate(v->envelope, volume, "Couldn't malloc rf envelope array\n");
        allocate(v->phase, volume, "Couldn't malloc rf phase array\n");
    }
    allocate(sine_, static_cast<std::size_t>(g_.sub_samples), "Couldn't malloc sin table\n");
    allocate(cosine_, static_cast<std::size_t>(g_.sub_samples), "Couldn't malloc cos table\n");
    // The tables are filled under the same flag that analyse_frame tests before it demodulates, so
    // the two conditions must stay the same.
    if (g_.filter_pair)
        make_demodulation_tables(g_.omega, g_.sub_samples, sine_.data(), cosine_.data());
    // The output has one value per scanned row, vector and frame, unlike the coarser tracking
    // grids, because finish resamples to that size.
    const std::size_t display = static_cast<std::size_t>(g_.frames_in_volume) * g_.scanned_height * g_.vectors;
    allocate(strain_, display, "Couldn't malloc phase zero array\n");
    allocate(quality_, display, "Couldn't malloc correlation array\n");
    allocate(grids_.displacement, grid, "Couldn't malloc phase zero array\n");
    allocate(grids_.quality, grid, "Couldn't malloc correlation array\n");
    // Matches signal_to_noise_weights in to_strain, which is set under the same condition.
    if (!s_.weighting)
        allocate(grids_.snr, grid, "Couldn't malloc subsnr array\n");
    allocate(grids_.location, 3 * grid, "Couldn't malloc location array\n");
    if (s_.estimator.lateral) {
        allocate(grids_.lateral, grid, "Couldn't malloc phase zero array\n");
        // Separate moved positions are wanted without smooth lateral tracking only; otherwise
        // images() passes null for them.
        if (!s_.estimator.lateral_smooth)
            allocate(grids_.lateral_moved, grid, "Couldn't malloc phase zero array\n");
    }
    if (elevational_) {
        allocate(grids_.elevational, grid, "Couldn't malloc phase zero array\n");
        if (!s_.estimator.lateral_smooth)
            allocate(grids_.elevational_moved, grid, "Couldn't malloc phase zero array\n");
    }
    if (g_.count >= 3)
        persistence_.emplace(static_cast<std::int64_t>(grid));
}

// Frame f of the current volume: filtered at the sub-sampled rate, its carrier removed unless
// the probe delivers baseband pairs, then envelope and phase.
void motor_strain_job::analyse_frame(const std::int16_t* rf, int f)
{
    rf_utility::rf_frame_layout layout;
    layout.samples = g_.samples;
    layout.vectors = g_.vectors;
    // With steering angles, consecutive vectors are read rf_focii times as far apart: 3 and 1000
    // samples give a stride of 3000 instead of 1000.
    layout.vector_stride = rf_probe.has_steering_angles() ? s_.rf_focii * g_.samples : g_.samples;
    if (!rf_utility::complex_filter_rf(rf, pairs_.data(), g_.ds, 0, 0, 0, 0, rf_probe.rate_block(s_.rf_freq),
                                       s_.rf_filter, layout))
        return;  // the frame keeps what the arrays held
    // With 5000 samples per frame, frame 2 starts at 10000 in envelope and phase and at 20000 in
    // the complex array.
    const std::size_t signal = signal_count(), at = signal * static_cast<std::size_t>(f);
    float* complex = current_.complex.data() + 2 * at;
    rf_pairs_to_float(pairs_.data(), complex, signal);
    if (g_.filter_pair)
        demodulate(complex, g_.sub_samples, g_.vectors, sine_.data(), cosine_.data());
    envelope_and_phase(complex, current_.envelope.data() + at, current_.phase.data() + at, signal,
                       s_.estimator.algorithm, s_.logcompress);
}

// Makes volume v the current one and the volume before it the previous one by swapping buffers,
// which avoids a copy. The calls must therefore come with v rising by one. A frame that is
// skipped, through a cancel, an index past the buffer or no RF data, keeps what the swapped-in
// arrays held, and from the third call on those are volume v - 2's.
void motor_strain_job::analyse_volume(long v, motor_progress& progress)
{
    std::swap(current_, previous_);
    timer_.lap("Analytic signal", strain_rate_timer::lap_mode);
    // g_.first counts volumes, not frames: with first 1, 10 frames per volume and v 2, the volume
    // starts at frame 30.
    const long first_frame = (g_.first + v) * g_.frames_in_volume;
    const auto buffered = static_cast<long>(frame_buffer->images.size());
    for (int f = 0; f < g_.frames_in_volume; ++f) {
        if (!progress.item(1, wxString::Format("Volume %li of %li: Baseband analytic signal for frame %i of %li.", v,
                                               g_.count - 1, f + 1, g_.frames_in_volume)))
            continue;
        const long index = first_frame + f;
        // An index past the buffer gets a default handle, so imagecp is not asked for a frame that
        // does not exist.
        const image_handle frame =
            index < buffered ? frame_buffer->imagecp(static_cast<std::int32_t>(index)) : image_handle{};
        if (frame && frame.rf())
            analyse_frame(frame.rf(), f);
    }
    timer_.lap("Phase, envelope and compression", strain_rate_timer::lap_mode);
}

// Describes the tracking window once for the estimator, the tracker and the reach measurement,
// which must agree on it. The sample offset and top are read from the resources at each call, the
// rest comes from the job's geometry.
window_geometry motor_strain_job::window() const
{
    window_geometry w;
    w.n_sub = g_.sub_samples;
    w.vectors = g_.vectors;
    w.half_window = g_.hm;
    w.lateral_half_window = g_.lat_half;
    w.lat = g_.lat_step;
    w.skip = g_.skip;
    w.sub = g_.ds;
    w.omega = g_.omega;
    w.samples_per_row = g_.spp;
    w.sample_offset = static_cast<int>(res->rf_sample_offset->read());
    w.top = static_cast<int>(res->vid_ypos->read());
    w.frames = static_cast<int>(g_.frames_in_volume);
    w.elevational_half_window = g_.el_half;
    w.el_step = g_.el_step;
    return w;
}

// The later volume's windows against the earlier volume, their lateral and elevational starts
// from the coarse multi-level estimate when the result is to be smooth.
void motor_strain_job::track(long v, motor_progress& progress)
{
    if (s_.estimator.lateral_smooth && (s_.estimator.lateral || elevational_)) {
        // The grids still hold the previous pair's result and would otherwise leak into this
        // pair's starts. Filling an empty vector does nothing, so a component that is off needs no
        // test of its own.
        std::fill(grids_.lateral.begin(), grids_.lateral.end(), 0.0f);
        std::fill(grids_.elevational.begin(), grids_.elevational.end(), 0.0f);
        coarse_volume_estimate(current_.envelope.data(), previous_.envelope.data(), g_,
                               grids_.lateral.empty() ? nullptr : grids_.lateral.data(),
                               grids_.elevational.empty() ? nullptr : grids_.elevational.data());
        timer_.lap("Multi-level", strain_rate_timer::lap_mode);
    }
    estimator_settings es = s_.estimator;
    // The job's flag replaces the setting here and in the tracking settings below, since the
    // setting may ask for elevational tracking where the geometry has no such axis.
    es.elevational = elevational_;
    tracking_settings ts = s_.tracking;
    // Copied from the estimator's settings so that the tracker and the estimator search in the
    // same directions.
    ts.lateral = es.lateral;
    ts.lateral_smooth = es.lateral_smooth;
    ts.elevational = elevational_;
    ts.between_volumes = true;
    window_estimator estimator(window(), es, current_.signal(), previous_.signal());
    displacement_tracker tracker(window(), ts, g_.heights, g_.cols, false, g_.planes);
    // Each row step advances the progress by 10 and returns false after a cancel, which is how the
    // tracker hears of one.
    tracker.on_row_step([&](int pass, int step) {
        return progress.item(10, wxString::Format("Volume %li of %li: Pass %i of %i: Displacement at height %i of %li.",
                                                  v, g_.count - 1, pass + 1, g_.passes, step + 1,
                                                  static_cast<long>(g_.heights)));
    });
    tracker.track(estimator, grids_.images());
    // From here on the quality grid holds weights, not raw qualities. The same floor goes to the
    // reach, the masks and the resampling, so that they share one limit.
    qualities_to_weights(grids_.quality.data(), g_.grid_points(), volume_weight_floor);
    const std::optional<double> compression =
        envelope_compression({current_.envelope.data(), previous_.envelope.data(), g_.sub_samples,
                              static_cast<std::int64_t>(g_.vectors) * g_.frames_in_volume, g_.hm, g_.vectors});
    // Measured before any window is masked, because drop_untracked_pair and drop_slips both decide
    // from it. The 3 is the number of location values per window.
    reach_ = tracking_reach_of({grids_.displacement.data(), grids_.quality.data(), grids_.location.data(), 3,
                                g_.heights, static_cast<std::int64_t>(g_.cols) * g_.planes, volume_weight_floor},
                               window(), tracker, compression);
    timer_.lap("EPZS/WPS and AMC", strain_rate_timer::lap_mode);
}

void motor_strain_job::move_onto_grid(long v, motor_progress& progress)
{
    // The three loops only move the progress window on; the resampling is the single call after
    // them. A cancel is not taken back, so the answer to the last item speaks for all of them.
    bool going = true;
    for (int k = 0; k < g_.planes; ++k)
        going = progress.item(1, wxString::Format("Volume %li of %li: Axial interpolation of frame %i of %li.", v,
                                                  g_.count - 1, k + 1, static_cast<long>(g_.planes)));
    for (int k = 0; k < g_.planes; ++k)
        going = progress.item(1, wxString::Format("Volume %li of %li: Lateral interpolation of frame %i of %li.", v,
                                                  g_.count - 1, k + 1, static_cast<long>(g_.planes)));
    for (int c = 0; c < g_.cols; ++c)
        going = progress.item(1, wxString::Format("Volume %li of %li: Elevational interpolation of vector %i of %li.",
                                                  v, g_.count - 1, c + 1, static_cast<long>(g_.cols)));
    // The call returns nothing and is given no separate output, so the result stays in the same
    // grids, and null marks a component that was not tracked.
    if (going && measurements_need_resampling(s_.estimator.algorithm))
        resample_to_volume_grid(grid_, grids_.displacement.data(), grids_.quality.data(), grids_.location.data(),
                                grids_.lateral.empty() ? nullptr : grids_.lateral.data(),
                                grids_.elevational.empty() ? nullptr : grids_.elevational.data(),
                                static_cast<float>(volume_weight_floor));
    timer_.lap("Interpolation", strain_rate_timer::lap_mode);
}

// The grid that carries the shown component, used alike by persist and finish so that both work on
// the same data. Component 2 is lateral and 3 elevational; any other value, or a component whose
// grid is empty, gives the axial displacement. The pointer stays valid while the grids are not
// resized.
float* motor_strain_job::component_values()
{
    if (s_.component == 2 && !grids_.lateral.empty())
        return grids_.lateral.data();
    if (s_.component == 3 && !grids_.elevational.empty())
        return grids_.elevational.data();
    return grids_.displacement.data();
}

void motor_strain_job::to_strain(long v, motor_progress& progress)
{
    bool going = true;
    // Both branches advance the progress by g_.planes in all; a gradient length other than 0
    // merely reports it in one message.
    if (s_.diff_offset == 0) {
        for (int k = 0; k < g_.planes; ++k)
            going = progress.item(1, wxString::Format("Volume %li of %li: Gradient and normalisation of frame %i of %li.",
                                                      v, g_.count - 1, k + 1, static_cast<long>(g_.planes)));
    } else {
        going = progress.item(g_.planes,
                              wxString::Format("Volume %li of %li: Gradient and normalisation of frames.", v, g_.count - 1));
    }
    if (going) {
        volume_gradient_settings gs;
        gs.component = s_.component;
        gs.gradient_length = s_.diff_offset;
        gs.lateral_half = g_.g_lat;
        gs.elevational_half = g_.g_el;
        // One over the grid's row spacing in sub-sampled samples, which turns a displacement
        // difference per row into strain. With ds 2, skip 5 and spp 4 the rows lie 10 samples
        // apart and the scale is 0.1.
        gs.axial_scale = static_cast<float>(g_.ds / (g_.skip * g_.spp));
        gs.scanned_height = g_.scanned_height;
        gs.model = s_.normalise;
        gs.signal_to_noise_weights = !s_.weighting;
        // The signal-to-noise grid is passed only if it was allocated and a gradient is taken; a
        // gradient length of 0 gets null.
        mean_gradient_ = volume_displacement_to_strain(
            grid_, gs, grids_.displacement.data(), grids_.lateral.empty() ? nullptr : grids_.lateral.data(),
            grids_.elevational.empty() ? nullptr : grids_.elevational.data(), grids_.quality.data(),
            grids_.location.data(), grids_.snr.empty() || s_.diff_offset == 0 ? nullptr : grids_.snr.data());
    }
    timer_.lap("Gradient and normalisation", strain_rate_timer::lap_mode);
}

// A pair's weights carry the window's size and, with the mean-gradient model, the gradient's
// scale, so that pairs of different compression weigh by how well they measure strain.
void motor_strain_job::persist(long v, motor_progress& progress)
{
    // An item of 0 leaves the progress value where it is and serves to show the message and ask
    // about a cancel. After one, the pair is not accumulated.
    if (!progress.item(0, wxString::Format("Volume %li of %li: Persistence over volumes.", v, g_.count - 1)))
        return;
    double w0 = 1;
    if (s_.normalise == 0) {
        // The mean gradient is divided by the sub-sampled samples per scanned row, then squared:
        // 0.03 with spp 6 and ds 2 gives 0.01, so w0 becomes 0.0001.
        const double scaled = mean_gradient_ / (g_.spp / g_.ds);
        w0 = scaled * scaled;
    }
    // A half size of 0 is a direction the window does not extend in, and multiplying by it would
    // wipe out all weights. Halves of 0, 2 and 10 give a factor of 20.
    for (int half : {g_.el_half, g_.lat_half, g_.hm})
        if (half != 0)
            w0 *= half;
    float* weights = grids_.quality.data();
    // With several pairs the strain and weights are added to the running combination, since the
    // next pair overwrites the grids. A single pair has its weights scaled in place, where finish
    // reads them.
    if (persistence_) {
        persistence_->add(component_values(), weights, static_cast<float>(w0));
        return;
    }
    for (std::size_t i = 0; i < grid_count(); ++i)
        weights[i] = static_cast<float>(weights[i] * w0);
}

// A pair whose later volume the tracking could not follow contributes nothing: its strain
// would be plainly wrong where its weights are not.
void motor_strain_job::drop_untracked_pair()
{
    if (reach_.followed())
        return;
    ++untracked_pairs_;
    untracked_why_ = reach_.why();
    // Only the weights are cleared. The pair still passes through the remaining steps, and its
    // zero weights are what keep it out of the result.
    std::fill(grids_.quality.begin(), grids_.quality.end(), 0.0f);
}

// Windows a whole carrier period off their column lose their weight: their displacement,
// and every strain taken across the slip, would be wrong with nothing to show it.
void motor_strain_job::drop_slips()
{
    // The displacement expected to build up from one grid row to the next at the pair's overall
    // strain, in sub-sampled samples: strain 0.01 with skip 5, spp 4 and ds 2 gives 0.1.
    const double step = reach_.strain * g_.skip * g_.spp / g_.ds;
    // The count adds up over the pairs, so report_masks has to set it against the windows of all
    // pairs together.
    slipped_windows_ += mask_period_slips({g_.heights, g_.cols, g_.planes}, grids_.displacement.data(),
                                          grids_.quality.data(), static_cast<float>(volume_weight_floor),
                                          static_cast<float>(step), static_cast<float>(std::numbers::pi / g_.omega),
                                          g_.seed_row)
                            .slipped;
}

// Windows that stand out alone from their column lose their weight: the strains on either
// side of them would read one high and one low.
void motor_strain_job::drop_outliers()
{
    // Unlike the slips, these windows are not counted, so report_masks does not mention them.
    mask_displacement_outliers({g_.heights, g_.cols, g_.planes}, grids_.displacement.data(), grids_.quality.data(),
                               static_cast<float>(volume_weight_floor), static_cast<float>(std::numbers::pi / g_.omega));
}

void motor_strain_job::report_masks() const
{
    // The share is taken of windows times pairs: 1000 windows in 4 volumes make 3000 comparisons,
    // so 30 slipped windows are 1 percent.
    if (slipped_windows_ > 0)
        wxLogWarning("3D strain: %s of the volume's windows are masked where the tracking slipped by whole carrier "
                     "periods, most likely about tissue that moves unlike its surroundings, such as a stiff "
                     "inclusion; the strain shown was tracked. Compress more slowly while the motor sweeps.",
                     share_text(slipped_windows_,
                                static_cast<std::int64_t>(grid_count()) * static_cast<std::int64_t>(g_.count - 1)));
    if (untracked_pairs_ > 0)
        wxLogWarning("3D strain: in %ld of the %ld pairs of volumes compared (%s of the pairs), the later volume is "
                     "compressed too much against the earlier one to be tracked (%s); those pairs are masked and add "
                     "no strain. Compress more slowly while the motor sweeps.",
                     untracked_pairs_, static_cast<long>(g_.count - 1), share_text(untracked_pairs_, g_.count - 1),
                     untracked_why_);
}

// Slipped and outlying windows go before the windows are moved onto the grid, where their
// displacement would be blended into their neighbours'.
void motor_strain_job::process_pair(long v, motor_progress& progress)
{
    // Tracking comes first because it fills the grids and the reach that the drops read. An
    // untracked pair is dropped before slips are sought, so its windows already carry no weight by
    // then.
    track(v, progress);
    drop_untracked_pair();
    drop_slips();
    drop_outliers();
    move_onto_grid(v, progress);
    to_strain(v, progress);
    persist(v, progress);
}

// Analysing v - 1 and then v leaves them as the previous and current volume, which is what track
// compares, so v must be at least 1. Nothing is masked or moved onto the grid afterwards, so the
// copies returned are the tracking's own output.
motor_pair_tracking motor_strain_job::track_only(long v, motor_progress& progress)
{
    analyse_volume(v - 1, progress);
    analyse_volume(v, progress);
    track(v, progress);
    return {grids_.displacement, grids_.quality, grids_.lateral, grids_.elevational};
}

// The post-filter the settings ask for, its reach bounded; whether the regularisation's was.
bool motor_strain_job::post_filter(const volume_grid& vg, float* values, float* weights) const
{
    const int algorithm = s_.post_filter.algorithm;
    // Algorithm 4 is the regularisation; every other value goes to filter_volume with the
    // geometry's extents. The result is false there because it tells of the regularisation's bound
    // alone.
    if (algorithm != 4) {
        filter_volume(vg, values, weights, algorithm, {g_.axial_extent, g_.lateral_extent, g_.elevational_extent});
        return false;
    }
    const regularisation_settings& r = s_.post_filter.regularisation;
    volume_regularisation reg;
    reg.continuity = r.continuity;
    reg.smoothness = r.smoothness;
    reg.continuity_axial = r.continuity_along;
    reg.continuity_lateral = r.continuity_across;
    // The elevational terms need the geometry's axis as well as their resource, which is read
    // directly here and not from the job's settings.
    reg.continuity_elevational = g_.elevational_axis && res->strain_reg_cont_el->read();
    reg.smoothness_axial = r.smoothness_along;
    reg.smoothness_lateral = r.smoothness_across;
    reg.smoothness_elevational = g_.elevational_axis && res->strain_reg_smooth_el->read();
    reg.skip = g_.skip;
    reg.lat_step = g_.lat_step;
    reg.el_step = g_.el_step;
    reg.q_v = g_.q_v;
    reg.q_e = g_.q_e;
    // The bound is worked out from the weights as they stand, so it has to come before
    // regularise_volume, which is given the same array to work on.
    const volume_regularisation bounded = bounded_volume_regularisation(vg, weights, reg);
    regularise_volume(vg, values, weights, bounded);
    // A scale below 1 means that the strength asked for was reduced; finish passes this on to the
    // note.
    return bounded.continuity_scale < 1 || bounded.smoothness_scale < 1;
}

// Windows too faint for the regularisation to keep their own strain lose their weight and are
// counted: the strain read there is their surroundings'. Its solvers weigh the windows by
// their weights to the power 2/3, which the floor is taken on.
void motor_strain_job::mask_faint(const std::vector<float>& unfiltered, float* weights)
{
    if (s_.post_filter.algorithm != 4)
        return;
    // Judged on a copy of the weights from before the filter, since the filter has been given the
    // live array by now.
    std::vector<float> weighed = unfiltered;
    for (float& w : weighed)
        w = std::pow(std::max(w, 0.0f), 2.0f / 3.0f);
    std::vector<char> faint(weighed.size());
    masks_.beyond_filter = mark_faint_windows(weighed.data(), static_cast<long>(weighed.size()), faint.data());
    for (std::size_t k = 0; k < faint.size(); ++k)
        if (faint[k])
            weights[k] = 0;
}

// Windows whose filtered strain lies within its noise lose their weight; the noise's scale
// comes from the grid before the filter, and the Mean and Gaussian filters' weights are the
// precision of what they give, the others' output no more precise than the window itself.
// Counts too the windows whose quality the display's noise mask hides.
void motor_strain_job::mask_noise(const float* values, float* weights, const std::vector<float>& unfiltered,
                                  std::optional<double> noise_scale)
{
    const auto count = static_cast<std::int64_t>(grid_count());
    // Counts the windows that had weight before the filter, so neither the filter nor mask_faint
    // changes this number. The comparison adds 0 or 1.
    for (float w : unfiltered)
        masks_.estimated += w > 0;
    if (noise_scale) {
        const int algorithm = s_.post_filter.algorithm;
        // For algorithms 1 and 3 the precision is the same array as the weights being masked, so
        // the callee reads and writes one buffer.
        const float* precision = algorithm == 1 || algorithm == 3 ? weights : unfiltered.data();
        masks_.within_noise =
            mask_strain_within_noise({g_.heights, g_.cols, g_.planes}, values, precision, *noise_scale, weights);
    }
    // Counted after the masks above, on the grid's weights as they go into the resampling.
    masks_.decorrelated = count_hidden(weights, count, s_.display.noise);
}

motor_strain_volumes motor_strain_job::finish(motor_progress& progress)
{
    // Move-assigning an empty volume gives the memory back, which clear() would not, before the
    // filter and the resampling run. No volume can be analysed after this.
    for (volume_signal* volume : {&current_, &previous_})
        *volume = volume_signal{};
    float* values = component_values();
    float* weights = grids_.quality.data();
    // The combination is written over the last pair's grids, so the steps below are the same for
    // one pair as for many.
    if (persistence_)
        persistence_->combine(values, weights);
    const volume_grid vg{g_.heights, g_.cols, g_.planes};
    // Copied now because the filter changes the weights in place, and both masks below need the
    // earlier ones.
    const std::vector<float> unfiltered(weights, weights + grid_count());
    // Measured before the filter smooths the noise away. A gradient length of 0 leaves
    // displacement instead of strain, so there is no scale and mask_noise skips that test.
    const std::optional<double> noise_scale =
        s_.diff_offset != 0 ? strain_noise_scale({values, weights, g_.heights, std::int64_t(g_.cols) * g_.planes})
                            : std::nullopt;
    bool regularisation_bounded = false;
    // After a cancel the unfiltered grid goes on to the masks, and the resampling below is
    // skipped, so the output arrays stay as allocated.
    if (progress.item(g_.frames_in_volume, "Filtering of frames."))
        regularisation_bounded = post_filter(vg, values, weights);
    mask_faint(unfiltered, weights);
    mask_noise(values, weights, unfiltered, noise_scale);
    if (progress.item(g_.frames_in_volume, "Cubic interpolation of frames."))
        resample_volume(vg, g_.skip, g_.lat_step, g_.el_step, values, weights, g_.scanned_height, g_.vectors,
                        static_cast<int>(g_.frames_in_volume), strain_.data(), quality_.data());
    wxString note = filter_bound_note(s_.post_filter.algorithm, s_.filter_range_asked, 10 * g_.skip * g_.pixel,
                                      regularisation_bounded);
    const wxString masked = strain_mask_note(masks_, "the volume's windows");
    if (!masked.empty())
        note += (note.empty() ? "" : "; ") + masked;
    // The volumes are moved out, so finish can give its result only once per job.
    return {std::move(strain_), std::move(quality_), mean_gradient_, note};
}

// False for component 2 without lateral and for component 3 without elevational tracking; other
// components pass. It knows the settings alone, so the caller tests separately whether the
// geometry has an elevational axis.
bool component_tracked(const strain_settings& s)
{
    return !(s.component == 2 && !s.estimator.lateral) && !(s.component == 3 && !s.elevational);
}

}  // namespace

motor_progress::motor_progress(const wxString& first_message, long maximum)
{
    // If no opener is installed, the window stays null and item merely counts, so the work cannot
    // be cancelled.
    auto& open = installed_reslice_services().open_progress;
    if (open)
        window_ = open("Calculating 3D strain data", first_message, static_cast<int>(maximum));
}

bool motor_progress::item(int items, const wxString& message)
{
    // The value is shown before the new items are added, so the window shows work already done:
    // items of 10 and 1 report 0 and then 10. After a cancel the window is not asked again, but
    // the value still advances.
    if (!cancelled_ && window_ && !window_->update(static_cast<int>(value_), message))
        cancelled_ = true;
    value_ += items;
    return !cancelled_;
}

motor_strain_volumes compute_motor_strain(const motor_volume_geometry& g, const strain_settings& s,
                                          motor_progress& progress, strain_rate_timer& timer)
{
    motor_strain_job job(g, s, timer);
    job.allocate_arrays();
    // Volume 0 only serves as the earlier partner of volume 1, so 4 volumes give the 3 pairs 0-1,
    // 1-2 and 2-3.
    for (long v = 0; v < g.count; ++v) {
        job.analyse_volume(v, progress);
        if (v > 0)
            job.process_pair(v, progress);
    }
    motor_strain_volumes volumes = job.finish(progress);
    // Runs after finish, which is possible because the report uses counters and geometry and not
    // the volumes moved out.
    job.report_masks();
    return volumes;
}

motor_pair_tracking track_last_motor_pair(const motor_volume_geometry& g, const strain_settings& s,
                                          motor_progress& progress, strain_rate_timer& timer)
{
    motor_strain_job job(g, s, timer);
    job.allocate_arrays();
    // The index is that of the last volume; track_only also analyses the one before it, so the
    // geometry needs a count of at least 2.
    return job.track_only(g.count - 1, progress);
}

long motor_completed_frames()
{
    return completed_frames;
}

void reset_motor_completed_frames()
{
    completed_frames = -1;
}

bool generate_3d_elastogram()
{
    if (!frame_buffer)
        return true;
    const long frames = res->buf_frames->read(), per_volume = res->frames_in_vol->read();
    // Once this has passed, frames - per_volume is not negative and every frame of the last volume
    // has an index inside the buffer, which pictures_current relies on.
    if (per_volume < 1 || per_volume > frames ||
        frames > static_cast<long>(frame_buffer->images.size()))
        return true;
    // Asked before the settings are read and the geometry derived, so a repeated call with nothing
    // new costs little.
    if (pictures_current(frames, per_volume))
        return true;
    const strain_settings s = read_strain_settings();
    if (!component_tracked(s))
        return false;
    const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
    const motor_recording recording{frames, per_volume, width, height,
                                    motor_frame_spacing(per_volume, width, height, s.rf_scale)};
    const std::optional<motor_volume_geometry> geometry = derive_motor_volume_geometry(recording, s, rf_probe);
    if (!geometry)
        return true;
    const motor_volume_geometry& g = *geometry;
    if (s.component == 3 && !g.elevational_axis)
        return false;  // no frame spacing: elevational tracking is off
    // One volume gives no pair to track: the frames keep their images and stamps.
    if (g.count < 2 || !motor_work_fits(g, s, physical_memory_bytes()))
        return true;

    // The progress window opens only now, after every early return, so a call with nothing to
    // compute does not show one.
    strain_rate_timer timer(program_time);
    timer.lap("Start", strain_rate_timer::start_mode);
    motor_progress progress(
        wxString::Format("Calculating baseband analytic signal for frame %i of %li.", 0, frames),
        g.progress_maximum());
    const motor_strain_volumes volumes = compute_motor_strain(g, s, progress, timer);
    // The callback answers false after a cancel, and the frames skipped that way keep the picture
    // they had.
    display_motor_strain(g, s, volumes.strain.data(), volumes.quality.data(), volumes.mean_gradient, [&](int f) {
        return progress.item(1, wxString::Format("Display interpolation of frame %i of %li.", f + 1, per_volume));
    });
    timer.lap("Filtering and display", strain_rate_timer::lap_mode);
    // The note is written only along with a rate; when the timer gives none, the alert string
    // stays untouched.
    const wxString rate = timer.lap("Stop", strain_rate_timer::stop_mode);
    if (!rate.empty())
        res->alert_string->write(volumes.note.empty() ? rate : rate + "; " + volumes.note);
    progress.close();
    // Set after a cancel too. The display loop writes nothing to skipped frames, so
    // pictures_current has to check the stamps as well as this count.
    completed_frames = frames;
    // The views and reslices redraw from RES_RF_REDRAW at the next commit, its count kept so
    // the stamps written here stay current; committing now would rebuild the reslice that
    // called us inside its own build.
    res->rf_redraw->queue_change();
    return true;
}

}  // namespace elastography
