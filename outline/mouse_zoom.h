#pragma once
// The outline view's mouse arithmetic: wheel and drag zoom, perspective angle changes, the
// turn of a left-button drag. Every zoom it gives is positive and finite whatever the
// settings (RES_SCROLL_ZOOM may be as large as 100).

// One wheel event of rotation r and delta w at RES_SCROLL_ZOOM s: a notch multiplies (down)
// or divides (up) the zoom by 1 - s / 100, the factor kept within [1/20, 20].
double wheel_zoom(double zoom, double scroll_zoom, int rotation, int delta);
// Shift + wheel: the perspective angle less trunc(s x r / w), within 0..90.
long wheel_view_angle(long angle, double scroll_zoom, int rotation, int delta);

// Zoom drag: 100 pixels to the right doubles the zoom of the press, 100 to the left halves it.
double drag_zoom(double start_zoom, int press_x, int x);
// Angle drag: the angle less (press_x - x) / 3 (truncated), within 0..90.
long drag_view_angle(long angle, int press_x, int x);

// A left-button turn: one degree per pixel about the axis (dy, dx, 0).
struct drag_turn {
    double degrees = 0;
    double axis_x = 0, axis_y = 0;
};
drag_turn left_drag_turn(int dx, int dy);
