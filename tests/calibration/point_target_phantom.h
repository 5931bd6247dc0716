#pragma once
// A pointer tip touched into the image plane of a calibrated probe, for the point solver's tests:
// the accepted points that a known calibration and pixel scales give from varied probe poses.
#include "calibration/calib_point.h"
#include "resources/image_handle.h"
#include "resources/mtx.h"
#include "resources/pose_t.h"

#include <cstdint>
#include <random>
#include <vector>

struct point_target_phantom {
    double pose[6] = {2.5, -1.2, 4.0, 15.0, -10.0, 80.0};  // calibration: cm, degrees
    double sx = 0.012, sy = 0.014;                         // cm per pixel, at 1540 m/s
    int width = 768, height = 576;

    // `count` points from probe poses turned up to 40 degrees about a tip near the tracker's
    // origin; rows recorded at `sound_speed_factor`; the tips moved by Gaussian noise of
    // `noise` cm. Line angles cycle through 0, 45 and -45 degrees.
    std::vector<calib_point> points(int count, double sound_speed_factor, double noise = 0.0,
                                    std::uint32_t seed = 5) const;
};

// A frame of a pointer tip: a bright round spot at (column, row) with the pointer's straight
// tail below it, its column moving by -tan(angle) per row, over a dark speckled background.
image_handle tip_frame(int width, int height, double column, double row, double angle_degrees, std::uint32_t seed);

// A tracked pointer turned about its tip resting at a pivot, for the tip calibration's tests and
// benchmark.
struct pivot_phantom {
    point3 tip{1.2, -0.4, 15.0};  // cm in the pointer sensor's frame, a pen-sized pointer
    point3 pivot{10.0, 5.0, -30.0};

    // A pointer pose turned by up to 40 degrees (120 in azimuth), its position moved by
    // Gaussian tremor of `tremor` cm.
    pose_t pose(std::mt19937& random, double tremor = 0.0) const;
    // The transforms of `count` such poses.
    std::vector<mtx> readings(int count, double tremor = 0.0, std::uint32_t seed = 3) const;
};
