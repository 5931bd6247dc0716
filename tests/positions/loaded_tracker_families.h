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
