#pragma once
// Start values of the model fit from the profile's inflections: the cortex edges, candidate
// edges of a neighbouring bone outside and of a second layer inside, and the fit range cut
// short before metal.
#include "thickness/profile_model.h"
#include "thickness/thickness.h"

#include <vector>

// Differences of the profile: D1[k] = p[k+1] - p[k-1], D2[k] = p[k-1] + p[k+1] - 2 p[k], the
// end values copied from their neighbours.
struct profile_differences {
    std::vector<double> d1, d2;
    explicit profile_differences(const std::vector<double>& profile);
    double d1_at(double position) const;  // at the nearest sample, clamped
};

// Sets the model's start values, layers and fit range; false when there are fewer fitted
// samples than free densities and blur (the analysis then cannot go on).
bool detect_profile_edges(thickness& t, profile_model& s, model_parameters& start, int& inner_limit, int& outer_limit);
