#pragma once
// Reslice and panorama images as packed RGB through the global colour map, for saving.
#include <cstdint>
#include <memory>

// Grey before a colour map exists; null after `allocation_failure` was logged.
std::unique_ptr<std::uint8_t[]> colour_picture(const std::uint8_t* image, int width, int height,
                                               const char* allocation_failure);
