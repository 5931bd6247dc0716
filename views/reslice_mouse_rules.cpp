/*
 * Turns pointer movement and window sizes into zoom, scroll and tilt, keeping no state. Drag and
 * wheel zoom both scale the zoom held at the press, so repeated calls do not compound while the
 * caller passes the same value. zoom_scroll needs that press zoom together with the new one.
 */
#include "views/reslice_mouse_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double fit_zoom(int client_width, int client_height, int image_width, int image_height)
{
    if (client_width < 1 || client_height < 1 || image_width < 1 || image_height < 1)
        return 1.0;
    return std::min(static_cast<double>(client_height) / image_height, static_cast<double>(client_width) / image_width);
}

double view_drag_zoom(double press_zoom, int press_x, int x)
{
    const double d = (press_x - x) / 100.0;
    return d < 0.0 ? (1.0 - d) * press_zoom : press_zoom / (1.0 + d);
}

std::optional<double> view_wheel_zoom(double press_zoom, long percent, int rotation, int delta)
{
    if (delta == 0 || rotation == 0)
        return std::nullopt;
    const double k = std::clamp(static_cast<double>(percent) * rotation / (static_cast<double>(delta) * 100.0), -0.9, 0.9);
    // Opposite notches cancel: at 20 percent one multiplies by 0.8 and the other divides by 0.8.
    return rotation < 0 ? (1.0 + k) * press_zoom : press_zoom / (1.0 - k);
}

int zoom_scroll(int press_scroll, int press_position, double zoom, double press_zoom, int position, int zoomed,
                int client)
{
    const int wanted = static_cast<int>((press_scroll + press_position) * zoom / press_zoom - position);
    return std::max(0, std::min(wanted, zoomed - client));
}

tilt_choice tilt_for(bool horizontal, int moved)
{
    // Rounds to the nearest of five steps each way: 40 pixels give 2.2, so step 2, slice 6 when
    // horizontal; -40 gives slice 3 at the same angle.
    const int n = std::clamp(static_cast<int>(std::floor(moved / 200.0 * 11.0 + 0.5)), -5, 5);
    if (n == 0)
        return {};
    const int m = std::abs(n);
    tilt_choice choice;
    choice.angle = m * static_cast<double>(static_cast<float>(std::numbers::pi / 20.0));
    if (horizontal)
        choice.slice = n < 0 ? 5 - m : 4 + m;
    else
        choice.slice = n < 0 ? 15 - m : 14 + m;
    return choice;
}
