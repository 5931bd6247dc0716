#pragma once
// How the views read a paired capture record (the value of RES_LIVE_POS_CAPTURE_EVENT)
// without depending on its layout: the pairer installs a reader at start-up. Header only.
#include "resources/pose_handle.h"

#include <cstdint>
#include <functional>

struct vid_stat_t;
struct vidpos_stat_t;

struct paired_frame {
    const vid_stat_t* frame = nullptr;  // the frame record; null when the record holds none
    pose_handle probe_pose;             // null when no probe pose was found
    pose_handle pointer_pose;           // null when the record holds no pointer pose
    std::int32_t pointer_status = 3;    // 3: no pointer
    std::uint64_t time = 0;             // the frame's time stamp
};

using paired_frame_reader = std::function<paired_frame(const vidpos_stat_t*)>;

inline paired_frame_reader& installed_paired_frame_reader()
{
    static paired_frame_reader reader;
    return reader;
}
