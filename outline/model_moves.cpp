/*
 * Turns mouse input on the fitted shape model into transforms: model_drag_step makes a step in eye
 * coordinates, moved_registration applies it about the model's centre, and model_wheel_factor
 * gives a scale factor. All matrices are for row vectors, and mtx_multiply(a, b) applies b first,
 * so the products read from right to left.
 */
#include "outline/model_moves.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double smallest_factor = 1.0 / 20;
constexpr double largest_factor = 20;

// The rotation block of a GL modelview as a row-vector transform: GL's column-order numbers
// read row by row.
mtx rotation_of(const double* gl)
{
    mtx out = mtx_identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = gl[r * 4 + c];
    return out;
}

} // namespace

mtx axis_rotation(double degrees, const point3& axis)
{
    const double length = std::sqrt(point3_dot(axis, axis));
    if (length == 0)
        return mtx_identity();
    const point3 a = point3_scale(1 / length, axis);
    const double t = degrees * M_PI / 180, c = std::cos(t), s = std::sin(t), k = 1 - c;
    // Rodrigues' matrix for column vectors, stored transposed for row vectors.
    const double column[3][3] = {{c + a.x * a.x * k, a.x * a.y * k - a.z * s, a.x * a.z * k + a.y * s},
                                 {a.y * a.x * k + a.z * s, c + a.y * a.y * k, a.y * a.z * k - a.x * s},
                                 {a.z * a.x * k - a.y * s, a.z * a.y * k + a.x * s, c + a.z * a.z * k}};
    // A turn of 90 degrees about z puts 1 in m[0][1], which takes the row vector (1, 0, 0) to (0,
    // 1, 0).
    mtx out = mtx_identity();
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            out.m[r][col] = column[col][r];
    return out;
}

mtx model_drag_step(int dx, int dy, model_drag_button button, double x_scale, double zoom)
{
    switch (button) {
    case model_drag_button::left:
        // A drag of dx = 3, dy = 4 turns by 5 degrees about (4, 3, 0).
        return axis_rotation(std::hypot(dx, dy), {static_cast<double>(dy), static_cast<double>(dx), 0});
    case model_drag_button::middle: return axis_rotation(dx + dy, {0, 0, 1});
    case model_drag_button::right:
    // Dividing by the zoom, which must not be zero, makes the same drag move the model half as far
    // at zoom 2. Window y runs downwards, hence the minus sign.
    default: return mtx_translation(10 * x_scale * dx / zoom, -10 * x_scale * dy / zoom, 0);
    }
}

mtx moved_registration(const mtx& registration, const point3& model_centroid, const double* view_modelview,
                       const mtx& step)
{
    const point3 c = mtx_transform_point(registration, model_centroid);
    // Only the rotation is taken: the model is already centred on the origin, and the rigid
    // inverse must undo exactly this matrix. A pure turn therefore leaves the centre c where it
    // was.
    const mtx view = rotation_of(view_modelview);
    // Registration, to the centre, into the eye frame, the step, back out, back from the centre.
    mtx out = mtx_multiply(mtx_translation(-c.x, -c.y, -c.z), registration);
    out = mtx_multiply(view, out);
    out = mtx_multiply(step, out);
    out = mtx_multiply(mtx_rigid_inverse(view), out);
    return mtx_multiply(mtx_translation(c.x, c.y, c.z), out);
}

double model_wheel_factor(int rotation, int delta)
{
    if (rotation == 0 || delta == 0)
        return 1.0;
    // One notch up gives 1 / 0.95, about 1.053. At 20 notches shrink reaches 0, and its floor of
    // 1/20 holds the factor at 20.
    const double shrink = 1 - rotation / (20.0 * delta);
    return std::clamp(1 / std::max(shrink, smallest_factor), smallest_factor, largest_factor);
}
