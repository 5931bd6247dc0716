#pragma once
// What the review view draws of its image at the current zoom and scroll: the resampled
// visible part, or for phase and strain RF data the dual display (the RF picture beside or
// above its B-scan) or the RF picture over its B-scan. Plain pixels and window positions;
// the canvas draws them.
#include "views/zoom_work.h"

#include <cstdint>
#include <vector>

class globcmap_t;
class review_state;

struct picture_placement {
    double x = 0.0, y = 0.0;  // raster position: window pixels, origin bottom left
    int width = 0, height = 0;
    const std::uint8_t* pixels = nullptr;  // packed RGB, bottom row first
};

class review_picture {
public:
    // Resamples into the state's pixel buffer (and a buffer of its own for the dual
    // display's B-scan); empty when there is nothing to draw.
    std::vector<picture_placement> compose(review_state& state, const globcmap_t& cmap);

private:
    std::vector<picture_placement> compose_rf(review_state& state, const globcmap_t& cmap, float zoom_y_signed);

    std::vector<std::uint8_t> bscan_pixels;
    zoom_work bscan_work;
};
