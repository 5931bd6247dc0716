#pragma once
// Hand-made recordings: square frames of one value each, parallel to the world's xy plane
// at given heights, the frame's pixel (0, 0) at the world's origin in y and at x (0 unless given).
#include <vector>

struct test_frame {
    double z;
    int value;
    bool rf = false;
    double x = 0.0;   // moves the frame along the world's x axis
};

// Replaces the frame buffer's content with the frames (side x side pixels of pixel_cm) and
// commits the data-set resources; frame buffer and record must exist.
void load_value_frames(const std::vector<test_frame>& frames, int side, double pixel_cm);
