#pragma once
// The target of the density-against-mass fit of the surface mapping: measurements binned by
// cortical mass (density times thickness, bins 150 HU mm wide), fitted by the peak that a
// Gaussian blur of sigma mm leaves of a slab of density D, plus an offset b.
#include <vector>

struct cortical_mass_bins {
    std::vector<double> weight;        // w_i
    std::vector<double> weighted_sum;  // s_i: weighted sum of apparent cortical densities
};

constexpr int cortical_mass_bin_limit = 400;
constexpr double cortical_mass_bin_width = 150;  // HU mm

// The share of a slab's density left at its peak for bin `bin` (density in HU above the
// background, sigma in mm), interpolated in erf(0.01 k) to six decimals: 0 for bin 0, 1 past
// the table.
double cortical_peak_share(int bin, double density, double sigma);

// lmdif target over x = (D, b, sigma) with `bins` a cortical_mass_bins; m is the bin count + 3
// (three penalties). Returns -1 when a parameter is not a number.
int fcn_cortical_profile(void* bins, int m, int n, const double* x, double* fvec, int iflag);
