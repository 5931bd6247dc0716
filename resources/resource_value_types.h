#pragma once
// Values of resources that belong to the resource system itself: small enumerations and
// records held by gen_res_t, compared as 32-bit integers or field by field.
#include <cstdint>

// Level of the status-bar message (RES_ALERT_COLOUR).
enum alert_t : std::int32_t {
    alert_none = 0,
    alert_warning = 1,
    alert_error = 2,
};

// The two marked ends of a scale line in image pixels (RES_CALIB_SCALE_POINTS): first end
// (x1, y1), second end (x2, y2). Equal when all four doubles are equal (IEEE).
struct scale_point_pos_t {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;

    bool operator==(const scale_point_pos_t&) const = default;
};

// An end at -10 is not marked yet: the value of RES_CALIB_SCALE_POINTS until one is.
inline constexpr scale_point_pos_t unset_scale_points{-10.0, -10.0, -10.0, -10.0};
