/*
 * Multiplies a frame's sides into an element count, refusing sizes outside the bound.
 */
#include "acquisition/frame_size.h"

#include <wx/log.h>

std::optional<std::int32_t> bounded_frame_size(std::int64_t width, std::int64_t height)
{
    // Each side is tested before the product is formed: with both at most 2^28 it stays within
    // 2^56, so the 64-bit multiplication cannot overflow.
    if (width <= 0 || height <= 0 || width > max_frame_elements || height > max_frame_elements ||
        width * height > max_frame_elements)
        return std::nullopt;
    return static_cast<std::int32_t>(width * height);
}

std::optional<std::int32_t> checked_frame_size(const char* what, std::int64_t width, std::int64_t height)
{
    const auto size = bounded_frame_size(width, height);
    if (!size)
        wxLogError("The %s size %lld x %lld is not possible; no frames are taken.", what,
                   static_cast<long long>(width), static_cast<long long>(height));
    return size;
}
