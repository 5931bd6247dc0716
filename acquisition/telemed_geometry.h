#pragma once
// The arithmetic of the Telemed settings: the depth chosen among the supported ones, the
// output size that keeps the scan area's aspect, the gamma palette and the focal zone.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/telemed_sdk.h"

// The first supported depth at least `wanted`, else the last; 0 for an empty list.
std::int32_t choose_supported_depth(const std::vector<std::int32_t>& supported, std::int32_t wanted);

// Output size of aspect ratio width / height: the long side 512, the short side even and at
// least 2; a ratio that is not finite and positive counts as 1, with a warning.
void output_size_for_ratio(float ratio, std::int32_t& width, std::int32_t& height);

// The same, each side then limited to 10 .. 512.
void rescaled_frame_size(float ratio, std::int32_t& width, std::int32_t& height);

// Grey palette of the gamma setting (0 to 100): entry i is (i / 255)^(10^(g / 200)) x 255.
std::array<usgfw::palette_entry, 256> gamma_palette(std::int32_t gamma);

// The focal zone to select of `zones` (at most `max_zones` of them are addressable);
// -1 when there is none to select.
std::int32_t clamp_focal_zone(std::int32_t wanted, std::int32_t zones, std::int32_t max_zones);
