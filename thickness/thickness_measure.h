#pragma once
// The measurement calls the views make of the thickness subsystem; the program installs
// thickness::measure here (program_wiring.cpp). A measurement on frame -1 clears what the
// object holds.
// Header only, since the views sit below the thickness subsystem.
#include "thickness/thickness.h"

#include <functional>

inline void clear_thickness_measurement(thickness& measurement)
{
    measurement.valid = false;
    measurement.fit_ok = false;
    measurement.n_lines = 0;
    measurement.n_samples = 0;
    measurement.frame = -1;
    measurement.lines.clear();
    measurement.profile.clear();
    measurement.model.clear();
    measurement.weights.clear();
    measurement.residual.clear();
}

// thickness::measure's arguments after the object: frame, point and unit direction in image
// pixels, in-frame, inner-layer and outer-layer flags, prior value (1e10: the configured one).
struct thickness_request {
    int frame = -1;
    std::array<double, 3> point{};
    std::array<double, 3> direction{};
    bool in_frame = false;
    bool inner_layer = false;
    bool outer_layer = false;
    double prior = 1e10;
};

using thickness_measurement = std::function<int(thickness&, const thickness_request&)>;

inline thickness_measurement& installed_thickness_measurement()
{
    static thickness_measurement measurement;
    return measurement;
}

// Samples and fits along the requested line; frame -1, or no installed measurement, clears
// the object and measures nothing. Returns what the measurement returns (0 when cleared).
inline int measure_thickness(thickness& measurement, const thickness_request& request)
{
    if (request.frame == -1 || !installed_thickness_measurement()) {
        clear_thickness_measurement(measurement);
        return 0;
    }
    return installed_thickness_measurement()(measurement, request);
}
