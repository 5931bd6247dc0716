// The poses the position-sensor layer publishes for the probe, seen ones only, with their time
// stamps: what the real-time kits compare with the path.
#pragma once

#include "positions/posinfo.h"
#include "resources/resource_record.h"

#include <cstdint>
#include <vector>

struct published_pose {
    std::uint64_t time;
    pose_t pose;
};

class published_poses {
public:
    published_poses() : proc(this, &published_poses::take) { res->position_capture_event->read(&proc); }
    ~published_poses() { res->position_capture_event->remove_proc(&proc); }
    published_poses(const published_poses&) = delete;
    published_poses& operator=(const published_poses&) = delete;

    std::vector<published_pose> poses;

private:
    void take()
    {
        const pos_stat_t* record = res->position_capture_event->read();
        if (record->pose && record->status == pos_seen)
            poses.push_back({record->time, *record->pose.pose()});
    }
    pmf_functor<published_poses> proc;
};
