#include "strain/displacement_outliers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Beyond six standard deviations the tracking's own noise stands out about once in a billion.
constexpr double outlier_departures = 6;
// The least deviation counted, in carrier periods: a degree of phase.
constexpr double least_deviation = 1.0 / 360;

// Each window's departure from the line through the windows above and below it, where all
// three are weighted above the floor; NaN elsewhere.
std::vector<float> departures_from_line(const volume_grid& g, const float* displacement, const float* weight,
                                        float floor)
{
    std::vector<float> departure(static_cast<std::size_t>(g.count()), std::numeric_limits<float>::quiet_NaN());
    for (std::int64_t line = 0; line < std::int64_t(g.cols) * g.planes; ++line)
        for (int r = 1; r + 1 < g.rows; ++r) {
            const std::int64_t i = r + g.rows * line;
            if (weight[i - 1] > floor && weight[i] > floor && weight[i + 1] > floor)
                departure[static_cast<std::size_t>(i)] =
                    displacement[i] - 0.5f * (displacement[i - 1] + displacement[i + 1]);
        }
    return departure;
}

// The departures' standard deviation from their median size, which the outliers do not move.
double robust_deviation(const std::vector<float>& departure)
{
    std::vector<float> sizes;
    for (float d : departure)
        if (!std::isnan(d))
            sizes.push_back(std::fabs(d));
    if (sizes.empty())
        return 0;
    const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    std::nth_element(sizes.begin(), middle, sizes.end());
    return 1.4826 * *middle;
}

// The window stands out beyond `limit`, and both its neighbours the other way by at least a
// quarter as much.
bool stands_out(const std::vector<float>& departure, std::size_t i, double limit)
{
    const float d = departure[i], above = departure[i - 1], below = departure[i + 1];
    if (std::isnan(d) || std::isnan(above) || std::isnan(below) || !(std::fabs(d) > limit))
        return false;
    const float quarter = 0.25f * std::fabs(d), sign = std::copysign(1.0f, d);
    return -sign * above > quarter && -sign * below > quarter;
}

}  // namespace

void mask_displacement_outliers(const volume_grid& g, const float* displacement, float* weight, float floor,
                                float half_period)
{
    const std::vector<float> departure = departures_from_line(g, displacement, weight, floor);
    const double limit = outlier_departures * (robust_deviation(departure) + least_deviation * 2 * half_period);
    std::vector<std::int64_t> outliers;
    for (std::int64_t line = 0; line < std::int64_t(g.cols) * g.planes; ++line)
        for (int r = 2; r + 2 < g.rows; ++r) {
            const std::int64_t i = r + g.rows * line;
            if (stands_out(departure, static_cast<std::size_t>(i), limit))
                outliers.push_back(i);
        }
    for (std::int64_t i : outliers)
        weight[i] = 0;
}
