/*
 * Limits how far the strain post-filters reach and finds the windows too faint to keep under
 * regularisation. Ranges are cut in whole windows, whereas regularisation strengths get scale
 * factors derived from their smoothing lengths. The user's note recomputes the range through the
 * same function that bounds it, so the two agree as long as both get the same arguments.
 */
#include "strain/post_filter_reach.h"

#include <algorithm>
#include <cmath>

namespace elastography {

namespace {

// The whole windows `window_mm` apart within the widest reach in millimetres.
int windows_within_reach(double window_mm)
{
    // Written as a negation so that a NaN spacing, like zero or a negative one, leaves just the
    // limit in windows.
    if (!(window_mm > 0))
        return widest_filter_reach;
    // The small addend keeps a quotient that rounding left just under a whole number from losing a
    // window. Spacing of 0.4 mm gives 2, 1.6 mm gives 0.
    return static_cast<int>(std::floor(widest_filter_reach_mm / window_mm + 1e-9));
}

}  // namespace

int bounded_filter_range(int algorithm, int range, double window_mm)
{
    switch (algorithm) {
    case 1:
    case 3:  // the Gaussian's kernel reaches twice its sigma
        return std::min({range, widest_filter_reach, windows_within_reach(window_mm)});
    case 2: return std::min(range, widest_filter_reach);
    default: return range;
    }
}

regularisation_bound bound_regularisation(const std::vector<regularisation_axis>& axes, double typical_weight)
{
    regularisation_bound bound;
    // Without a positive weight the lengths below would divide by zero; both factors stay 1.
    if (!(typical_weight > 0))
        return bound;
    // Its kernel falls as exp(-distance / length): to 2 % at four lengths.
    const double longest = widest_filter_reach / 4.0;
    for (const regularisation_axis& a : axes) {
        // Length grows as the square root of continuity and the fourth root of smoothness, so the
        // factors below are the 2nd and 4th powers of the length ratio. With weight 1, step 1 and
        // continuity 4 the length is 2 against 0.25: the factor 1/64 leaves 1/16, whose length is
        // 0.25. The smallest factor over the axes wins.
        const double continuity_length = std::sqrt(a.continuity / typical_weight) * a.step;
        const double smoothness_length = std::pow(a.smoothness / typical_weight, 0.25) * a.step;
        if (continuity_length > longest)
            bound.continuity = std::min(bound.continuity, std::pow(longest / continuity_length, 2));
        if (smoothness_length > longest)
            bound.smoothness = std::min(bound.smoothness, std::pow(longest / smoothness_length, 4));
    }
    return bound;
}

double typical_weight(const float* weights, long count)
{
    std::vector<float> positive;
    for (long i = 0; i < count; ++i)
        if (weights[i] > 0)
            positive.push_back(weights[i]);
    if (positive.empty())
        return 0;
    // For an even count this is the upper of the two middle values; nth_element reorders just the
    // copy.
    const auto middle = positive.begin() + static_cast<std::ptrdiff_t>(positive.size() / 2);
    std::nth_element(positive.begin(), middle, positive.end());
    return *middle;
}

std::int64_t mark_faint_windows(const float* weights, long count, char* faint)
{
    const double floor = regularised_weight_floor * typical_weight(weights, count);
    std::int64_t marked = 0;
    // Entries of other windows are left untouched, so the caller must have initialised `faint`.
    for (long k = 0; k < count; ++k)
        if (weights[k] > 0 && weights[k] < floor) {
            faint[k] = 1;
            ++marked;
        }
    return marked;
}

wxString filter_bound_note(int algorithm, int range_asked, double window_mm, bool regularisation_bounded)
{
    const double reach_mm = widest_filter_reach * window_mm;
    const wxString reach = widest_filter_reach == 1 ? wxString("one window")
                                                    : wxString::Format("%d windows", widest_filter_reach);
    if (algorithm == 4)
        return regularisation_bounded
                   ? wxString::Format("the regularisation is bounded to a reach of %s (%.1f mm): as strong as asked, "
                                      "it would flatten the strain image",
                                      reach, reach_mm)
                   : wxString();
    const int bounded = bounded_filter_range(algorithm, range_asked, window_mm);
    if (bounded == range_asked)
        return {};
    // Indexed by algorithm: others keep their range and have already returned.
    const char* names[] = {"", "Mean", "Median", "Gaussian"};
    if (bounded == 0)
        return wxString::Format("the %s filter is left off: its windows lie %.1f mm apart, and reaching the next one it "
                                "would flatten the strain image",
                                names[algorithm], window_mm);
    return wxString::Format("the %s filter is bounded to a reach of %s (%.1f mm), not the %d windows asked: wider, it "
                            "would flatten the strain image",
                            names[algorithm], reach, reach_mm, range_asked);
}

}  // namespace elastography
