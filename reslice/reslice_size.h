#pragma once
// Bounds of a reslice image: each side 1 .. 16384 pixels and all its buffers together at most
// 2 GB, so that sizes taken from extents or setters never overflow or exhaust memory.
#include <cstdint>

inline constexpr std::int64_t max_reslice_side = 16384;
inline constexpr std::int64_t max_reslice_buffer_bytes = std::int64_t(2) << 30;

// Bytes per pixel of the buffers: image, work image, 20 slice-stack images, depth; accurate
// mode adds the behind image and its depth.
std::int64_t reslice_bytes_per_pixel(bool accurate);
bool reslice_size_allowed(std::int64_t width, std::int64_t height, bool accurate);
// A size computed from an extent, saturated into 64 bits (non-finite gives the maximum).
std::int64_t size_from_extent(double pixels);
