#include "strain/period_slips.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Windows beside jumps among the 27 of a neighbourhood from which the region counts as lost:
// a lone slip marks two, noise rarely more than three.
constexpr int crowded = 4;

std::vector<char> windows_beside_jumps(const volume_grid& g, const float* displacement, const float* weight,
                                       float floor, float expected_step, float half_period)
{
    std::vector<char> beside(static_cast<std::size_t>(g.count()), 0);
    for (std::int64_t line = 0; line < std::int64_t(g.cols) * g.planes; ++line)
        for (int r = 1; r < g.rows; ++r) {
            const std::int64_t below = r + g.rows * line, above = below - 1;
            if (!(weight[below] > floor && weight[above] > floor))
                continue;
            if (std::fabs(displacement[below] - displacement[above] - expected_step) > half_period)
                beside[static_cast<std::size_t>(below)] = beside[static_cast<std::size_t>(above)] = 1;
        }
    return beside;
}

int jumps_around(const volume_grid& g, const std::vector<char>& beside, int r, int c, int k)
{
    int count = 0;
    for (int kk = std::max(0, k - 1); kk <= std::min(g.planes - 1, k + 1); ++kk)
        for (int cc = std::max(0, c - 1); cc <= std::min(g.cols - 1, c + 1); ++cc)
            for (int rr = std::max(0, r - 1); rr <= std::min(g.rows - 1, r + 1); ++rr)
                count += beside[static_cast<std::size_t>(rr + std::int64_t(g.rows) * (cc + std::int64_t(g.cols) * kk))];
    return count;
}

}  // namespace

period_slips mask_period_slips(const volume_grid& g, const float* displacement, float* weight, float floor,
                               float expected_step, float half_period)
{
    const std::vector<char> beside = windows_beside_jumps(g, displacement, weight, floor, expected_step, half_period);
    period_slips slips;
    for (int k = 0; k < g.planes; ++k)
        for (int c = 0; c < g.cols; ++c)
            for (int r = 0; r < g.rows; ++r) {
                const std::int64_t i = r + std::int64_t(g.rows) * (c + std::int64_t(g.cols) * k);
                slips.lost += jumps_around(g, beside, r, c, k) >= crowded;
                if (beside[static_cast<std::size_t>(i)]) {
                    ++slips.beside_jumps;
                    weight[i] = 0;
                }
            }
    return slips;
}
