#pragma once
// The records the position-sensor layer publishes: a time-stamped pose of one sensor
// (RES_POSITION_CAPTURE_EVENT, RES_POINTER_CAPTURE_EVENT) and the tracked volume
// (RES_SENSOR_VOLUME).
#include "resources/pose_handle.h"

#include <cstdint>

// Visibility of a sensor in pos_stat_t::status.
enum pos_status : std::int32_t {
    pos_seen = 0,
    pos_partly_out = 1,
    pos_out_of_volume = 2,
    pos_not_seen = 3,  // the pose still holds the last seen pose
};

struct pos_stat_t {
    // Sample time in 100-ns ticks: when the request was sent, minus the temporal calibration.
    std::uint64_t time = 0;
    // A new handle for every decoded sample, null until the first; never changed in place.
    pose_handle pose;
    std::int32_t status = pos_seen;
};

// The tracked volume of the tracker found.
struct sensor_volume_t {
    // 0 none or Optitrack, 1 Fastrak, 2 Bird family, 3 Polaris, 4 Liberty/Patriot.
    std::int32_t kind = 0;
    double size = 0.0;
    double shape = 0.0;
    double parameters[9] = {};
};
