// The poses the position-sensor layer publishes for the probe, seen ones only, with their time
// stamps: what the real-time kits compare with the path.
#pragma once

#include "capture_listeners.h"

#include "positions/pose_queue.h"
#include "resources/resource_record.h"

#include <cstdint>
#include <vector>

class published_poses {
public:
    published_poses()
        : listener(res->position_capture_event, [this] {
              const pos_stat_t* record = res->position_capture_event->read();
              if (record->pose && record->status == pos_seen)
                  poses.push_back({record->time, *record->pose.pose()});
              else if (record->status == pos_not_seen)
                  missing.push_back(record->time);
              if (const std::uint64_t spacing = published_pose_queue().nominal_spacing(); spacing != 0)
                  nominal_spacing = spacing;
          })
    {
    }

    std::vector<timed_pose> poses;
    // The times of the samples published as missing, and the source's usual spacing last said.
    std::vector<std::uint64_t> missing;
    std::uint64_t nominal_spacing = 0;

private:
    event_listener listener;
};
