#pragma once
// The calipers of the Measure tool (RES_CALIPERS): two points in the owning view's own
// coordinates, whether each is placed, and the view that owns them. Copied whole, never
// compared.
#include <cstdint>

struct calipers_t {
    double first_x = 0.0;
    double first_y = 0.0;
    double second_x = 0.0;
    double second_y = 0.0;
    bool first_set = false;
    bool second_set = false;
    std::int32_t view = 0;  // 0 review window, 1 lower centre view, 2 lower right view
};
