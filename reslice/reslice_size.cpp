/*
 * Decides whether a reslice image fits the limits, with arithmetic that cannot itself overflow.
 */
#include "reslice/reslice_size.h"

#include <cmath>
#include <limits>

std::int64_t reslice_bytes_per_pixel(bool accurate)
{
    return 1 + 1 + 20 + 4 + (accurate ? 1 + 4 : 0);
}

bool reslice_size_allowed(std::int64_t width, std::int64_t height, bool accurate)
{
    if (width < 1 || height < 1 || width > max_reslice_side || height > max_reslice_side)
        return false;
    // The sides are already bounded, so the product fits 64 bits. Accurate mode costs 31 bytes per
    // pixel, which admits about 8323 x 8323.
    return width * height * reslice_bytes_per_pixel(accurate) <= max_reslice_buffer_bytes;
}

std::int64_t size_from_extent(double pixels)
{
    constexpr double largest = 9.0e18;
    if (!std::isfinite(pixels) || pixels >= largest)
        return std::numeric_limits<std::int64_t>::max();
    if (pixels <= -largest)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(pixels);
}
