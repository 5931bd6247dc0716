// What every tracker decoder promises its publisher, checked on each fuzz input: a sample
// given as seen has finite values within the device's range, stated here from the devices'
// own documents rather than taken from the decoders. A failure ends the run with a message.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "positions/pos_stat.h"
#include "positions/serial_tracker.h"

// The range of one device: the farthest a position lies from its origin (cm).
struct device_range {
    const char* device;
    double reach_cm;
};

[[noreturn]] inline void fuzz_check_failed(const char* device, const char* what, const pose_t& pose)
{
    std::fprintf(stderr, "fuzz check failed: %s published %s: %g %g %g cm, %g %g %g degrees\n", device, what, pose.x,
                 pose.y, pose.z, pose.azimuth, pose.elevation, pose.roll);
    std::abort();
}

inline void check_seen_pose(const device_range& range, const pose_t& pose)
{
    const double values[6] = {pose.x, pose.y, pose.z, pose.azimuth, pose.elevation, pose.roll};
    for (double v : values)
        if (!std::isfinite(v))
            fuzz_check_failed(range.device, "a value that is not finite", pose);
    if (std::sqrt(values[0] * values[0] + values[1] * values[1] + values[2] * values[2]) > range.reach_cm)
        fuzz_check_failed(range.device, "a position beyond its reach", pose);
    if (std::abs(pose.azimuth) > 180 || std::abs(pose.roll) > 180 || std::abs(pose.elevation) > 90)
        fuzz_check_failed(range.device, "an angle outside its range", pose);
}

// The samples a decoded reply gives the publisher: any wanted one not marked unseen must be a
// pose within the range, and a garbled reply gives none as seen.
inline void check_published(const device_range& range, int result, const tracker_samples& samples)
{
    if (result == tracker_reply_incomplete)
        return;
    const pos_stat_t* records[2] = {samples.probe_wanted ? &samples.probe : nullptr,
                                    samples.pointer_wanted ? &samples.pointer : nullptr};
    for (const pos_stat_t* record : records) {
        if (record == nullptr || record->status == pos_not_seen || result == -1)
            continue;
        if (samples.garbled)
            fuzz_check_failed(range.device, "a garbled reply as seen", record->pose ? *record->pose.pose() : pose_t{});
        if (!record->pose)
            fuzz_check_failed(range.device, "a seen sample without a pose", pose_t{});
        check_seen_pose(range, *record->pose.pose());
    }
}
