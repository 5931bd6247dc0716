/*
 * Turns the zoom, scroll position and window size into the planes of a view volume around the
 * scene, shrinking the window rectangle to the near plane when a view angle is set.
 */
#include "outline/outline_projection.h"

#include <cmath>
#include <numbers>

outline_frustum compute_outline_frustum(const projection_inputs& in)
{
    outline_frustum f;
    const double s = in.zoom / in.xscale;
    const double ww = in.client_width / s;
    const double hh = in.client_height / s;
    const double half = in.scene_size / 2;
    if (in.scene_size > ww) {
        f.left = in.scroll_x / s - half;
        f.right = f.left + ww;
    } else {
        f.left = -ww / 2;
        f.right = ww / 2;
    }
    if (in.scene_size > hh) {
        // Scroll positions count downwards from the scene's top while y grows upwards, hence the
        // subtraction.
        f.top = half - in.scroll_y / s;
        f.bottom = f.top - hh;
    } else {
        f.bottom = -hh / 2;
        f.top = hh / 2;
    }
    if (in.view_angle == 0) {
        f.near_plane = 0;
        f.far_plane = in.scene_size;
        f.eye_distance = half;
        return f;
    }
    const double d = half / std::tan(in.view_angle * std::numbers::pi / 360.0);
    // Dividing by k carries the rectangle from the centre's depth to the near plane. With half 5
    // and 60 degrees, d is 8.66, k is 2.37 and the near plane is 3.66. At 90 degrees d equals
    // half, and the 16 branch avoids a division by zero.
    const double k = d / 16 > d - half ? 16.0 : d / (d - half);
    f.perspective = true;
    f.left /= k;
    f.right /= k;
    f.bottom /= k;
    f.top /= k;
    f.near_plane = d / k;
    f.far_plane = half + d;
    f.eye_distance = d;
    return f;
}
