/*
 * Builds each tap as the Gaussian's density half a pixel after it minus that half a pixel before
 * it, once sigma has been forced into a usable range, so both builders accept any setting.
 */
#include "calibration/derivative_kernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double usable_kernel_sigma(double sigma)
{
    // NaN needs its own test: it compares false with both bounds, so the clamp would pass it on.
    if (std::isnan(sigma))
        return 5.0;
    return std::clamp(sigma, 1.0, 10.0);
}

void make_gaussian_derivative_kernel(double sigma, derivative_kernel& kernel)
{
    sigma = usable_kernel_sigma(sigma);
    // Sigma 5 gives floor(18.5) = 18 and 37 taps; the clamped range keeps the length between 7 and
    // 75.
    const int half = static_cast<int>(std::floor(3.7 * sigma));
    const double norm = 1.0 / (std::sqrt(2.0 * std::numbers::pi) * sigma);
    const auto density = [&](double u) { return std::exp(-u * u / (2.0 * sigma * sigma)) * norm; };
    kernel.half_length = half;
    kernel.length = 2 * half + 1;
    kernel.taps.resize(static_cast<std::size_t>(kernel.length));
    for (int t = 0; t < kernel.length; ++t)
        kernel.taps[static_cast<std::size_t>(t)] = static_cast<float>(density(t + 0.5 - half) - density(t - 0.5 - half));
}

void make_mirrored_gaussian_derivative_kernel(double sigma, derivative_kernel& kernel)
{
    make_gaussian_derivative_kernel(sigma, kernel);
    std::reverse(kernel.taps.begin(), kernel.taps.end());
}
