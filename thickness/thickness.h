#pragma once
// The thickness-measurement object (RES_THICKNESS): the last measured profile along a
// bundle of lines and the model fitted to it. The resource record creates it empty and
// owns it; each measurement replaces its arrays.
#include <array>
#include <cstdint>
#include <vector>

struct thickness {
    double outer_fraction = 1.0 / 3.0;
    std::int32_t n_lines = 0;
    std::int32_t n_samples = 0;
    bool valid = false;   // a profile was sampled
    bool fit_ok = false;  // the model was fitted
    std::int32_t frame = 0;
    std::array<double, 3> centre{};     // the point measured at (frame pixels, z in x-pixels)
    std::array<double, 3> direction{};  // unit outward normal in the frame
    // The fitted positions 1 to 7 along the line from its outer end, in units of line_length.
    std::array<double, 7> positions{};
    double line_length = 0;            // RES_THICKNESS_LINE when measured
    std::int32_t bundle_radius = 0;    // pixels; 0 for a single line
    bool inner_layer = false;          // positions 3 and 4 were fitted
    bool outer_layer = false;          // positions 5 and 6 were fitted
    std::vector<double> profile;        // per sample, density units
    std::vector<double> model;          // fitted model profile
    std::vector<double> weights;        // weight of each sample in the fit
    std::vector<double> residual;
};
