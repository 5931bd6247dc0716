/*
 * Names the preset that a copied set of strain settings equals. The settings common to the presets
 * are checked first; subsampling, window spacing and the tracked directions then tell the presets
 * apart. The comparisons are exact, so a single differing setting gives none. The expected counts
 * are worked out from the probe values on each call.
 */
#include "config/strain_presets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool common_settings_hold(const strain_preset_settings& s)
{
    return !s.reg_smooth_el && !s.reg_smooth_lat && !s.reg_smooth_ax && s.reg_cont_el && s.reg_cont_lat &&
           s.reg_cont_ax && s.reg_smooth == 0 && s.reg_type == 2 && s.norm_scale == 35 && s.normalise == 8 &&
           s.weighting && s.gradient_3d && !s.gradient_2d && s.diff_offset == 1 && s.track_from_top &&
           !s.track_from_zero && s.dropouts == 3 && s.diff_3d && !s.diff_2d && s.window_3d && s.window_2d &&
           s.pweighting == 1 && s.eweighting == 1 && s.algorithm == 5 && !s.logcompress && s.half_cycles == 4 &&
           s.postfilter_algorithm == (s.free3d ? 3 : 4);
}

} // namespace

strain_preset recognise_strain_preset(const strain_preset_settings& s)
{
    const strain_preset_counts expected =
        expected_preset_counts(s.sample_rate, s.centre_freq, s.bandwidth, s.rf_scale);
    // A sub15 of 0 marks unusable probe values; going on could let settings of zero match counts
    // of zero.
    if (expected.sub15 == 0 || !common_settings_hold(s) || s.latel_smooth)
        return strain_preset::none;
    if (s.subsample == expected.sub25 && s.skip_pixels == expected.skip90 && !s.elevational && !s.lateral)
        return strain_preset::fast;
    if (s.subsample == expected.sub25 && s.skip_pixels == expected.skip80 && s.elevational && s.lateral)
        return strain_preset::standard;
    if (s.subsample == expected.sub15 && s.skip_pixels == expected.skip50 && s.elevational && s.lateral)
        return strain_preset::fine;
    return strain_preset::none;
}
