#pragma once
// The mouse arithmetic of the centre and corner views: zoom to fit, drag and wheel zoom, the
// scroll that keeps the point under the pointer fixed, and the tilted slice a drag chooses.
#include <optional>

// The zoom that fits the image into the window; an image or window without pixels gives 1.
double fit_zoom(int client_width, int client_height, int image_width, int image_height);

// Drag zoom: 100 window pixels right of the press double the zoom, 100 left halve it.
double view_drag_zoom(double press_zoom, int press_x, int x);

// Wheel zoom by `percent` per notch: none for a wheel delta of 0; the step stays within
// (-0.9, 0.9) so the zoom stays positive.
std::optional<double> view_wheel_zoom(double press_zoom, long percent, int rotation, int delta);

// The scroll offset on one axis that keeps the image point under the press under the pointer.
int zoom_scroll(int press_scroll, int press_position, double zoom, double press_zoom, int position, int zoomed,
                int client);

// The slice of a thick reslice's stack a tilt drag of `moved` window pixels (press minus
// pointer) shows: -1 for the plain image, with its angle in radians.
struct tilt_choice {
    int slice = -1;
    double angle = 0.0;
};
tilt_choice tilt_for(bool horizontal, int moved);
