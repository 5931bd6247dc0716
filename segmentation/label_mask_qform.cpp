#include "segmentation/label_mask_qform.h"

#include "resources/point3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

point3 cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}

// Rodrigues' rotation of `v` about the unit `axis` by `angle` radians.
point3 rotated(const point3& v, const point3& axis, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return point3_add(point3_add(point3_scale(c, v), point3_scale(s, cross(axis, v))),
                      point3_scale((1 - c) * point3_dot(axis, v), axis));
}

using parameters = std::array<double, 6>;

// Nelder and Mead's simplex search for a minimum of `f` from `start`, the simplex spanning
// `steps` at first; searched again from the best point found until that no longer improves it,
// as a search can stall on the creases of a largest-of function.
parameters simplex_minimum(const std::function<double(const parameters&)>& f, parameters start, const parameters& steps)
{
    constexpr std::size_t n = 6;
    double best = f(start);
    for (int round = 0; round < 20; ++round) {
        std::array<parameters, n + 1> p;
        std::array<double, n + 1> v;
        for (std::size_t k = 0; k <= n; ++k) {
            p[k] = start;
            if (k > 0)
                p[k][k - 1] += steps[k - 1];
            v[k] = f(p[k]);
        }
        for (int iteration = 0; iteration < 4000; ++iteration) {
            std::array<std::size_t, n + 1> order;
            for (std::size_t k = 0; k <= n; ++k)
                order[k] = k;
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
            const std::size_t low = order[0], high = order[n], next = order[n - 1];
            if (v[high] - v[low] <= 1e-14 * (1 + std::abs(v[low])))
                break;
            parameters centre{};
            for (std::size_t k = 0; k <= n; ++k)
                if (k != high)
                    for (std::size_t i = 0; i < n; ++i)
                        centre[i] += p[k][i] / n;
            const auto towards = [&](double t) {
                parameters q;
                for (std::size_t i = 0; i < n; ++i)
                    q[i] = centre[i] + t * (p[high][i] - centre[i]);
                return q;
            };
            const parameters reflected = towards(-1);
            const double fr = f(reflected);
            if (fr < v[low]) {
                const parameters expanded = towards(-2);
                const double fe = f(expanded);
                p[high] = fe < fr ? expanded : reflected;
                v[high] = std::min(fe, fr);
            } else if (fr < v[next]) {
                p[high] = reflected;
                v[high] = fr;
            } else {
                const parameters contracted = towards(fr < v[high] ? -0.5 : 0.5);
                const double fc = f(contracted);
                if (fc < std::min(fr, v[high])) {
                    p[high] = contracted;
                    v[high] = fc;
                } else {
                    for (std::size_t k = 0; k <= n; ++k)
                        if (k != low) {
                            for (std::size_t i = 0; i < n; ++i)
                                p[k][i] = p[low][i] + 0.5 * (p[k][i] - p[low][i]);
                            v[k] = f(p[k]);
                        }
                }
            }
        }
        const std::size_t low = std::size_t(std::min_element(v.begin(), v.end()) - v.begin());
        if (!(v[low] < best * (1 - 1e-9)))
            break;
        best = v[low];
        start = p[low];
    }
    return start;
}

// A rigid placement of the grid: rotated axes and voxel sizes.
struct rigid_axes {
    point3 axes[3];  // unit
    double sizes[3];
};

// The farthest any voxel lies from its exact place when the grid's centre is placed exactly:
// the misses grow linearly from the centre, so a corner is the farthest.
double worst_miss(const point3 exact[3], const rigid_axes& r, const double half[3])
{
    point3 miss[3];
    for (int a = 0; a < 3; ++a)
        miss[a] = point3_scale(half[a], point3_sub(point3_scale(r.sizes[a], r.axes[a]), exact[a]));
    double worst = 0;
    for (double sj : {-1.0, 1.0})
        for (double sk : {-1.0, 1.0})
            worst = std::max(worst, length(point3_add(miss[0], point3_add(point3_scale(sj, miss[1]), point3_scale(sk, miss[2])))));
    return worst;
}

