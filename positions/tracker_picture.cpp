/*
 * Makes pictures of one grey level and sets single pixels in them.
 */
#include "positions/tracker_picture.h"

#include <new>

tracker_picture tracker_picture::filled(int width, int height, std::uint8_t level)
{
    tracker_picture picture;
    if (width <= 0 || height <= 0)
        return picture;
    try {
        // Widened before multiplying, so the product cannot overflow int.
        picture.rgb.assign(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height), level);
    } catch (const std::bad_alloc&) {
        return {};
    }
    picture.width = width;
    picture.height = height;
    return picture;
}

void tracker_picture::set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // x and y must lie inside the picture; with width 4, pixel (1, 2) starts at byte 27.
    std::uint8_t* pixel = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
}
