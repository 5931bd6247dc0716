/*
 * Converts wheel and drag movements into a new zoom, perspective angle or turn, without keeping
 * state between calls. Zooms leave through bounded_zoom and angles through within_angles, even
 * when the wheel has not moved.
 */
#include "outline/mouse_zoom.h"

#include "outline/outline_alerts.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double smallest_factor = 1.0 / 20;
constexpr double largest_factor = 20;

long within_angles(long angle)
{
    return std::clamp(angle, 0L, 90L);
}

} // namespace

double wheel_zoom(double zoom, double scroll_zoom, int rotation, int delta)
{
    if (rotation == 0 || delta == 0)
        return bounded_zoom(zoom);
    // At a setting of 10, a notch down gives 0.9 and a notch up 1 / 0.9, so the two cancel.
    const double step = scroll_zoom * rotation / (100.0 * delta);
    // A notch down multiplies by 1 + step, a notch up divides by 1 - step; both shrink toward
    // zero or below at large settings, hence the bounds on the factor.
    const double factor = rotation < 0 ? std::max(1 + step, smallest_factor)
                                       : 1.0 / std::max(1 - step, smallest_factor);
    return bounded_zoom(zoom * std::min(factor, largest_factor));
}

long wheel_view_angle(long angle, double scroll_zoom, int rotation, int delta)
{
    if (rotation == 0 || delta == 0)
        return within_angles(angle);
    const double change = std::trunc(scroll_zoom * rotation / delta);
    // The first clamp works on the double, keeping a huge change from overflowing the conversion
    // to long.
    return within_angles(static_cast<long>(std::clamp(angle - change, -1.0, 91.0)));
}

double drag_zoom(double start_zoom, int press_x, int x)
{
    // Both branches give start_zoom at c = 0, and the divisor 1 + c is never below 1.
    const double c = (press_x - x) / 100.0;
    return bounded_zoom(press_x - x < 0 ? (1 - c) * start_zoom : start_zoom / (1 + c));
}

long drag_view_angle(long angle, int press_x, int x)
{
    // Integer division ignores movements under 3 pixels; 10 pixels to the left take off 3 degrees.
    return within_angles(angle - (press_x - x) / 3);
}

drag_turn left_drag_turn(int dx, int dy)
{
    // Converting before multiplying keeps the squares from overflowing int.
    return {std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy), static_cast<double>(dy),
            static_cast<double>(dx)};
}
