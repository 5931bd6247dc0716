#pragma once
// What the review view draws of its image at the current zoom and scroll: the resampled
// visible part, or for phase and strain RF data the dual display (the RF picture beside or
// above its B-scan) or the RF picture over its B-scan. Plain pixels and window positions;
// the canvas draws them.
#include "views/zoom_work.h"

#include <cstdint>
#include <functional>
#include <vector>

class globcmap_t;
class review_state;

struct picture_placement {
    double x = 0.0, y = 0.0;  // raster position: window pixels, origin bottom left
    int width = 0, height = 0;
    const std::uint8_t* pixels = nullptr;  // packed RGB, bottom row first
};

// The image-source front as the review view reaches it, installed at start-up: the type of
// the source acquiring, and the hook that sends the shown picture (packed RGB at image size)
// back to the scanner.
struct live_source_link {
    std::function<std::int32_t()> source_type;
    std::function<bool(const std::uint8_t* rgb, int width, int height)> inject_image;
};
live_source_link& installed_live_source_link();

class review_picture {
public:
    // Resamples into the state's pixel buffer (and a buffer of its own for the dual
    // display's B-scan); empty when there is nothing to draw. Live RF of a Sonix RF source
    // with injection on is handed to the scanner instead and not drawn.
    std::vector<picture_placement> compose(review_state& state, const globcmap_t& cmap);

private:
    std::vector<picture_placement> compose_rf(review_state& state, const globcmap_t& cmap, float zoom_y_signed);
    void inject_picture(const review_state& state, const globcmap_t& cmap);

    std::vector<std::uint8_t> bscan_pixels;
    std::vector<std::uint8_t> injected_pixels;
    zoom_work bscan_work;
};
