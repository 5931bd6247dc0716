#pragma once
// The thickness-measurement object (RES_THICKNESS): the last measured profile along a
// bundle of lines and the model fitted to it. The resource record creates it empty and
// owns it; each measurement replaces its arrays. The measuring members are defined in the
// thickness library (thickness_measurement.cpp, profile_analysis.cpp, thickness_estimators.cpp).
#include <array>
#include <cstdint>
#include <vector>

// A sampling line in image pixels; in stack mode also its out-of-plane ends in cm (-1 for a
// grid line outside the disc of lines).
struct thickness_sampling_line {
    std::array<double, 2> start{};
    std::array<double, 2> end{};
    double z_start = 0.0;
    double z_end = 0.0;
};

// Positions along the central line in cm from its outer end.
struct thickness_positions {
    double first_edge = 0.0;            // periosteal (outer) edge
    double second_edge = 0.0;           // endosteal (inner) edge
    double extended_second_edge = 0.0;  // end of the endocortical zone; 0 when none
    double outer_first = 0.0;           // outer layer: far and near edge
    double outer_second = 0.0;
    double inner_first = 0.0;           // inner layer: near and far edge
    double inner_second = 0.0;
};

// Uncertainties; 1e10 means not determined.
struct thickness_errors {
    double thickness = 1e10;
    double outer_layer = 1e10;
    double inner_layer = 1e10;
    double blur = 1e10;
    double endo = 1e10;
    double cortical_density = 1e10;
    double inner_density = 1e10;
};

struct thickness_densities {
    double outer = 0.0;
    double cortical = 0.0;
    double mean_cortex = 0.0;
    double inner = 0.0;
    double outer_layer_background = 0.0;
    double inner_layer_background = 0.0;
    double inner_layer = 0.0;
    double outer_layer = 0.0;
};

struct thickness {
    double outer_fraction = 1.0 / 3.0;  // share of the line outside the surface point
    std::int32_t n_lines = 0;
    std::int32_t n_samples = 0;         // N
    bool valid = false;   // a profile was sampled
    bool fit_ok = false;  // the analysis succeeded (code below 4)
    std::int32_t frame = 0;
    std::array<double, 3> centre{};     // the point measured at (frame pixels, z in x-pixels)
    std::array<double, 3> direction{};  // unit outward normal in the frame
    bool in_frame = false;              // 2-D mode: the lines lie in the frame's plane
    std::vector<thickness_sampling_line> lines;  // line 0 is the central line
    double line_length = 0.0;           // centimetres: RES_THICKNESS_LINE when measured
    std::int32_t bundle_radius = 0;     // RES_THICKNESS_WIDTH when measured: lines either side
    bool outer_layer = false;           // requested; after the analysis, found
    bool inner_layer = false;
    bool metal = false;                 // samples of 3000 or more met on the line
    thickness_positions positions;
    double blur_sigma = 0.0;            // cm
    double out_of_plane_length = 0.0;   // cm, 2-D mode
    thickness_densities density;
    double rms_residual = 1e10;
    thickness_errors error;
    std::vector<double> profile;        // per sample, density units
    std::vector<double> model;          // fitted model profile
    std::vector<double> weights;        // weight of each sample in the fit
    std::vector<double> residual;
    // Every line's aligned samples (n_lines x N), kept for the line-fraction threshold technique.
    std::vector<double> line_samples;

    // Samples along the lines through `centre` and analyses the profile; afterwards the object
    // holds the new results, or none (valid and fit_ok false, no lines) when it returned early.
    // cortical_density 1e10 takes RES_THICKNESS_B.
    void measure(int frame, const std::array<double, 3>& centre, const std::array<double, 3>& direction,
                 bool in_frame, bool inner_layer, bool outer_layer, double cortical_density);
    // The last measurement again with the current settings; nothing before a valid one.
    void remeasure();

    // Mitchell-Netravali bicubic intensity at (x0 + fx, y0 + fy), in density units; the floor
    // value outside 0..width-2, 0..height-2.
    static double bicubic16(const std::uint16_t* samples, int x0, int y0, double fx, double fy);
    static double bicubic8(const std::uint8_t* image, int x0, int y0, double fx, double fy);

    // The blur of a surface at angle acos(cos) to the slices; in_plane when out_of_plane is 1e10.
    static double effective_blur(double cos, double in_plane, double out_of_plane);
    // From the sums of a weighted straight-line fit y = slope x + intercept: first := sqrt(slope),
    // second := sqrt(intercept + slope) (or first / 3); both 0 when the fit has no positive slope.
    static void blur_from_sums(double sx, double sxy, double sxx, double sy, double s1, double& first,
                               double* second = nullptr);
};

// Samples the profile for the object's stored request, then analyses it; the analysis code
// (below 4 success, 4 and 5 a failed fit, 10 not analysable).
std::int32_t fit_thickness_profile(thickness& measurement, int frame);
