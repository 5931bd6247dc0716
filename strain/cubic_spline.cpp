/*
 * Computes cubic B-spline weights and tabulates, per output position, the first grid point and
 * four weights.
 */
#include "strain/cubic_spline.h"

#include <algorithm>
#include <cmath>

std::array<float, 4> cubic_spline_weights(float t)
{
    const float t2 = t * t, t3 = t2 * t, u = 1 - t;
    return {u * u * u / 6, (3 * t3 - 6 * t2 + 4) / 6, (-3 * t3 + 3 * t2 + 3 * t + 1) / 6, t3 / 6};
}

// weights_ takes its length from first_, which must therefore stay declared before it.
spline_axis::spline_axis(int outputs, int size, float step)
    : first_(static_cast<std::size_t>(std::max(outputs, 0))), weights_(first_.size()), size_(size)
{
    for (std::size_t o = 0; o < first_.size(); ++o) {
        const float position = static_cast<float>(o) / step;
        const auto g = static_cast<int>(std::floor(position));
        first_[o] = g - 1;
        weights_[o] = cubic_spline_weights(position - static_cast<float>(g));
    }
}

int spline_axis::index(int o, int tap) const
{
    // At output 0 the first tap is -1 and clamps to 0, repeating the edge point.
    return std::clamp(first_[static_cast<std::size_t>(o)] + tap, 0, size_ - 1);
}
