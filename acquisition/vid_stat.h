#pragma once
// The frame record of the image sources. Each back end embeds one, rewrites it in place for
// every delivered frame and publishes its address through RES_VIDEO_CAPTURE_EVENT.
// Consumers read it during the change-procedure pass of that write and copy the handle
// when they keep the frame.
#include "resources/image_handle.h"

#include <cstdint>

struct vid_stat_t {
    image_handle frame;            // the delivered frame; the record holds one reference
    std::int32_t size = 0;         // bytes of the 8-bit image (width x height)
    std::int32_t width = 0;        // pixels per row
    std::int32_t height = 0;       // rows
    std::uint64_t time = 0;        // acquisition time, 100-ns ticks of the program clock
    std::int32_t frame_no = 0;     // advanced by one at each delivery
    std::int32_t motor_pos = 0;    // probe-motor step position at the frame (0 without motor)
    std::int32_t motor_move = 0;   // motor steps made during the frame (0 without motor)
    bool valid = false;            // set by the back end when it starts streaming or delivers
};
