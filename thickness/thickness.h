#pragma once
// The thickness-measurement object (RES_THICKNESS): the last measured profile along a
// bundle of lines and the model fitted to it. The resource record creates it empty and
// owns it; each measurement replaces its arrays.
#include <array>
#include <cstdint>
#include <vector>

// A sampling line in image pixels.
struct thickness_sampling_line {
    std::array<double, 2> start{};
    std::array<double, 2> end{};
};

// Positions along the central line, in the unit of the line length.
struct thickness_positions {
    double first_edge = 0.0;
    double second_edge = 0.0;
    double extended_second_edge = 0.0;
    double outer_first = 0.0;
    double outer_second = 0.0;
    double inner_first = 0.0;
    double inner_second = 0.0;
};

struct thickness {
    double outer_fraction = 1.0 / 3.0;
    std::int32_t n_lines = 0;
    std::int32_t n_samples = 0;
    bool valid = false;   // a profile was sampled
    bool fit_ok = false;  // the model was fitted
    std::int32_t frame = 0;
    std::array<double, 3> centre{};     // the point measured at (frame pixels, z in x-pixels)
    std::array<double, 3> direction{};  // unit outward normal in the frame
    std::vector<thickness_sampling_line> lines;  // line 0 is the central line
    double line_length = 0.0;           // centimetres: RES_THICKNESS_LINE when measured
    std::int32_t bundle_radius = 0;     // pixels; 0 for a single line
    bool outer_layer = false;           // the outer layer's positions were fitted
    bool inner_layer = false;           // the inner layer's positions were fitted
    thickness_positions positions;
    std::vector<double> profile;        // per sample, density units
    std::vector<double> model;          // fitted model profile
    std::vector<double> weights;        // weight of each sample in the fit
    std::vector<double> residual;
};
