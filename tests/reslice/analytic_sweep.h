#pragma once
// A recording of a known field: frames sample a smooth analytic field at their pixel centres,
// swept along the frame normal with a little tilt jitter, under a non-identity probe
// calibration. Reslices of it can be compared with the field itself.
#include "resources/mtx.h"
#include "resources/point3.h"

#include <array>
#include <cstdint>

struct analytic_sweep_options {
    int frames = 60;
    int width = 200;            // pixels
    int height = 150;
    double pixel_cm = 0.02;
    double spacing_cm = 0.05;   // between frames along the first frame's normal
    double jitter_degrees = 0.5;
    int distinct_images = 0;    // when positive, frames share this many images (benchmarks)
};

// Values 1..255, nothing finer than 2 cm, gradient at most about 130 levels per cm.
double analytic_field(const point3& p);
// The probe calibration used: frame (cm) to sensor.
mtx analytic_calibration();
// The pose of frame i.
pose_t analytic_pose(int i, const analytic_sweep_options& options);
// Fills the frame buffer and the data-set resources and commits; frame buffer and record must exist.
void load_analytic_sweep(const analytic_sweep_options& options);

// Writes a recording's frame size, pixel scale (cm), probe calibration, frame count and current
// frame (the middle one), with positions recorded, and commits. The calibration is x, y, z (cm),
// azimuth, elevation, roll (degrees).
void commit_recording_resources(int width, int height, double pixel_cm, const std::array<double, 6>& calibration,
                                int frames);
