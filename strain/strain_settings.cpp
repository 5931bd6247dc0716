/*
 * Gathers the strain settings and probe values into one strain_settings, so that later work can
 * use a single snapshot. Counts and ranges with a lower bound are raised to it while being read.
 * The plain values come first because the nested groups for the estimator, tracking, post filter
 * and display are partly built from them.
 */
#include "strain/strain_settings.h"

#include "resources/resource_record.h"
#include "strain/post_filter_reach.h"
#include "strain/probe_definition.h"

#include <algorithm>

namespace {

int at_least(long value, int floor)
{
    // Compared as long before narrowing, so a negative stored value becomes the floor.
    return static_cast<int>(std::max<long>(value, floor));
}

// Mixes stored settings with values already in s: skip_pixels, rf_scale, diff_2d and diff_3d must
// be set before the call.
elastography::regularisation_settings regularisation_of(const strain_settings& s)
{
    elastography::regularisation_settings r;
    r.reg_type = static_cast<int>(res->strain_reg_type->read());
    r.continuity = static_cast<int>(res->strain_reg_cont->read());
    r.smoothness = static_cast<int>(res->strain_reg_smooth->read());
    r.continuity_along = res->strain_reg_cont_ax->read();
    r.continuity_across = res->strain_reg_cont_lat->read();
    r.smoothness_along = res->strain_reg_smooth_ax->read();
    r.smoothness_across = res->strain_reg_smooth_lat->read();
    // Either kind of differencing, 2D or 3D, turns this on.
    r.lateral_spacing = s.diff_2d || s.diff_3d;
    r.skip_pixels = s.skip_pixels;
    r.rf_scale = s.rf_scale;
    r.vector_scale = rf_probe.vector_scale;
    return r;
}

}  // namespace

strain_settings read_strain_settings()
{
    strain_settings s;
    // A floor of 1 is used for counts where 0 would mean no step or no data, and a floor of 0
    // where 0 is a usable value.
    s.subsample = at_least(res->strain_subsample->read(), 1);
    s.half_cycles = at_least(res->strain_half_cycles->read(), 1);
    s.window_2d = res->strain_window_2d->read();
    s.window_3d = res->strain_window_3d->read();
    s.elevational = res->strain_elevational->read();
    s.skip_pixels = at_least(res->strain_skip_pixels->read(), 1);
    s.diff_2d = res->strain_diff_2d->read();
    s.diff_3d = res->strain_diff_3d->read();
    s.diff_offset = at_least(res->strain_diff_offset->read(), 0);
    s.gradient_2d = res->strain_gradient_2d->read();
    s.gradient_3d = res->strain_gradient_3d->read();
    s.logcompress = res->strain_logcompress->read();
    s.weighting = res->strain_weighting->read();
    // The stored request is kept apart from filter_range, which is worked out below and may differ
    // from it.
    s.filter_range_asked = at_least(res->strain_filter_range->read(), 0);
    s.persistence = at_least(res->strain_persistence->read(), 0);
    s.normalise = static_cast<int>(res->strain_normalise->read());
    s.component = static_cast<int>(res->rf_strain_display->read());
    s.rf_filter = static_cast<int>(res->rf_filter->read());
    s.rf_freq = static_cast<int>(res->rf_freq->read());
    s.rf_focus = static_cast<int>(res->rf_focus->read());
    s.rf_focii = at_least(res->rf_focii->read(), 1);
    s.rf_samples = static_cast<int>(res->rf_samples->read());
    s.rf_vectors = static_cast<int>(res->rf_vectors->read());
    s.rf_scale = res->rf_scale->read();
    s.yscale = res->yscale->read();
    s.frames_in_vol = res->frames_in_vol->read();
    s.texo_tx_type = res->texo_tx_type->read();
    s.pos_rec = res->pos_rec->read();
    s.flapping = res->flapping->read();
    s.recording_now = res->recording_now->read();

    // An algorithm number outside 0 to 5 is moved to the nearer end, not refused.
    s.estimator.algorithm = std::clamp(static_cast<int>(res->strain_algorithm->read()), 0, 5);
    s.estimator.envelope_weighting = static_cast<int>(res->strain_eweighting->read());
    s.estimator.phase_weighting = static_cast<int>(res->strain_pweighting->read());
    s.estimator.lateral = res->strain_lateral->read();
    s.estimator.lateral_smooth = res->strain_latel_smooth->read();

    s.tracking.dropouts = at_least(res->strain_dropouts->read(), 0);
    s.tracking.from_top = res->strain_track_from_top->read();
    s.tracking.from_zero = res->strain_track_from_zero->read();
    // Copied from the estimator so that both groups hold the same lateral choices; the estimator's
    // must be read first.
    s.tracking.lateral = s.estimator.lateral;
    s.tracking.lateral_smooth = s.estimator.lateral_smooth;

    s.post_filter.algorithm = static_cast<int>(res->strain_postfilter_algorithm->read());
    // rf_scale is in cm per pixel, hence the 10: 4 skipped pixels at 0.01 cm make 0.4 mm. It uses
    // the limited skip_pixels, so a stored 0 counts as 1.
    const double window_mm = 10 * s.skip_pixels * s.rf_scale;
    // Needs the post filter's algorithm, which is why that is read just above.
    s.filter_range = elastography::bounded_filter_range(s.post_filter.algorithm, s.filter_range_asked, window_mm);
    s.post_filter.wrap_lines =
        elastography::lines_close_into_ring(rf_probe.radius, rf_probe.effective_vector_scale, rf_probe.vectors);
    s.post_filter.regularisation = regularisation_of(s);

    s.display.noise = static_cast<int>(res->strain_noise->read());
    // The display group repeats the component and the normalisation model already read, so it
    // agrees with the rest of the snapshot.
    s.display.component = s.component;
    s.display.norm_range = res->strain_norm_range->read();
    s.display.norm_scale = static_cast<int>(res->strain_norm_scale->read());
    s.display.normalise_model = s.normalise;
    return s;
}
