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
// The probe may slide sideways by up to this many vectors between the frames; slides are
// tried in steps of half a vector, the reference interpolated between its columns.
constexpr int widest_slide = 3, slide_steps = 2;

struct depth_match {
    double depth, displacement;
};

struct block_match {
    double displacement, correlation;
};

// Correlation of the band's blocks [first, first + length) with the reference moved by `lag`
// samples and `side` columns (between two columns, interpolated), each column's means taken
// out, summed over the band's columns before normalising.
double band_correlation(const envelope_columns& e, const std::vector<std::int64_t>& columns, int first, int length,
                        int lag, double side)
{
    const int lo = first, hi = first + length;
    if (lo + lag < 0 || hi + lag > e.samples)
        return 0;
    const auto whole = static_cast<std::int64_t>(std::floor(side));
    const double fraction = side - static_cast<double>(whole);
    double covariance = 0, current_variance = 0, reference_variance = 0;
    for (const std::int64_t c : columns) {
        const std::int64_t left = c + whole, right = fraction > 0 ? left + 1 : left;
        const std::int64_t plane = e.plane_columns > 0 ? e.plane_columns : e.columns;
        const std::int64_t plane_first = c / plane * plane;  // a slide stays within the frame
        if (left < plane_first || right >= std::min(e.columns, plane_first + plane))
            continue;
        const float* a = e.current + c * e.samples;
        const float* b0 = e.reference + left * e.samples + lag;
        const float* b1 = e.reference + right * e.samples + lag;
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        for (int n = lo; n < hi; ++n) {
            const double b = (1 - fraction) * b0[n] + fraction * b1[n];
            sa += a[n];
            sb += b;
            saa += static_cast<double>(a[n]) * a[n];
            sbb += b * b;
            sab += a[n] * b;
        }
        const double count = hi - lo;
        covariance += sab - sa * sb / count;
        current_variance += saa - sa * sa / count;
        reference_variance += sbb - sb * sb / count;
    }
    const double norm = std::sqrt(current_variance * reference_variance);
    return norm > 0 ? covariance / norm : 0;
}

// The displacement of the block centred at `centre` with its sub-sample peak, against the
// reference `side` columns over, and its correlation; none when the best match is poor.
std::optional<block_match> block_displacement(const envelope_columns& e, const std::vector<std::int64_t>& columns,
                                              int centre, int half, double side)
{
    const int first = centre - half, length = 2 * half + 1;
    const int lowest = -static_cast<int>(std::lround(widest_stretch * centre)) - 2;
    const int highest = static_cast<int>(std::lround(widest_compression * centre)) + 2;
    std::vector<double> rho(static_cast<std::size_t>(highest - lowest + 1));
    std::size_t best = 0;
    for (int lag = lowest; lag <= highest; ++lag) {
        const std::size_t i = static_cast<std::size_t>(lag - lowest);
        rho[i] = band_correlation(e, columns, first, length, lag, side);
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
    return block_match{lowest + static_cast<double>(best) + peak, rho[best]};
}

// The sideways slide, in columns, at which the band's shallowest matching block matches
// best: a slide of the probe moves the speckle across the columns, and the same column of the
// reference then holds other echoes.
double band_slide(const envelope_columns& e, const std::vector<std::int64_t>& columns, const std::vector<int>& centres,
               int half)
{
    for (const int centre : centres) {
        std::optional<block_match> best;
        double slide = 0;
        for (int step = -widest_slide * slide_steps; step <= widest_slide * slide_steps; ++step) {
            const double side = static_cast<double>(step) / slide_steps;
            const std::optional<block_match> m = block_displacement(e, columns, centre, half, side);
            if (m && (!best || m->correlation > best->correlation))
                best = m, slide = side;
        }
        if (best)
            return slide;
    }
    return 0;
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
        std::vector<int> centres;
        for (int d = 0; d < depths; ++d)
            centres.push_back(first_centre + (last_centre - first_centre) * d / (depths - 1));
        const double slide = band_slide(e, columns, centres, half);
        std::vector<depth_match> points;
        for (const int centre : centres)
            if (const std::optional<block_match> k = block_displacement(e, columns, centre, half, slide))
                points.push_back({static_cast<double>(centre), k->displacement});
        if (const std::optional<double> slope = slope_of(points))
            slopes.push_back(*slope);
    }
    if (slopes.size() < bands / 2)
        return std::nullopt;
    const auto middle = slopes.begin() + static_cast<std::ptrdiff_t>(slopes.size() / 2);
    std::nth_element(slopes.begin(), middle, slopes.end());
    return *middle;
}
