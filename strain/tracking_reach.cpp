/*
 * Judges from a tracked grid whether its compression lay within what the windows can follow.
 * tracking_reach_of counts the windows, takes the strain from the envelopes or else from
 * median_strain, and sets it against the smaller of two limits; why() words that result for the
 * user.
 */
#include "strain/tracking_reach.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

double neighbour_reach_strain(const window_geometry& g)
{
    // In sub-sampled samples, like the half window: skip 8 at 10 samples per row and sub 5 is 16.
    // With a half window of 24 and omega 0.4 the limit is pi / (0.4 x 40), about 0.196.
    const double row_spacing = static_cast<double>(g.skip) * g.samples_per_row / g.sub;
    return std::numbers::pi / (g.omega * (row_spacing + g.half_window));
}

namespace {

// The median of the strains between vertically neighbouring windows that both kept weight;
// a minority of windows slipped by a period does not move it.
double median_strain(const tracked_grid& t, const window_geometry& g)
{
    const double sub_samples_per_row = g.samples_per_row / g.sub;
    // Compared as float, like the weights: 0.1 as a float exceeds 0.1 as a double, so a weight
    // equal to the floor would otherwise pass as above it.
    const auto floor = static_cast<float>(t.floor);
    std::vector<double> strains;
    for (std::int64_t c = 0; c < t.columns; ++c)
        for (int r = 1; r < t.rows; ++r) {
            const std::int64_t below = r + t.rows * c, above = below - 1;
            if (!(t.weight[below] > floor && t.weight[above] > floor))
                continue;
            const double depth = (t.location[t.location_values * below] - t.location[t.location_values * above]) *
                                 sub_samples_per_row;
            // Measured locations can coincide or change order; such pairs give no usable slope.
            if (depth > 0)
                strains.push_back((t.displacement[below] - t.displacement[above]) / depth);
        }
    if (strains.empty())
        return 0;
    const auto middle = strains.begin() + static_cast<std::ptrdiff_t>(strains.size() / 2);
    std::nth_element(strains.begin(), middle, strains.end());
    return *middle;
}

}  // namespace

tracking_reach tracking_reach_of(const tracked_grid& t, const window_geometry& g, const displacement_tracker& tracker,
                                 std::optional<double> compression)
{
    tracking_reach reach;
    const auto floor = static_cast<float>(t.floor);
    const std::int64_t count = t.rows * t.columns;
    for (std::int64_t i = 0; i < count; ++i) {
        reach.measured += t.weight[i] > 0;
        reach.weighted += t.weight[i] > floor;
    }
    reach.strain = compression ? *compression : median_strain(t, g);
    reach.from_envelopes = compression.has_value();
    reach.limit = std::min(neighbour_reach_strain(g), tracker.seed_reach_strain());
    return reach;
}

wxString tracking_reach::why() const
{
    const wxString compression =
        wxString::Format("about %.1f %%, where these windows follow up to %.1f %%", 100 * strain, 100 * limit);
    const wxString kept = wxString::Format("only %.0f %% of its windows kept their quality", 100 * share());
    // Without envelopes the strain of a collapsed frame comes from the few windows left, so it is
    // not quoted.
    if (collapsed())
        return from_envelopes ? compression + "; " + kept : kept;
    return compression;
}
