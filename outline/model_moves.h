#pragma once
// Moving the fitted shape model with the mouse in the 3-D view: a drag turns the model about
// its own centre in screen axes or slides it across the screen, Ctrl + wheel scales it and R
// mirrors it. The model's registration is reached through the access the shape-model library
// installs; without it the gestures do nothing.
#include "resources/mtx.h"
#include "resources/point3.h"

#include <functional>

struct shape_model_access {
    // The registration (row vectors, model millimetres to world) and the model's centroid in
    // model coordinates; false when no model is fitted.
    std::function<bool(mtx& registration, point3& centroid)> read;
    // Sets the registration with its linear part scaled by `factor` and rebuilds the model surface.
    std::function<void(const mtx& registration, double factor)> set_scaled_registration;
    // Mirrors the registration and rebuilds the model surface.
    std::function<void()> reflect;
};

inline shape_model_access& installed_shape_model_access()
{
    static shape_model_access access;
    return access;
}

// The Fit shape model task page, on which the view's gestures move the model.
inline constexpr long fit_model_task_page = 11;

enum class model_drag_button { left, middle, right };

// The row-vector transform of a turn by `degrees` about `axis`, as glRotated turns; the
// identity for a zero axis.
mtx axis_rotation(double degrees, const point3& axis);

// The drag step in eye coordinates: the left button turns by sqrt(dx^2 + dy^2) degrees about
// (dy, dx, 0), the middle by dx + dy degrees about the viewing axis, the right slides by
// (10 x_scale dx / zoom, -10 x_scale dy / zoom, 0).
mtx model_drag_step(int dx, int dy, model_drag_button button, double x_scale, double zoom);

// The registration after `step`, made in the eye frame of the view whose modelview (GL column
// order) is given, about the model's centre as the registration places it.
mtx moved_registration(const mtx& registration, const point3& model_centroid, const double* view_modelview,
                       const mtx& step);

// Ctrl + wheel: 1 / (1 - r / (20 w)), kept within 1/20 .. 20 whatever the rotation.
double model_wheel_factor(int rotation, int delta);