// The quaternion (b, c, d) of a rotation given by its columns, as NIfTI-1 stores it: the
// first component not negative.
void quaternion_of(const point3 columns[3], double quatern[3])
{
    const double r[3][3] = {{columns[0].x, columns[1].x, columns[2].x},
                            {columns[0].y, columns[1].y, columns[2].y},
                            {columns[0].z, columns[1].z, columns[2].z}};
    double a = r[0][0] + r[1][1] + r[2][2] + 1, b = 0, c = 0, d = 0;
    if (a > 0.5) {
        a = 0.5 * std::sqrt(a);
        b = 0.25 * (r[2][1] - r[1][2]) / a;
        c = 0.25 * (r[0][2] - r[2][0]) / a;
        d = 0.25 * (r[1][0] - r[0][1]) / a;
    } else {
        const double xd = 1 + r[0][0] - (r[1][1] + r[2][2]);
        const double yd = 1 + r[1][1] - (r[0][0] + r[2][2]);
        const double zd = 1 + r[2][2] - (r[0][0] + r[1][1]);
        if (xd > 1) {
            b = 0.5 * std::sqrt(xd);
            c = 0.25 * (r[0][1] + r[1][0]) / b;
            d = 0.25 * (r[0][2] + r[2][0]) / b;
            a = 0.25 * (r[2][1] - r[1][2]) / b;
        } else if (yd > 1) {
            c = 0.5 * std::sqrt(yd);
            b = 0.25 * (r[0][1] + r[1][0]) / c;
            d = 0.25 * (r[1][2] + r[2][1]) / c;
            a = 0.25 * (r[0][2] - r[2][0]) / c;
        } else {
            d = 0.5 * std::sqrt(zd);
            b = 0.25 * (r[0][2] + r[2][0]) / d;
            c = 0.25 * (r[1][2] + r[2][1]) / d;
            a = 0.25 * (r[1][0] - r[0][1]) / d;
        }
        if (a < 0) {
            b = -b;
            c = -c;
            d = -d;
        }
    }
    quatern[0] = b;
    quatern[1] = c;
    quatern[2] = d;
}

} // namespace

label_mask_qform fit_label_mask_qform(const label_mask_grid& grid)
{
    point3 exact[3];
    double half[3];
    for (int a = 0; a < 3; ++a) {
        exact[a] = {grid.steps[a][0], grid.steps[a][1], grid.steps[a][2]};
        half[a] = double(grid.counts[a] - 1) / 2;
    }
    // Untilted: the frames' rows and columns and their normal, turned to the side they step to.
    rigid_axes base;
    for (int a = 0; a < 2; ++a) {
        base.sizes[a] = length(exact[a]);
        base.axes[a] = point3_unit(exact[a]);
    }
    point3 normal = point3_unit(cross(base.axes[0], base.axes[1]));
    if (point3_dot(normal, exact[2]) < 0)
        normal = point3_scale(-1, normal);
    base.axes[2] = normal;
    const double along = point3_dot(normal, exact[2]);
    const point3 slant = point3_sub(exact[2], point3_scale(along, normal));
    const point3 tilt_axis = point3_unit(cross(normal, slant));
    const double slant_angle = std::atan2(length(slant), along);

    // The axes turned by a rotation vector (radians) and the voxel sizes.
    const auto placement = [&](const parameters& p) {
        rigid_axes r = base;
        const point3 turn{p[0], p[1], p[2]};
        const double angle = length(turn);
        for (int a = 0; a < 3; ++a) {
            if (angle > 0)
                r.axes[a] = rotated(base.axes[a], point3_scale(1 / angle, turn), angle);
            r.sizes[a] = p[std::size_t(3 + a)];
        }
        return r;
    };
    const auto miss = [&](const parameters& p) { return worst_miss(exact, placement(p), half); };
    // Searched from frame 0's orientation and from tilts part and all of the way to the slant.
    const double step_mm = length(exact[2]);
    const parameters steps = {0.01, 0.01, 0.01, 0.01 * base.sizes[0], 0.01 * base.sizes[1], 0.01 * step_mm};
    parameters best = {0, 0, 0, base.sizes[0], base.sizes[1], along};
    if (length(slant) > 0)
        for (double part : {0.0, 0.5, 1.0}) {
            const point3 tilt = point3_scale(part * slant_angle, tilt_axis);
            const parameters found = simplex_minimum(miss, {tilt.x, tilt.y, tilt.z, base.sizes[0], base.sizes[1], step_mm}, steps);
            if (miss(found) < miss(best))
                best = found;
        }
    const rigid_axes fitted = placement(best);

    label_mask_qform q;
    q.worst_miss_mm = worst_miss(exact, fitted, half);
    point3 centre = {grid.first_voxel[0], grid.first_voxel[1], grid.first_voxel[2]};
    for (int a = 0; a < 3; ++a) {
        q.voxel_mm[a] = fitted.sizes[a];
        centre = point3_add(centre, point3_scale(half[a], exact[a]));
    }
    point3 offset = centre;
    for (int a = 0; a < 3; ++a)
        offset = point3_sub(offset, point3_scale(half[a] * fitted.sizes[a], fitted.axes[a]));
    q.offset_mm[0] = offset.x;
    q.offset_mm[1] = offset.y;
    q.offset_mm[2] = offset.z;
    // A left-handed set is stored as a rotation and qfac -1, which turns the third axis back.
    point3 rotation[3] = {fitted.axes[0], fitted.axes[1], fitted.axes[2]};
    if (point3_dot(cross(rotation[0], rotation[1]), rotation[2]) < 0) {
        q.qfac = -1;
        rotation[2] = point3_scale(-1, rotation[2]);
    }
    quaternion_of(rotation, q.quatern);
    return q;
}
