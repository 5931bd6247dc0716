/*
 * Turns one call's sample window, the strain settings and the probe definition into the grid on
 * which strain is estimated. The inputs are checked first, then the call is brought into window
 * form, and step, grid size, windows and filter ranges follow in an order where later values build
 * on earlier ones. Nothing is kept between calls. A grid can still come out empty, so large_enough
 * has to pass before it is used.
 */
#include "strain/elastogram_geometry.h"

#include "strain/band_limited_subsample.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool positive_finite(double value)
{
    return std::isfinite(value) && value > 0;
}

// The cast cuts towards zero, so this rounds only values that are not negative: 2.5 gives 3.
int rounded(double value)
{
    return static_cast<int>(0.5 + value);
}

elastogram_call in_window_form(elastogram_call call, int& row0)
{
    if (!call.window_mode()) {
        call.full_vectors = call.vectors;
        call.full_height = call.rows_out;
        call.window_vector = 0;
        call.window_sample = 0;
        row0 = 0;
        return call;
    }
    row0 = static_cast<int>(0.5 + (call.sample_offset + call.window_sample) / call.samples_per_row -
                            call.display_top);
    // With full_height 100 and row0 80, 30 rows become 20. A window starting below the picture
    // leaves zero or fewer, which gives n_rows 0.
    if (row0 + call.rows_out > call.full_height)
        call.rows_out = call.full_height - row0;
    return call;
}

}  // namespace

window_geometry elastogram_geometry::window() const
{
    window_geometry w;
    w.n_sub = n_sub;
    w.vectors = call.vectors;
    w.half_window = half_window;
    w.lateral_half_window = lateral_half_window;
    w.lat = lat;
    w.skip = skip;
    w.sub = sub;
    w.omega = omega;
    w.samples_per_row = call.samples_per_row;
    // In window mode row0 already carries the sample offset and display top; passing them on would
    // count them twice.
    w.sample_offset = window_mode ? 0 : call.sample_offset;
    w.top = window_mode ? 0 : call.display_top;
    return w;
}

std::optional<elastogram_geometry> derive_elastogram_geometry(const elastogram_call& call,
                                                              const strain_settings& s,
                                                              const probe_definition& probe)
{
    const probe_rate_block* block = probe.rate_block(s.rf_freq);
    if (!block)
        return std::nullopt;
    elastogram_geometry g;
    g.sample_rate = block->sample_rate;
    g.centre_freq = block->centre_freq > 0 ? block->centre_freq : probe.centre_freq;
    g.baseband_freq = block->baseband_freq > 0 ? block->baseband_freq
                      : probe.baseband_freq > 0 ? probe.baseband_freq
                                                : g.centre_freq;
    g.vector_scale = probe.vector_scale;
    if (!positive_finite(g.sample_rate) || !positive_finite(g.centre_freq) || !positive_finite(g.vector_scale) ||
        !positive_finite(s.rf_scale) || !positive_finite(call.samples_per_row)) {
        wxLogWarning("No strain image: the probe's sampling rate (%g MHz), centre frequency (%g MHz) and vector "
                     "spacing (%g cm), the RF scale (%g cm) and the samples per row (%g) must all be positive.",
                     g.sample_rate, g.centre_freq, g.vector_scale, s.rf_scale, call.samples_per_row);
        return std::nullopt;
    }
    g.window_mode = call.window_mode();
    // The sizes below must come from g.call, whose rows_out may have been cut here.
    g.call = in_window_form(call, g.row0);
    g.baseband = block->filter_length == 0;
    g.sub = g.baseband ? 2 : band_limited_subsample(s.subsample, g.sample_rate, probe_band(probe, *block));
    // Counts the sample at 0 too: 1000 samples at step 3 give 999 / 3 + 1 = 334.
    g.n_sub = g.call.samples > 0 ? (g.call.samples - 1) / g.sub + 1 : 0;
    g.skip = s.skip_pixels;
    g.n_rows = g.call.rows_out > 0 ? (g.call.rows_out - 1) / g.skip + 1 : 0;
    const double pitch_ratio = s.rf_scale / g.vector_scale;
    // Columns lie about as far apart as rows: skip 4 at 0.5 vectors per pixel gives every second
    // vector.
    g.lat = s.diff_2d || s.diff_3d ? std::max(1, static_cast<int>(g.skip * pitch_ratio)) : 1;
    g.n_cols = g.call.vectors > 0 ? (g.call.vectors - 1) / g.lat + 1 : 0;
    g.fs_sub = static_cast<float>(g.sample_rate / g.sub);
    g.omega = static_cast<float>(2 * std::numbers::pi * g.centre_freq / g.fs_sub);
    g.half_window = rounded(s.half_cycles * g.fs_sub / g.centre_freq);
    // Vectors per sub-sampled step: 2 / 8 * 0.5 = 0.125, so a half window of 8 reaches 1 vector
    // sideways.
    g.aspect = static_cast<float>(g.sub / g.call.samples_per_row * pitch_ratio);
    g.lateral_half_window = s.window_2d ? rounded(g.half_window * g.aspect) : 0;
    if (s.gradient_2d || s.gradient_3d) {
        g.lateral_gradient_half = static_cast<int>(pitch_ratio * s.diff_offset);
        // A ratio of 0.3 with offset 2 would truncate to 0 and leave no lateral span.
        if (s.diff_offset >= 1)
            g.lateral_gradient_half = std::max(1, g.lateral_gradient_half);
    }
    g.axial_range_f = static_cast<float>(s.filter_range);
    g.axial_range = rounded(g.axial_range_f);
    g.lateral_range_f = static_cast<float>(pitch_ratio * s.filter_range * g.skip / g.lat);
    g.lateral_range = rounded(g.lateral_range_f);
    return g;
}

bool large_enough(const elastogram_geometry& g)
{
    return g.n_sub >= 3 && g.n_rows >= 3 && g.n_cols >= 2;
}
