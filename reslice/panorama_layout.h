#pragma once
// The geometry of a panorama: frames slid within their own image plane are chained into one
// plane of frame pixels, each frame given the strip of the panorama it covers, and the strips
// are drawn from the frames' images. Plain arithmetic, no resources.
#include "resources/mtx.h"
#include "resources/point3.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The panorama's size limits: each side and the whole image, as for reslices.
inline constexpr std::int64_t max_panorama_side = 65536;
inline constexpr std::int64_t max_panorama_bytes = std::int64_t(2) << 30;

struct panorama_frame {
    bool valid = false;               // placed in the last build
    std::array<point3, 4> corners{};  // strip: top and bottom on the previous side, bottom and top on the next
    mtx transform{};                  // panorama pixel to frame pixel once placed
};

enum class panorama_alignment { mean_depth_down = 0, first_upright = 1, last_upright = 2 };

struct panorama_placement_input {
    int frame_width = 0;   // Wf
    int frame_height = 0;  // Hf
    double x_scale = 0.0;  // cm per frame pixel, for the panoramic test
    panorama_alignment alignment = panorama_alignment::mean_depth_down;
    bool test_panoramic = true;  // false with several sweeps
    bool keep_size = false;
    std::int64_t previous_width = 0;
    std::int64_t previous_height = 0;
};

struct panorama_placement {
    std::vector<panorama_frame> frames;
    std::int64_t width = 0;   // 0 when no frame was placed
    std::int64_t height = 0;
    bool panoramic = false;
};

// A frame's pixels to the world and back: pixel scales, then the probe calibration, then the pose.
struct frame_pixel_transforms {
    mtx to_world{};
    mtx from_world{};
};
frame_pixel_transforms pixel_transforms(const mtx& calibration, const mtx& calibration_inverse, const pose_t& pose,
                                        double x_scale, double y_scale);

// Places frame i by its transforms (none: not placed). A frame whose strip comes out
// non-finite (its depth axis opposite the previous one's) is not placed either.
panorama_placement place_panorama(const std::vector<std::optional<frame_pixel_transforms>>& frames,
                                  const panorama_placement_input& input);

// Whether a panorama of that size may be allocated.
bool panorama_size_allowed(std::int64_t width, std::int64_t height);

// Draws frame `frame` over its strip: nearest frame pixel of each panorama pixel inside the
// strip. Frame value 0 is stored as 1 unless `zero_is_no_data` (RF or masked data).
void draw_panorama_strip(const panorama_frame& frame, const std::uint8_t* image, int frame_width, int frame_height,
                         std::uint8_t* pixels, std::int64_t width, std::int64_t height, bool zero_is_no_data);
