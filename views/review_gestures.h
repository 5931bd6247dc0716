#pragma once
// The review view's mouse gestures in progress, which the overlays show: set by the mouse
// tools, read by the paint.
struct image_point {
    double x = 0.0, y = 0.0;
};

struct review_gestures {
    bool moved = false;         // moved beyond the pick tolerance since the press
    image_point press_point;    // image position of the last press or window entry
    bool second_image = false;  // the gesture began on the second image of the dual RF display
    bool scroll_drag = false;   // pan
    bool zoom_drag = false;     // drag zoom
    int press_window_x = 0, press_window_y = 0;
    int press_scroll_x = 0, press_scroll_y = 0;
    double press_zoom = 1.0;
    bool dicom_window_drag = false;  // window/level drag of 16-bit data
    double press_window_centre = 0.0, press_window_width = 0.0;
    bool region_select = false;
    bool mask_mode = false;
    image_point region_corner_a, region_corner_b;

    // A gesture holds the mouse: tool presses and wheel turns are not handled.
    bool any_running() const { return dicom_window_drag || scroll_drag || zoom_drag || region_select; }
};
