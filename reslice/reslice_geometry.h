#pragma once
// The pixel geometry of a reslice description: square pixels of side s (the frame x scale),
// right axis R = U x n, pixel y growing along the up axis U.
#include "reslice/reslice_info.h"
#include "resources/point3.h"

struct plane_axes {
    point3 origin;   // world point of pixel (0, 0)
    point3 right;    // R
    point3 up;       // U
    point3 normal;   // n
    double scale = 0.0;
};

point3 point3_cross(const point3& a, const point3& b);
point3 to_point3(const std::array<double, 3>& a);
std::array<double, 3> to_array(const point3& p);

// A record whose up point equals its centre has no up direction: U and R are then zero.
plane_axes plane_axes_of(const reslice_info& plane, double scale);
point3 pixel_to_world(const plane_axes& axes, double x, double y, double z);
// (x, y) in pixels and the signed distance from the plane.
point3 world_to_pixel(const plane_axes& axes, const point3& p);
