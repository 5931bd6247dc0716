// Every serial tracker family as the tests on a loaded machine run it: at 115200 baud, a Polaris
// counting 60 frames a second and a Vicra 20.
#pragma once

#include "platform/simulated_tracker.h"
#include "positions/position_source_types.h"

struct loaded_tracker_family {
    const char* name;
    simulated_tracker_model model;
    int detect;
    long speed;
    int polaris_rate;
};

inline const loaded_tracker_family loaded_tracker_families[] = {
    {"fastrak", simulated_tracker_model::fastrak, pos_detect_auto, 115200, 60},
    {"liberty", simulated_tracker_model::liberty, pos_detect_patriot, 115200, 60},
    {"patriot", simulated_tracker_model::patriot, pos_detect_patriot, 115200, 60},
    {"flock", simulated_tracker_model::flock, pos_detect_auto, 115200, 60},
    {"trakstar", simulated_tracker_model::trakstar, pos_detect_star, 115200, 60},
    {"polaris", simulated_tracker_model::polaris, pos_detect_polaris, 115200, 60},
    {"vicra", simulated_tracker_model::polaris, pos_detect_polaris, 115200, 20},
};

// What an exchange leaves open of its frame's time, for a device measuring every `period_ms`. A
// magnetic tracker's frame is measured up to a period before the device had the request, which
// it had within the request's time on the line (under 1 ms at 115200 baud) and the 3 ms a kept
// write call may take beyond it; its stamp lies in the same stretch. A Polaris's stamp is vouched
// for only while its counter leaves the frame's start open by 12.5 ms at most, within a frame.
inline double exchange_leaves_open_ms(simulated_tracker_model model, double period_ms)
{
    constexpr double write_call_allowed_ms = 3.0;
    const double vouched_ms = model == simulated_tracker_model::polaris ? 12.5 : 1.0;
    return period_ms + write_call_allowed_ms + vouched_ms;
}
