#pragma once
// Baseline (8-bit, lossy) JPEG through libjpeg, from memory.
#include <cstddef>
#include <cstdint>
#include <vector>

// Interleaved 8-bit samples (1 or 3 per pixel as asked), or empty when the stream does not
// decode or its size differs from columns x rows.
std::vector<std::uint8_t> baseline_jpeg_decode(const std::uint8_t* data, std::size_t length, int columns, int rows,
                                               int samples);
