/*
 * Turns raw RF samples into float signals that can be tracked, and tracks one such frame against
 * another. demodulation_for builds the carrier tables for a geometry, analyse_rf_frame applies
 * them to a frame, and track_frame_pair takes two analysed frames and fills the caller's images in
 * place. The tracker leaves displacements and qualities, the qualities become weights, the reach
 * is judged from both, and windows that slipped a period are masked last. Each step reads what an
 * earlier one wrote, so the order matters.
 */
#include "strain/frame_analysis.h"

#include "strain/analytic_signal.h"
#include "strain/coarse_lateral_estimate.h"
#include "strain/envelope_compression.h"
#include "strain/period_slips.h"
#include "strain/rf_complex_filter.h"

#include <algorithm>
#include <numbers>

namespace {

rf_utility::rf_frame_layout layout_of(const elastogram_geometry& g, const strain_settings& s)
{
    // In window mode the RF block is still the whole recorded frame, so its size comes from the
    // settings; the call's own size covers the window alone.
    rf_utility::rf_frame_layout layout;
    layout.samples = g.window_mode ? s.rf_samples : g.call.samples;
    layout.vectors = g.window_mode ? s.rf_vectors : g.call.vectors;
    // With steering angles a vector's rf_focii lines lie one after another, so the same angle of
    // the next vector is that many lines on: 3 lines of 2,000 samples give a stride of 6,000.
    layout.vector_stride = rf_probe.has_steering_angles() ? s.rf_focii * layout.samples : layout.samples;
    return layout;
}

// Windows whose phase slipped whole periods from their column lose their weight: where the
// tissue strains beyond the windows' reach (a softer inclusion in a frame the tracking
// follows) every step down the column wraps, and the strain read there is plainly wrong.
std::int64_t drop_period_slips(const elastogram_geometry& g, const tracking_reach& reach, int seed_row,
                               const tracking_images& images)
{
    // Displacement gained from one window to the next at reach.strain, in sub-sampled samples:
    // strain 0.05, skip 10, 8 samples per row and sub 4 give 0.05 * 10 * 8 / 4 = 1.
    const double step = reach.strain * g.skip * g.call.samples_per_row / g.sub;
    return mask_period_slips({g.n_rows, g.n_cols, 1}, images.displacement, images.quality,
                             static_cast<float>(frame_weight_floor), static_cast<float>(step),
                             static_cast<float>(std::numbers::pi / g.omega), seed_row)
        .slipped;
}

}  // namespace

demodulation demodulation_for(const elastogram_geometry& g)
{
    // The tables span one line of n_sub samples and are filled even when needed is false;
    // analyse_rf_frame tests the flag before it uses them.
    demodulation d;
    d.needed = needs_demodulation(g.baseband, g.centre_freq, g.baseband_freq);
    d.sine.resize(static_cast<std::size_t>(g.n_sub));
    d.cosine.resize(static_cast<std::size_t>(g.n_sub));
    make_demodulation_tables(demodulation_angle(g.baseband, g.centre_freq, g.baseband_freq, g.fs_sub), g.n_sub,
                             d.sine.data(), d.cosine.data());
    return d;
}

bool holds_echoes(const std::int16_t* rf, std::size_t count)
{
    // The count is tested first, so rf[0] is not read for an empty frame.
    return count > 0 && std::any_of(rf, rf + count, [first = rf[0]](std::int16_t v) { return v != first; });
}

bool frame_holds_echoes(const std::int16_t* rf, const elastogram_geometry& g, const strain_settings& s)
{
    const rf_utility::rf_frame_layout layout = layout_of(g, s);
    return holds_echoes(rf, static_cast<std::size_t>(layout.samples) * static_cast<std::size_t>(layout.vectors));
}

bool analyse_rf_frame(const std::int16_t* lines, const elastogram_geometry& g, const strain_settings& s,
                      const demodulation& tables, std::vector<std::int16_t>& filtered, analysed_frame& out)
{
    const std::size_t count = static_cast<std::size_t>(g.signal_count());
    filtered.assign(2 * count, 0);  // a window cut at the frame's edge leaves zeros
    out.complex.resize(2 * count);
    out.envelope.resize(count);
    out.phase.resize(count);
    if (!rf_utility::complex_filter_rf(lines, filtered.data(), g.sub, g.call.window_vector, g.call.window_sample,
                                       g.call.vectors, g.call.samples, rf_probe.rate_block(s.rf_freq), s.rf_filter,
                                       layout_of(g, s)))
        return false;
    rf_pairs_to_float(filtered.data(), out.complex.data(), count);
    // The carrier has to go before the phase is taken, or the phase would still turn with depth.
    if (tables.needed)
        demodulate(out.complex.data(), g.n_sub, g.call.vectors, tables.sine.data(), tables.cosine.data());
    envelope_and_phase(out.complex.data(), out.envelope.data(), out.phase.data(), count, s.estimator.algorithm,
                       s.logcompress);
    return true;
}

tracking_reach track_frame_pair(const elastogram_geometry& g, const strain_settings& s, const analysed_frame& current,
                                const analysed_frame& reference, const tracking_images& images)
{
    if (s.estimator.lateral && s.estimator.lateral_smooth && images.lateral) {
        const coarse_block_layout layout = coarse_layout(g.call.samples, g.sample_rate, g.n_sub, g.call.vectors,
                                                         g.vector_scale, g.half_window);
        coarse_lateral_estimate(current.envelope.data(), reference.envelope.data(), g.n_sub, g.call.vectors, layout,
                                g.vector_scale, images.lateral, g.n_rows, g.n_cols);
    }
    window_estimator estimator(g.window(), s.estimator, current.signal(), reference.signal());
    displacement_tracker tracker(g.window(), s.tracking, g.n_rows, g.n_cols,
                                 probe_strongly_curved(rf_probe.radius, rf_probe.vector_scale, rf_probe.vectors));
    tracker.track(estimator, images);
    // Both the reach and the slip mask below compare against frame_weight_floor, so they need
    // weights here, not raw qualities.
    qualities_to_weights(images.quality, g.grid_count(), frame_weight_floor);
    const std::optional<double> compression = envelope_compression(
        {current.envelope.data(), reference.envelope.data(), g.n_sub, g.call.vectors, g.half_window});
    tracking_reach reach = tracking_reach_of(
        {images.displacement, images.quality, images.location, 2, g.n_rows, g.n_cols, frame_weight_floor}, g.window(),
        tracker, compression);
    // A frame beyond the reach is refused as a whole, so single windows are dropped only in one
    // that was followed.
    if (reach.followed())
        reach.slipped = drop_period_slips(g, reach, tracker.seed_row(), images);
    return reach;
}
