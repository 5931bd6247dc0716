/*
 * Computes the scene's size in pixels, decides from it which scroll bars are needed, and converts
 * between bar positions and scroll fractions. The fraction is what outlasts a zoom: it is turned
 * back into a position whenever the layout is computed for a new range.
 */
#include "outline/outline_scrolling.h"

#include <cmath>
#include <limits>

namespace {

// Zoom and scene size are kept positive and finite, but a product far beyond the int range
// must still not wrap.
int truncated_pixels(double value)
{
    // Written as a negation so that NaN also gives 0 instead of reaching the cast.
    if (!(value > 0))
        return 0;
    if (value >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

int position_at(int scene_pixels, int client, double fraction)
{
    // The subtraction is done in double and 0.5 rounds to the nearest pixel: 1000 scene pixels,
    // client 400 and fraction 0.5 give position 300.
    return static_cast<int>((static_cast<double>(scene_pixels) - client) * fraction + 0.5);
}

} // namespace

scroll_bar_layout lay_out_scroll_bars(const scroll_inputs& in)
{
    scroll_bar_layout out;
    const int v = truncated_pixels(in.zoom * in.scene_size / in.xscale);
    out.scene_pixels = v;
    // One bar takes room from the other direction. With an 800 x 600 window, client width 780 and
    // v = 790, the scene fits 800, but the vertical bar it needs leaves only 780, so the
    // horizontal bar is needed too.
    out.horizontal = v > in.outer_width || (v > in.outer_height && v > in.client_width);
    out.vertical = v > in.outer_height || (v > in.outer_width && v > in.client_height);
    out.horizontal_position = position_at(v, in.client_width, in.fraction_x);
    out.vertical_position = position_at(v, in.client_height, in.fraction_y);
    return out;
}

int scrolled_position(scroll_step step, int p, int r, int t, int event_position)
{
    switch (step) {
    case scroll_step::thumb_track:
        return event_position;
    case scroll_step::thumb_release:
        return p;
    case scroll_step::bottom:
        return r - t;
    case scroll_step::top:
        return 0;
    case scroll_step::page_down:
        // Stops at the last position, r - t: with r = 1000 and t = 300, a page down from 450 lands
        // on 700, not 750.
        return p >= r - 2 * t ? r - t : p + t;
    case scroll_step::page_up:
        return p > t ? p - t : 0;
    case scroll_step::line_down:
        return p < r - t ? p + 1 : r - t;
    case scroll_step::line_up:
        return p >= 1 ? p - 1 : 0;
    }
    return p;
}

double scroll_fraction(int position, int range, int client)
{
    if (range <= client)
        return 0.5;
    // Inverse of position_at: position 300 of range 1000 with client 400 gives 0.5 again.
    return static_cast<float>(position) / static_cast<float>(range - client);
}
