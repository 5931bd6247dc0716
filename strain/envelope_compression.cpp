#include "strain/envelope_compression.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int bands = 8, columns_per_band = 8, depths = 8;
// Displacements are searched from a slight stretch to this compression.
constexpr double widest_compression = 0.25, widest_stretch = 0.05;
// A block's correlation with its match below this is no measurement.
constexpr double least_correlation = 0.5;

struct depth_match {
    double depth, displacement;
};

// Correlation of the band's blocks [first, first + length) with the reference moved by `lag`,
// each column's means taken out, summed over the band's columns before normalising.
double band_correlation(const envelope_columns& e, const std::vector<std::int64_t>& columns, int first, int length,
                        int lag)
{
    const int lo = first, hi = first + length;
    if (lo + lag < 0 || hi + lag > e.samples)
        return 0;
    double covariance = 0, current_variance = 0, reference_variance = 0;
    for (const std::int64_t c : columns) {
        const float* a = e.current + c * e.samples;
        const float* b = e.reference + c * e.samples + lag;
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        for (int n = lo; n < hi; ++n) {
            sa += a[n];
            sb += b[n];
            saa += static_cast<double>(a[n]) * a[n];
            sbb += static_cast<double>(b[n]) * b[n];
            sab += static_cast<double>(a[n]) * b[n];
        }
        const double count = hi - lo;
        covariance += sab - sa * sb / count;
        current_variance += saa - sa * sa / count;
        reference_variance += sbb - sb * sb / count;
    }
    const double norm = std::sqrt(current_variance * reference_variance);
    return norm > 0 ? covariance / norm : 0;
}

// The displacement of the block centred at `centre` with its sub-sample peak; none when the
// best match is poor.
std::optional<double> block_displacement(const envelope_columns& e, const std::vector<std::int64_t>& columns,
                                         int centre, int half)
{
    const int first = centre - half, length = 2 * half + 1;
    const int lowest = -static_cast<int>(std::lround(widest_stretch * centre)) - 2;
    const int highest = static_cast<int>(std::lround(widest_compression * centre)) + 2;
    std::vector<double> rho(static_cast<std::size_t>(highest - lowest + 1));
    std::size_t best = 0;
    for (int lag = lowest; lag <= highest; ++lag) {
        const std::size_t i = static_cast<std::size_t>(lag - lowest);
        rho[i] = band_correlation(e, columns, first, length, lag);
        if (rho[i] > rho[best])
            best = i;
    }
    if (!(rho[best] >= least_correlation))
        return std::nullopt;
    double peak = 0;
    if (best > 0 && best + 1 < rho.size()) {
        const double below = rho[best - 1], above = rho[best + 1], curvature = below - 2 * rho[best] + above;
        if (curvature < 0)
            peak = std::clamp(0.5 * (below - above) / curvature, -0.5, 0.5);
    }
    return lowest + static_cast<double>(best) + peak;
}

// Least-squares slope of displacement against depth, refitted once without its worst point
// when that lies more than a sample off the line.
std::optional<double> slope_of(std::vector<depth_match> points)
{
    for (int round = 0; round < 2; ++round) {
        if (points.size() < 3)
            return std::nullopt;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const depth_match& p : points) {
            sx += p.depth;
            sy += p.displacement;
            sxx += p.depth * p.depth;
            sxy += p.depth * p.displacement;
        }
        const double n = static_cast<double>(points.size()), denominator = n * sxx - sx * sx;
        if (!(denominator > 0))
            return std::nullopt;
        const double slope = (n * sxy - sx * sy) / denominator, intercept = (sy - slope * sx) / n;
        auto residual = [&](const depth_match& p) { return std::fabs(p.displacement - intercept - slope * p.depth); };
        const auto worst = std::max_element(points.begin(), points.end(), [&](const depth_match& a, const depth_match& b) {
            return residual(a) < residual(b);
        });
        if (round == 1 || residual(*worst) <= 1)
            return slope;
        points.erase(worst);
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> envelope_compression(const envelope_columns& e)
{
    const int half = std::max(8, 2 * e.half_window + 1);
    // The deepest block still lies within the reference at the widest compression searched.
    const int first_centre = half + 2;
    const int last_centre = static_cast<int>((e.samples - half - 4) / (1 + widest_compression));
    if (e.columns < bands || last_centre - first_centre < 2 * depths)
        return std::nullopt;
    std::vector<double> slopes;
    for (int b = 0; b < bands; ++b) {
        std::vector<std::int64_t> columns;
        const std::int64_t band_first = e.columns * b / bands, band_size = e.columns / bands;
        for (int k = 0; k < columns_per_band; ++k)
            columns.push_back(band_first + band_size * k / columns_per_band);
        std::vector<depth_match> points;
        for (int d = 0; d < depths; ++d) {
            const int centre = first_centre + (last_centre - first_centre) * d / (depths - 1);
            if (const std::optional<double> k = block_displacement(e, columns, centre, half))
                points.push_back({static_cast<double>(centre), *k});
        }
        if (const std::optional<double> slope = slope_of(points))
            slopes.push_back(*slope);
    }
    if (slopes.size() < bands / 2)
        return std::nullopt;
    const auto middle = slopes.begin() + static_cast<std::ptrdiff_t>(slopes.size() / 2);
    std::nth_element(slopes.begin(), middle, slopes.end());
    return *middle;
}
