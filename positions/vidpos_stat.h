#pragma once
// The paired capture record (the value of RES_LIVE_POS_CAPTURE_EVENT): a frame with the
// probe and pointer poses at its time stamp. The pairer rewrites its one record for every
// frame, so a consumer that keeps a pose or the image takes its own reference.
#include "resources/pose_handle.h"

#include <cstdint>

struct vid_stat_t;

struct vidpos_stat_t {
    pose_handle probe_pose;            // with an active probe motor, the image plane's pose
    pose_handle pointer_pose;          // null when no two pointer samples bracket the frame
    std::int32_t pointer_status = 3;   // 0 seen, 1 partly out, 2 out of the volume, 3 none
    const vid_stat_t* frame = nullptr; // the image source's record
    bool gate = false;                 // keep the frame
    bool in_sweep = true;              // false for motor frames before the first sweep start
};

struct paired_frame;

// The views' reading of a paired record; a null record gives an empty reading.
paired_frame read_paired_frame(const vidpos_stat_t* pair);
