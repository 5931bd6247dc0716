#pragma once
// The virtual trackball's arithmetic: drags lifted onto a ball become quaternions, quaternions
// become transforms, and a turn made in the 3-D view's eye frame turns a reslice plane about
// its centre. Plain functions, no window.
#include "outline/view_vectors.h"
#include "resources/mtx.h"
#include "resources/point3.h"

#include <optional>

// A turn: vector part (x, y, z) and scalar part w. Angle t about unit axis a is (a sin(t/2), cos(t/2)).
struct quaternion {
    double x = 0, y = 0, z = 0, w = 1;
};

// A plane as the reslice engine takes it: n.p + constant = 0, the image centre and the up point.
struct plane_values {
    point3 normal;
    double constant = 0.0;
    point3 centre;
    point3 up_point;
};

// Height of (x, y) on a ball of radius r continued by a hyperbolic sheet beyond r/sqrt(2).
double project_to_trackball(double r, double x, double y);

// The turn of a drag from p1 to p2 on a ball of radius 10; identity when the points are equal.
quaternion quaternion_from_drag(double p1x, double p1y, double p2x, double p2y);

// The turn `current` followed by `increment`. Every 98th product, counted over all trackballs,
// is divided by its sum of squares to keep rounding from growing the turn.
quaternion quaternion_multiply(const quaternion& increment, const quaternion& current);
// Products made since the last renormalisation (0 to 97).
int quaternion_product_count();

// Rotation as a transform applied to row vectors; the same 16 numbers serve as a GL matrix.
mtx quaternion_to_matrix(const quaternion& q);

// The plane turned about its centre by q as q turns the eye frame of the view whose modelview
// (GL column order) is given. The new up point is one centimetre from the centre. Nothing when
// the turned up vector has no length left in the new plane, so no undefined plane is made.
std::optional<plane_values> turn_plane(const quaternion& q, const double* view_modelview, const point3& normal,
                                       const point3& centre, const point3& up_point);

// Arrow keys' turns in the eye frame, `degrees` per press: nothing for a step of 0 or another key.
std::optional<quaternion> arrow_key_turn(arrow_key key, bool shift, long degrees);
