#pragma once
// Point-target detection: a pointer tip in the image shows as a bright spot with the pointer's
// straight track through it. From the region's brightest pixel, the track's orientation (whole
// degrees within 45 of the columns) and column come from a symmetry score of slanted column
// sums, and the target row from the brightest stretch along the track. Image coordinates.
#include "calibration/calibration_roi.h"

#include <cstdint>
#include <optional>
#include <vector>

struct pixel_position {
    int column = 0;
    int row = 0;
};

struct point_target {
    double x = 0.0, y = 0.0;  // target column and row
    int angle = 0;            // degrees, -45 to 45
    int first_row = 0, last_row = 0;  // the rows searched for the track
};

// The first pixel of greatest value above 0 inside the region's spans (columns left to right,
// rows top to bottom); none when no pixel exceeds 0.
std::optional<pixel_position> brightest_region_pixel(const std::uint8_t* pixels, int width, int height,
                                                     const std::vector<column_span>& spans);

// The target around the brightest pixel; `reach` is the track's half-width in columns (the
// image-width setting over 20). None when the image is too small for the search or no track or
// row gathers any brightness.
std::optional<point_target> find_point_target(const std::uint8_t* pixels, int width, int height,
                                              const std::vector<column_span>& spans, int reach);
