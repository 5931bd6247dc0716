#pragma once
// The thickness library's inner interface: sampling the profile along the object's lines,
// the fit weights, and the analysis with its module-wide model settings.
#include "thickness/thickness.h"

#include <cstdint>
#include <vector>

constexpr std::int32_t thickness_not_analysable = 10;

// N: the line length over half the smaller of the mean pixel size and a positive slice
// thickness, at least 75.
std::int32_t thickness_sample_count(double line_length, double x_scale, double y_scale, double slice_thickness);

// weights[k] for a surface point at sample position `centre` (kept at 0.5 or more: at 0 the
// first weight is 0 / 0).
void thickness_weights(std::vector<double>& weights, int n, double centre);

// Reads the object's lines on frame `frame` into its profile (samples not above `floor` are
// missing and hold the floor); false when a frame yields no image.
bool sample_thickness_profile(thickness& t, int frame, double floor);

// What the measurement hands the analysis besides the object: the fixed cortical density it
// was given and the floor below which samples are missing.
struct thickness_model_inputs {
    double cortical_fixed = 1e10;
    double floor = 0.0;
};
thickness_model_inputs& thickness_model_settings();

// The analysis of the object's sampled profile; its code.
std::int32_t analyse_thickness_profile(thickness& t);
