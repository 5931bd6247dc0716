#include "strain/period_slips.h"

#include "strain/post_filter_reach.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Takes the weight from the windows of one column (`first` its first window) where the step a
// row to the next window weighted above `floor` differs from the step from the one before by
// more than `half_period`, and from those at the floor weight lying more than `half_period`
// off the line between the kept windows either side; returns how many.
std::int64_t mask_unfollowed_changes(std::int64_t first, int rows, const float* displacement, float* weight,
                                     float floor, float half_period)
{
    std::vector<int> kept;
    for (int r = 0; r < rows; ++r)
        if (weight[first + r] > floor)
            kept.push_back(r);
    auto step = [&](std::size_t k) {
        const int a = kept[k - 1], b = kept[k];
        return (displacement[first + b] - displacement[first + a]) / static_cast<float>(b - a);
    };
    std::vector<int> unfollowed;
    for (std::size_t k = 1; k + 1 < kept.size(); ++k)
        if (std::fabs(step(k + 1) - step(k)) > half_period)
            unfollowed.push_back(kept[k]);
    // A window at the floor weight between two kept ones, more than half a period off the line
    // between them, slipped: its strain would still be shown, however faint.
    for (std::size_t k = 1; k < kept.size(); ++k)
        for (int r = kept[k - 1] + 1; r < kept[k]; ++r)
            if (weight[first + r] > 0 &&
                std::fabs(displacement[first + r] - displacement[first + kept[k - 1]] -
                          step(k) * static_cast<float>(r - kept[k - 1])) > half_period)
                unfollowed.push_back(r);
    for (int r : unfollowed)
        weight[first + r] = 0;
    return static_cast<std::int64_t>(unfollowed.size());
}

// Takes the weight from the windows of one column (`first` its first window) weighted above
// `floor` but below `faint` whose nearest window above or below it that was weighted above
// `floor` in `before` has lost its weight; returns how many.
std::int64_t mask_faint_beside_slips(std::int64_t first, int rows, const float* before, float* weight, float floor,
                                     float faint)
{
    auto weighted = [&](int r) { return before[first + r] > floor; };
    auto slipped = [&](int r) { return r >= 0 && r < rows && !(weight[first + r] > 0); };
    std::vector<int> beside;
    for (int r = 0; r < rows; ++r) {
        if (!(weight[first + r] > floor && weight[first + r] < faint))
            continue;
        int above = r - 1, below = r + 1;
        while (above >= 0 && !weighted(above))
            --above;
        while (below < rows && !weighted(below))
            ++below;
        if (slipped(above) || slipped(below))
            beside.push_back(r);
    }
    for (int r : beside)
        weight[first + r] = 0;
    return static_cast<std::int64_t>(beside.size());
}

}  // namespace

period_slips mask_period_slips(const volume_grid& g, const float* displacement, float* weight, float floor,
                               float expected_step, float half_period, int seed_row)
{
    const float period = 2 * half_period;
    const auto faint =
        static_cast<float>(elastography::regularised_weight_floor * elastography::typical_weight(weight, g.count()));
    const std::vector<float> before(weight, weight + g.count());
    period_slips slips;
    std::vector<long> offset(static_cast<std::size_t>(g.rows));
    for (std::int64_t line = 0; line < std::int64_t(g.cols) * g.planes; ++line) {
        const std::int64_t first = g.rows * line;
        int previous = -1, nearest_seed = -1;
        bool nearest_strong = false;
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
            const bool strong = weight[first + r] >= faint;
            if (nearest_seed < 0 || (strong && !nearest_strong) ||
                (strong == nearest_strong && std::abs(r - seed_row) < std::abs(nearest_seed - seed_row))) {
                nearest_seed = r;
                nearest_strong = strong;
            }
            previous = r;
        }
        if (slipped) {
            const long reference = offset[static_cast<std::size_t>(nearest_seed)];
            for (int r = 0; r < g.rows; ++r)
                if (weight[first + r] > floor && offset[static_cast<std::size_t>(r)] != reference) {
                    weight[first + r] = 0;
                    ++slips.slipped;
                }
        }
        slips.slipped += mask_unfollowed_changes(first, g.rows, displacement, weight, floor, half_period);
    }
    for (std::int64_t line = 0; line < std::int64_t(g.cols) * g.planes; ++line)
        slips.slipped += mask_faint_beside_slips(g.rows * line, g.rows, before.data(), weight, floor, faint);
    return slips;
}
