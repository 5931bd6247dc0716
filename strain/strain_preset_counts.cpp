/*
 * Turns probe figures into whole-number preset counts and a gamma value into a slider position.
 * Both results are rounded and limited before they are converted to integers, so extreme input
 * ends at a limit.
 */
#include "strain/strain_preset_counts.h"

#include <algorithm>
#include <cmath>

namespace {

bool finite_positive(double value) { return std::isfinite(value) && value > 0; }

// trunc(value + 0.5), limited to 1 .. the largest long before the conversion.
std::int64_t rounded_count(double value)
{
    // Lies below the largest 64-bit integer, so the conversion cannot overflow. 2.6 gives 3, and
    // 0.2 gives 1 through the lower limit.
    constexpr double largest = 9.0e18;
    // clamp would pass a NaN on to the integer conversion, which is undefined for it.
    if (std::isnan(value))
        return 1;
    return static_cast<std::int64_t>(std::clamp(std::trunc(value + 0.5), 1.0, largest));
}

} // namespace

strain_preset_counts expected_preset_counts(double sample_rate, double centre_freq, double bandwidth,
                                            double rf_scale)
{
    // Valid input gives counts of at least 1, so a zero marks failure unmistakably.
    if (!finite_positive(sample_rate) || !finite_positive(centre_freq) || !finite_positive(bandwidth) ||
        !finite_positive(rf_scale))
        return {0, 0, 0, 0, 0};
    // Single precision as the presets were tuned with it.
    const float fs = static_cast<float>(sample_rate);
    const float bw = static_cast<float>(bandwidth);
    // A centre_freq of 7 gives 0.088; with rf_scale 0.01 the skips 4.4, 7.04 and 7.92 round to 4,
    // 7 and 8.
    const float wavelength = 1.232e6f / (2.0f * static_cast<float>(centre_freq) * 1000000.0f);
    strain_preset_counts counts;
    counts.sub15 = rounded_count(static_cast<double>(fs * 0.15f / bw));
    counts.sub25 = rounded_count(static_cast<double>(fs * 0.25f / bw));
    counts.skip50 = rounded_count(static_cast<double>(wavelength * 0.5f) / rf_scale);
    counts.skip80 = rounded_count(static_cast<double>(wavelength * 0.8f) / rf_scale);
    counts.skip90 = rounded_count(static_cast<double>(wavelength * 0.9f) / rf_scale);
    return counts;
}

int gamma_slider_position(double gamma)
{
    if (!(gamma > 0) || std::isnan(gamma))
        return 0;
    // A gamma of 1 gives 50, 2 gives 65 and 10 gives 100.
    const double position = std::trunc(50.0 * std::log10(gamma) + 50.0 + 0.5);
    return static_cast<int>(std::clamp(position, 0.0, 100.0));
}
