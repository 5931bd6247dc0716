#include "strain/period_slips.h"

#include <cmath>
#include <cstdlib>
#include <vector>

period_slips mask_period_slips(const volume_grid& g, const float* displacement, float* weight, float floor,
                               float expected_step, float half_period, int seed_row)
{
    const float period = 2 * half_period;
    period_slips slips;
    std::vector<long> offset(static_cast<std::size_t>(g.rows));
    for (std::int64_t line = 0; line < std::int64_t(g.cols) * g.planes; ++line) {
        const std::int64_t first = g.rows * line;
        int previous = -1, nearest_seed = -1;
        long periods = 0;
        bool slipped = false;
        for (int r = 0; r < g.rows; ++r) {
            if (!(weight[first + r] > floor))
                continue;
            if (previous >= 0) {
                const float change = displacement[first + r] - displacement[first + previous];
                const long jump = std::lround((change - expected_step * static_cast<float>(r - previous)) / period);
                periods += jump;
                slipped = slipped || jump != 0;
            }
            offset[static_cast<std::size_t>(r)] = periods;
            if (nearest_seed < 0 || std::abs(r - seed_row) < std::abs(nearest_seed - seed_row))
                nearest_seed = r;
            previous = r;
        }
        if (!slipped)
            continue;
        const long reference = offset[static_cast<std::size_t>(nearest_seed)];
        for (int r = 0; r < g.rows; ++r)
            if (weight[first + r] > floor && offset[static_cast<std::size_t>(r)] != reference) {
                weight[first + r] = 0;
                ++slips.slipped;
            }
    }
    return slips;
}
