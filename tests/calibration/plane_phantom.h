#pragma once
// A plane phantom seen by a calibrated probe, for the solver's tests and benchmark: the accepted
// lines that a known plane, calibration and pixel scales give from tilted and rolled poses.
#include "calibration/calib_internals.h"
#include "calibration/rotation_zyx.h"

#include <cstdint>
#include <vector>

struct plane_phantom {
    vec3 t{1.5, -2.0, 0.8};                                // cm
    double azimuth = 12.0, elevation = -8.0, roll = 95.0;  // degrees
    double t1 = 0.05, t2 = 0.1, d = -12.0;                 // the phantom plane
    double sx = 0.02, sy = 0.025;                          // cm per pixel
    int width = 640;

    // The sensor point of an image point whose row is already corrected for the speed of sound.
    vec3 sensor_point(double x, double corrected_row) const;

    // `count` lines seen from poses tilted and rolled up to 30 degrees, each through a chosen
    // point of the plane, rows recorded at `sound_speed_factor` and with Gaussian noise of
    // `noise` pixels.
    std::vector<calib_line_status> lines(int count, double sound_speed_factor, double noise = 0.0,
                                         std::uint32_t seed = 11) const;
};
