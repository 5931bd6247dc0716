// The poses the position-sensor layer publishes for the probe, seen ones only, with their time
// stamps: what the real-time kits compare with the path.
#pragma once

#include "capture_listeners.h"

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
          })
    {
    }

    std::vector<timed_pose> poses;

private:
    event_listener listener;
};
