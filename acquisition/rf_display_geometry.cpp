/*
 * Turns a crop in display pixels into ranges of RF samples and vectors. A probe of radius 0 gets a
 * window trimmed to the crop; any other gets all its vectors, from sample 0 down to the crop's
 * bottom.
 */
#include "acquisition/rf_display_geometry.h"

#include <algorithm>
#include <cmath>

double rf_sample_depth(double sample_rate_mhz)
{
    // At 40 MHz this is 154000 / 80000000 = 0.001925 cm; the rate must not be 0.
    return 154000.0 / (sample_rate_mhz * 2'000'000.0);
}

rf_window rf_display_geometry(const rf_crop& crop, double s, const probe_definition& probe,
                              const probe_rate_block& block, int focal_zones, rf_geometry_variant variant)
{
    const double c = rf_sample_depth(block.sample_rate);
    const int h = block.filter_half;
    rf_window window;
    if (probe.radius == 0) {
        // Both ends gain h samples plus a margin against truncation: with y 100, s 0.01, c
        // 0.001925 and h 16 the offset is 519 - 16 - 1 = 502.
        int offset = std::max(0, static_cast<int>(crop.y * s / c) - h - 1);
        int end = static_cast<int>((crop.y + crop.height) * s / c) + h + 2;
        if (variant == rf_geometry_variant::settings_change && block.filter_length == 0) {
            offset &= ~1;
            end &= ~1;
        }
        window.sample_offset = offset;
        window.samples = end - offset;
        const double spacing = probe.vector_scale;
        window.vector_offset = std::max(0, static_cast<int>(crop.x * s / spacing) - 1);
        const int vector_end = std::min(probe.vectors, static_cast<int>((crop.x + crop.width) * s / spacing) + 2);
        window.vectors = vector_end - window.vector_offset;
        if (variant == rf_geometry_variant::settings_change && probe.has_steering_angles())
            window.vectors *= focal_zones;
        return window;
    }
    const float half_angle = static_cast<float>(probe.effective_vector_scale / (2 * probe.radius) * probe.vectors * 0.5);
    window.vector_offset = 0;
    window.vectors = probe.vectors;
    window.sample_offset = 0;
    // (1 - cos) * radius is how far the arc falls away at half_angle; it is taken off the crop's
    // bottom before conversion to samples.
    window.samples = h + 2 + static_cast<int>(((crop.y + crop.height) * s - (1 - std::cos(half_angle)) * probe.radius) / c);
    return window;
}
