/*
 * Pure calculations from scanner values to settings; they keep no state, and bad input gives a
 * usable fallback.
 */
#include "acquisition/telemed_geometry.h"

#include <algorithm>
#include <cmath>

#include <wx/log.h>

// The search takes the first match, so it relies on ascending order: from 40, 60, 80, a wish for
// 50 gives 60 and one for 90 gives 80.
std::int32_t choose_supported_depth(const std::vector<std::int32_t>& supported, std::int32_t wanted)
{
    for (std::int32_t depth : supported)
        if (depth >= wanted)
            return depth;
    return supported.empty() ? 0 : supported.back();
}

void output_size_for_ratio(float ratio, std::int32_t& width, std::int32_t& height)
{
    if (!std::isfinite(ratio) || !(ratio > 0.0f)) {
        // A scan area of no extent gives no aspect to keep: show it square.
        wxLogWarning("The scanner reported an unusable scan area (aspect ratio %g); the image is shown square.",
                     static_cast<double>(ratio));
        ratio = 1.0f;
    }
    // The short side keeps at least two pixels so that a very flat area never gives an empty image.
    if (ratio > 1.0f) {
        width = 512;
        // A ratio of 1.5 gives 341.3, cut to 341 and then made even as 342.
        height = std::max(2, static_cast<std::int32_t>(std::floor(512.0f / ratio)));
        height += height & 1;
    } else {
        height = 512;
        width = std::max(2, static_cast<std::int32_t>(std::floor(ratio * 512.0f)));
        width += width & 1;
    }
}

void rescaled_frame_size(float ratio, std::int32_t& width, std::int32_t& height)
{
    output_size_for_ratio(ratio, width, height);
    // A very flat area may give a short side of 2, which is raised to 10 here.
    width = std::clamp(width, 10, 512);
    height = std::clamp(height, 10, 512);
}

std::array<usgfw::palette_entry, 256> gamma_palette(std::int32_t gamma)
{
    std::array<usgfw::palette_entry, 256> palette;
    // Gamma 0 gives exponent 1, an unchanged ramp. Gamma 100 gives about 3.16, which darkens the
    // middle: entry 128 becomes 28.
    const double exponent = std::pow(10.0, gamma / 200.0);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(std::pow(i / 255.0, exponent) * 255.0);
        palette[i] = usgfw::palette_entry{v, v, v, 0};
    }
    return palette;
}

std::int32_t clamp_focal_zone(std::int32_t wanted, std::int32_t zones, std::int32_t max_zones)
{
    const std::int32_t usable = std::min(zones, max_zones);
    if (usable <= 0)
        return -1;
    return std::clamp(wanted, 0, usable - 1);
}
