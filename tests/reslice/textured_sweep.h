#pragma once
// A slow sweep through a band-limited random texture, with known true placements: recorded
// poses may carry in-plane jitter, and frames may be compressed in depth as by probe pressure.
// Also a small driver that feeds such a sweep through the correction job's per-frame steps.
#include "resources/mtx.h"
#include "resources/pose_t.h"

#include <cstdint>
#include <vector>

class image_correlation;

struct textured_sweep_options {
    int frames = 50;
    int width = 160;
    int height = 120;
    double pixel_cm = 0.01;
    double spacing_cm = 0.002;           // true motion along the frame normal per frame
    double jitter_cm = 0.0;              // recorded poses: uniform in-plane offsets in +-jitter_cm
    double drift_cm = 0.0;               // recorded poses: sideways offset growing evenly to this at the last frame
    std::vector<double> compression;     // per frame depth compression (0.03 = 3 %), empty = none
    std::uint32_t seed = 1;
};

struct textured_sweep {
    std::vector<mtx> truth;      // true image-to-world transform of each frame
    std::vector<mtx> recorded;   // from the recorded poses
};

// Values 1..255 of the texture at a world point (cm); features of about 5 to 20 pixels of 0.01 cm.
double texture_value(double x, double y, double z);
// Fills the frame buffer and the data-set resources (probe calibration included) and commits;
// frame buffer and record must exist. The first frame is recorded without jitter.
textured_sweep load_textured_sweep(const textured_sweep_options& options);

// Feeds frames 0 .. count - 1 as one sweep through the job's per-frame steps, then closes the
// sweep: in pressure mode the row shifts are referred to one frame, and the records are finished.
void feed_sweep(image_correlation& job, int count);

// The recorded pose moved `cm` along its image's x axis (the probe calibration read from the
// resources): a jump the images do not show.
pose_t moved_along_image_x(const pose_t& pose, double cm);

// Depth compression of each of `frames` frames, rising from 0 to `peak` half-way and back.
std::vector<double> compression_wave(int frames, double peak);

// The corrected transforms of the job's finished records, in order.
std::vector<mtx> corrected_transforms(const image_correlation& job);
// The largest difference of two transforms' elements (the unused last column left out).
double largest_difference(const mtx& a, const mtx& b);

// Root mean square distance of the four image corners placed by the two transform lists.
double corner_rms_cm(const std::vector<mtx>& placed, const std::vector<mtx>& truth, double width_cm,
                     double height_cm);
