/*
 * Turns mouse drags and arrow keys into quaternions, and quaternions into a new position of a
 * plane. A drag is lifted onto a ball, where its chord gives the axis and angle; turn_plane
 * carries such a turn from the eye frame into the world and rebuilds the plane about its unchanged
 * centre. The matrices act on row vectors, which fixes the signs of the axes and the order of
 * products. The only state is the product counter.
 */
#include "outline/trackball_rotation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double ball_radius = 10.0;

// Shared by every trackball, as the renormalisation rhythm is program-wide.
int products_since_renormalising = 0;

double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}

quaternion about_axis(const point3& axis, double angle)
{
    const double s = std::sin(angle / 2);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

} // namespace

double project_to_trackball(double r, double x, double y)
{
    // With r = 10 the sheets meet at d = 7.07, where both give 7.07, so the height has no jump.
    // The centre, d = 0, takes the ball branch and never reaches the division.
    const double d = std::sqrt(x * x + y * y);
    const double edge = r / std::numbers::sqrt2;
    if (d < edge)
        return std::sqrt(r * r - d * d);
    return edge * edge / d;
}

quaternion quaternion_from_drag(double p1x, double p1y, double p2x, double p2y)
{
    if (p1x == p2x && p1y == p2y)
        return {};
    const point3 P1{p1x, p1y, project_to_trackball(ball_radius, p1x, p1y)};
    const point3 P2{p2x, p2y, project_to_trackball(ball_radius, p2x, p2y)};
    // P2 x P1 rather than P1 x P2 suits row vectors: a drag to the right gives an axis along -y,
    // as the right arrow key does.
    const point3 axis = point3_unit(cross_product(P2, P1));
    // Half the chord over the radius is the sine of half the turn: a chord of 10 gives 0.5, so 60
    // degrees. Beyond 1, asin would return NaN.
    const double t = std::clamp(length(point3_sub(P1, P2)) / (2 * ball_radius), -1.0, 1.0);
    return about_axis(axis, 2 * std::asin(t));
}

quaternion quaternion_multiply(const quaternion& i, const quaternion& c)
{
    // The vector part holds c x i, so this is the Hamilton product c i, which on row vectors
    // applies c first.
    quaternion p{i.x * c.w + c.x * i.w + (c.y * i.z - c.z * i.y), i.y * c.w + c.y * i.w + (c.z * i.x - c.x * i.z),
                 i.z * c.w + c.z * i.w + (c.x * i.y - c.y * i.x), i.w * c.w - (i.x * c.x + i.y * c.y + i.z * c.z)};
    if (++products_since_renormalising > 97) {
        products_since_renormalising = 0;
        const double s = p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w;
        if (s > 0) {
            p.x /= s;
            p.y /= s;
            p.z /= s;
            p.w /= s;
        }
    }
    return p;
}

int quaternion_product_count()
{
    return products_since_renormalising;
}

mtx quaternion_to_matrix(const quaternion& q)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // Needs a unit quaternion. For 90 degrees about z the first row is (0, -1, 0), so x goes to
    // -y.
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 0},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0},
             {0, 0, 0, 1}}};
}

std::optional<plane_values> turn_plane(const quaternion& q, const double* view_modelview, const point3& normal,
                                       const point3& centre, const point3& up_point)
{
    mtx V;
    for (int i = 0; i < 16; ++i)
        V.m[i / 4][i % 4] = view_modelview[i];
    V.m[3][0] = V.m[3][1] = V.m[3][2] = 0;  // directions only
    // Conjugating q with the view's rotation expresses the eye-frame turn in world coordinates.
    const mtx T = mtx_multiply(mtx_rigid_inverse(V), mtx_multiply(quaternion_to_matrix(q), V));

    const point3 n = point3_unit(mtx_transform_point(T, normal));
    const point3 turned_up = mtx_transform_point(T, point3_sub(up_point, centre));
    // Removing the part along n keeps the up point in the new plane despite rounding.
    const point3 in_plane = point3_sub(turned_up, point3_scale(point3_dot(n, turned_up), n));
    const double up_length = length(in_plane);
    // An up vector along the normal leaves only rounding in the plane: no direction to keep.
    if (!(up_length > 1e-12 * length(turned_up)) || !std::isfinite(up_length) || !std::isfinite(length(n)))
        return std::nullopt;
    // The constant is recomputed so that the centre stays on the plane: centre (0, 0, 5) with
    // normal z gives -5.
    return plane_values{n, -point3_dot(centre, n), centre, point3_add(centre, point3_scale(1 / up_length, in_plane))};
}

std::optional<quaternion> arrow_key_turn(arrow_key key, bool shift, long degrees)
{
    if (degrees == 0)
        return std::nullopt;
    // Without Shift the keys turn about the eye frame's y (left, right) or x (up, down) axis;
    // with Shift all four twist about z, toward the viewer.
    struct turn {
        int axis;  // 0 x, 1 y, 2 z
        double sign;
    };
    static constexpr turn plain[] = {{1, 1}, {1, -1}, {0, 1}, {0, -1}};
    static constexpr turn shifted[] = {{2, -1}, {2, 1}, {2, -1}, {2, 1}};
    // The tables are indexed by the enum value, so their rows must stay in the order left, right,
    // up, down.
    const turn t = (shift ? shifted : plain)[static_cast<int>(key)];
    const double angle = t.sign * degrees * std::numbers::pi / 180;
    // Two of the three stay identity, so the result is the single turn, yet the shared counter
    // advances by two.
    quaternion single[3];
    single[t.axis] = about_axis({t.axis == 0 ? 1.0 : 0.0, t.axis == 1 ? 1.0 : 0.0, t.axis == 2 ? 1.0 : 0.0}, angle);
    return quaternion_multiply(quaternion_multiply(single[1], single[0]), single[2]);
}
