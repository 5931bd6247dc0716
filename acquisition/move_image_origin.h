#pragma once
// Makes image pixel (x, y) the origin of the image: the probe calibration's translation
// moves to that pixel and the crop position becomes (x, y) (negative coordinates leave
// their part alone). Commits every pending write, the caller's queued ones included.
#include <cstdint>

void move_image_origin(std::int32_t x, std::int32_t y);
