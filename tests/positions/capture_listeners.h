// Listeners of the capture events that keep what each publication carried: what the tests of
// the position-sensor layer, the pairer and the real-time kits read.
#pragma once

#include "positions/pos_stat.h"
#include "positions/vidpos_stat.h"
#include "acquisition/vid_stat.h"
#include "resources/base_res.h"
#include "resources/pose_t.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

// Calls `take` after every publication of `event` for as long as it lives.
class event_listener final : public base_functor {
public:
    event_listener(base_res_t* event, std::function<void()> take) : event(event), take(std::move(take))
    {
        event->add_proc(this);
    }
    ~event_listener() { detach(); }
    event_listener(const event_listener&) = delete;
    event_listener& operator=(const event_listener&) = delete;

    void detach() { event->remove_proc(this); }
    void operator()() override { take(); }

private:
    base_res_t* event;
    std::function<void()> take;
};

struct sample {
    std::uint64_t time;
    pose_t pose;
    std::int32_t status;
};

// Every sample published on a capture event, seen or not.
class sample_listener {
public:
    template <typename Event>
    explicit sample_listener(Event* event)
        : listener(event, [this, event] {
              const pos_stat_t* record = event->read();
              samples.push_back({record->time, record->pose ? *record->pose.pose() : pose_t{}, record->status});
          })
    {
    }
    void detach() { listener.detach(); }

    std::vector<sample> samples;

    // The samples of the sensor seen, and the number of samples marked missing.
    std::vector<sample> seen() const
    {
        std::vector<sample> kept;
        std::copy_if(samples.begin(), samples.end(), std::back_inserter(kept),
                     [](const sample& s) { return s.status == pos_seen; });
        return kept;
    }
    std::size_t missing() const
    {
        return static_cast<std::size_t>(
            std::count_if(samples.begin(), samples.end(), [](const sample& s) { return s.status == pos_not_seen; }));
    }

private:
    event_listener listener;
};

// A pose and its time: a sample's, or a frame's paired probe pose.
struct timed_pose {
    std::uint64_t time;
    pose_t pose;
};

// Every pair the pairer published on `event` (RES_LIVE_POS_CAPTURE_EVENT): the frame's time
// and the probe's pose.
class paired_poses {
public:
    template <typename Event>
    explicit paired_poses(Event* event)
        : listener(event, [this, event] {
              const vidpos_stat_t* pair = event->read();
              pairs.push_back({pair->frame->time, *pair->probe_pose.pose()});
          })
    {
    }

    std::vector<timed_pose> pairs;

private:
    event_listener listener;
};
