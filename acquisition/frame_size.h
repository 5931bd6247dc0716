#pragma once
// Sizes of the frames the image sources make, taken in 64 bits and bounded: whatever the
// resources hold or a device reports, a frame's element count fits in an int, and nothing
// allocated or copied from it wraps.
#include <cstdint>
#include <optional>

// Largest frame any source makes, in pixels or RF samples: far beyond any scanner or video
// frame, small enough that its bytes (two per RF sample) stay within an int.
constexpr std::int64_t max_frame_elements = std::int64_t{1} << 28;

// width x height, or none when a side is not positive or the frame is larger than the bound.
std::optional<std::int32_t> bounded_frame_size(std::int64_t width, std::int64_t height);

// As bounded_frame_size; a refused size is logged as an error naming `what` and the size.
std::optional<std::int32_t> checked_frame_size(const char* what, std::int64_t width, std::int64_t height);
