#pragma once
// Scroll bar arithmetic of the outline view: which bars the zoomed scene needs, where they
// stand, and where a scroll event moves them. Plain numbers so that the rules are testable.
enum class scroll_step { thumb_track, thumb_release, bottom, top, page_down, page_up, line_down, line_up };

struct scroll_bar_layout {
    int scene_pixels = 0;       // zoom x scene size / RES_XSCALE, truncated
    bool horizontal = false;
    bool vertical = false;
    int horizontal_position = 0;
    int vertical_position = 0;
};

struct scroll_inputs {
    double zoom = 1.0;
    double scene_size = 10.0;
    double xscale = 0.01;
    int outer_width = 1, outer_height = 1;    // window size with the bars
    int client_width = 1, client_height = 1;  // without them
    double fraction_x = 0.5, fraction_y = 0.5;
};

scroll_bar_layout lay_out_scroll_bars(const scroll_inputs& in);

// The new position of a bar at `position` with `range` and `thumb` after a step; a thumb
// track goes to `event_position`.
int scrolled_position(scroll_step step, int position, int range, int thumb, int event_position);

// position / (range - client): the fraction the bar stands at, in single precision. A bar
// whose range does not exceed the client (nothing to scroll) stands in the middle.
double scroll_fraction(int position, int range, int client);
