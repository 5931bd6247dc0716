#include "config/strain_presets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool finite_positive(double value) { return std::isfinite(value) && value > 0; }

// trunc(value + 0.5), limited to 1 .. the largest long before the conversion.
std::int64_t rounded_count(double value)
{
    constexpr double largest = 9.0e18;
    if (std::isnan(value))
        return 1;
    return static_cast<std::int64_t>(std::clamp(std::trunc(value + 0.5), 1.0, largest));
}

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

strain_preset_counts expected_preset_counts(double sample_rate, double centre_freq, double bandwidth,
                                            double rf_scale)
{
    if (!finite_positive(sample_rate) || !finite_positive(centre_freq) || !finite_positive(bandwidth) ||
        !finite_positive(rf_scale))
        return {0, 0, 0, 0, 0};
    // Single precision as the presets were tuned with it.
    const float fs = static_cast<float>(sample_rate);
    const float bw = static_cast<float>(bandwidth);
    const float wavelength = 1.232e6f / (2.0f * static_cast<float>(centre_freq) * 1000000.0f);
    strain_preset_counts counts;
    counts.sub15 = rounded_count(static_cast<double>(fs * 0.15f / bw));
    counts.sub25 = rounded_count(static_cast<double>(fs * 0.25f / bw));
    counts.skip50 = rounded_count(static_cast<double>(wavelength * 0.5f) / rf_scale);
    counts.skip80 = rounded_count(static_cast<double>(wavelength * 0.8f) / rf_scale);
    counts.skip90 = rounded_count(static_cast<double>(wavelength * 0.9f) / rf_scale);
    return counts;
}

strain_preset recognise_strain_preset(const strain_preset_settings& s)
{
    const strain_preset_counts expected =
        expected_preset_counts(s.sample_rate, s.centre_freq, s.bandwidth, s.rf_scale);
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

int gamma_slider_position(double gamma)
{
    if (!(gamma > 0) || std::isnan(gamma))
        return 0;
    const double position = std::trunc(50.0 * std::log10(gamma) + 50.0 + 0.5);
    return static_cast<int>(std::clamp(position, 0.0, 100.0));
}
