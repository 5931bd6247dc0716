/*
 * Builds, inverts, combines and applies transforms, and converts between matrices and poses. Both
 * pose builders take their rotation from pose_rotation, copied as it is for the transform and
 * transposed for the inverse, and mtx_to_pose reads the angles back from the same elements. The
 * inverses hold only for rotation rows that are perpendicular and of unit length, so a matrix with
 * scaling is not inverted by them. The functions keep no state between calls.
 */
#include "resources/mtx.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double degrees_per_radian = 57.29577951308232;
// Beyond this |m[0][2]| the elevation counts as +-90 degrees.
constexpr double pole_limit = 0.99999999;

double radians(double degrees)
{
    return degrees * pi / 180;
}

double degrees(double radians)
{
    return radians * degrees_per_radian;
}

// Rounding can put a cosine just outside -1..1, where acos gives NaN.
double clamped_acos(double c)
{
    if (c <= -1) {
        return pi;
    }
    if (c >= 1) {
        return 0;
    }
    return std::acos(c);
}

// The upper 3 x 3 block of the transform of a pose.
struct pose_rotation {
    double r[3][3];

    // The three turns multiplied out in the order roll, elevation, azimuth. With azimuth 90 and
    // the other angles 0, row 0 becomes (0, 1, 0), so the x axis turns onto the y axis.
    pose_rotation(double azimuth, double elevation, double roll)
    {
        const double ca = std::cos(radians(azimuth)), sa = std::sin(radians(azimuth));
        const double ce = std::cos(radians(elevation)), se = std::sin(radians(elevation));
        const double cr = std::cos(radians(roll)), sr = std::sin(radians(roll));
        r[0][0] = ce * ca;
        r[0][1] = ce * sa;
        r[0][2] = -se;
        r[1][0] = se * ca * sr - sa * cr;
        r[1][1] = se * sa * sr + ca * cr;
        r[1][2] = ce * sr;
        r[2][0] = se * ca * cr + sa * sr;
        r[2][1] = se * sa * cr - ca * sr;
        r[2][2] = ce * cr;
    }
};

// One equation in u and v, free of the line parameter, from components i and j.
struct pair_equation {
    double alpha;
    double beta;
    double gamma;
};

// Component i of O + s d = T + u a + v b is multiplied by d[j], component j by d[i], and the two
// are subtracted. The terms in s cancel, which leaves alpha u + beta v = gamma.
pair_equation equation_of_pair(int i, int j, const double* a, const double* b, const double* d, const double* T,
                               const double* O)
{
    return {d[i] * a[j] - d[j] * a[i], d[i] * b[j] - d[j] * b[i], d[j] * (T[i] - O[i]) - d[i] * (T[j] - O[j])};
}

} // namespace

mtx mtx_identity()
{
    mtx result;
    for (int i = 0; i < 4; ++i) {
        result.m[i][i] = 1;
    }
    return result;
}

mtx mtx_zero()
{
    return mtx{};
}

mtx mtx_translation(double x, double y, double z)
{
    mtx result = mtx_identity();
    result.m[3][0] = x;
    result.m[3][1] = y;
    result.m[3][2] = z;
    return result;
}

mtx mtx_inverse_translation(double x, double y, double z)
{
    return mtx_translation(-x, -y, -z);
}

mtx mtx_from_pose(double x, double y, double z, double azimuth, double elevation, double roll)
{
    const pose_rotation rotation(azimuth, elevation, roll);
    mtx result = mtx_translation(x, y, z);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            result.m[i][j] = rotation.r[i][j];
        }
    }
    return result;
}

mtx mtx_from_pose_f(const pose_t& pose)
{
    return mtx_from_pose(pose.x, pose.y, pose.z, pose.azimuth, pose.elevation, pose.roll);
}

mtx mtx_inverse_from_pose(double x, double y, double z, double azimuth, double elevation, double roll)
{
    const pose_rotation rotation(azimuth, elevation, roll);
    mtx result = mtx_identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            result.m[i][j] = rotation.r[j][i];
        }
    }
    // The negated position is turned by the inverse rotation, so that the pose's own position maps
    // to the origin. For position (5, 0, 0) and azimuth 90 this row is (0, 5, 0), which cancels
    // the (0, -5, 0) that the transposed block makes of that position.
    for (int j = 0; j < 3; ++j) {
        result.m[3][j] = -(x * rotation.r[j][0] + y * rotation.r[j][1] + z * rotation.r[j][2]);
    }
    return result;
}

mtx mtx_inverse_from_pose_f(const pose_t& pose)
{
    return mtx_inverse_from_pose(pose.x, pose.y, pose.z, pose.azimuth, pose.elevation, pose.roll);
}

mtx mtx_rigid_inverse(const mtx& M)
{
    mtx result = mtx_identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            result.m[i][j] = M.m[j][i];
        }
    }
    for (int j = 0; j < 3; ++j) {
        result.m[3][j] = -(M.m[3][0] * M.m[j][0] + M.m[3][1] * M.m[j][1] + M.m[3][2] * M.m[j][2]);
    }
    return result;
}

void mtx_to_pose(const mtx& M, double& x, double& y, double& z, double& azimuth, double& elevation, double& roll)
{
    x = M.m[3][0];
    y = M.m[3][1];
    z = M.m[3][2];
    // m[0][2] is minus the sine of the elevation, so a value near -1 means +90 degrees. The poles
    // are handled apart because the general case divides by the cosine of the elevation, which is
    // almost 0 here.
    if (M.m[0][2] < -pole_limit) {
        elevation = 90;
        azimuth = 0;
        // With azimuth 0 at this pole, m[2][0] is the cosine of the roll and m[1][0] its sine. A
        // roll of -30 gives 30 from acos, and the negative m[1][0] then flips the sign.
        const double r = clamped_acos(M.m[2][0]);
        roll = degrees((std::sin(r) > 0) != (M.m[1][0] > 0) ? -r : r);
        return;
    }
    if (M.m[0][2] > pole_limit) {
        elevation = -90;
        azimuth = 0;
        const double r = clamped_acos(M.m[1][1]);  // takes the sign of -m[1][0]
        roll = degrees((std::sin(r) < 0) != (M.m[1][0] > 0) ? -r : r);
        return;
    }
    const double e = std::asin(-M.m[0][2]);
    const double ce = std::cos(e);
    const double a = clamped_acos(M.m[0][0] / ce);
    const double r = clamped_acos(M.m[2][2] / ce);
    // acos yields only 0 to 180 degrees, so the sign is taken from m[0][1], which is the cosine of
    // the elevation times the sine of the azimuth. At elevation 0, an azimuth of -30 gives 30 from
    // acos, and m[0][1] = -0.5 makes it -30. The roll uses m[1][2] in the same way.
    azimuth = degrees((ce * std::sin(a) > 0) != (M.m[0][1] > 0) ? -a : a);
    roll = degrees((ce * std::sin(r) > 0) != (M.m[1][2] > 0) ? -r : r);
    elevation = degrees(e);
}

mtx mtx_multiply(const mtx& A, const mtx& B)
{
    mtx C;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Each row of B is turned by the rotation block of A. Rows 0 to 2 are directions and
            // take no translation; row 3 is a position, so A's translation is added to it
            // afterwards.
            C.m[i][j] = B.m[i][0] * A.m[0][j] + B.m[i][1] * A.m[1][j] + B.m[i][2] * A.m[2][j];
        }
    }
    for (int j = 0; j < 3; ++j) {
        C.m[3][j] += A.m[3][j];
    }
    // Set outright, since the fourth columns of A and B are not read; a product with the zero
    // transform gets a 1 here too.
    C.m[3][3] = 1;
    return C;
}

point3 mtx_transform_point(const mtx& M, const point3& p)
{
    const auto& m = M.m;
    if (p.z == 0) {
        return {p.x * m[0][0] + p.y * m[1][0] + m[3][0], p.x * m[0][1] + p.y * m[1][1] + m[3][1],
                p.x * m[0][2] + p.y * m[1][2] + m[3][2]};
    }
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

point3 mtx_intersect_plane(const point3& O, const point3& d, const mtx& M)
{
    const double* T = M.m[3];
    const double* a = M.m[0];
    const double* b = M.m[1];
    const double origin[3] = {O.x, O.y, O.z};
    const double dir[3] = {d.x, d.y, d.z};
    const double mag[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};

    // Use the two component pairs that contain the dominant direction component.
    int pivot = 1;
    if (mag[0] > mag[2] && mag[0] > mag[1]) {
        pivot = 0;
    } else if (mag[2] > mag[1]) {
        pivot = 2;
    }
    // Both pairs must contain the pivot: for a direction along z, the pair (0, 1) would have only
    // zero coefficients and say nothing about u or v.
    static constexpr int pairs[3][2][2] = {{{0, 1}, {0, 2}}, {{0, 1}, {1, 2}}, {{0, 2}, {1, 2}}};
    const pair_equation e1 = equation_of_pair(pairs[pivot][0][0], pairs[pivot][0][1], a, b, dir, T, origin);
    const pair_equation e2 = equation_of_pair(pairs[pivot][1][0], pairs[pivot][1][1], a, b, dir, T, origin);

    // v comes from eliminating u between the two equations. u is then solved from the equation
    // with the larger alpha, because the other alpha may be 0.
    const double v = (e1.alpha * e2.gamma - e2.alpha * e1.gamma) / (e1.alpha * e2.beta - e2.alpha * e1.beta);
    const double u =
        std::fabs(e1.alpha) > std::fabs(e2.alpha) ? (e1.gamma - e1.beta * v) / e1.alpha : (e2.gamma - e2.beta * v) / e2.alpha;

    // s is solved from a largest component of the direction, which keeps the divisor away from 0
    // for any nonzero direction. From (0, 0, 5) along (0, 0, -1) to the identity's plane, k is 2
    // and s is (0 - 5) / -1 = 5.
    int k = 2;
    if (mag[0] > mag[1] && mag[0] > mag[2]) {
        k = 0;
    } else if (mag[1] > mag[2]) {
        k = 1;
    }
    const double s = (T[k] + u * a[k] + v * b[k] - origin[k]) / dir[k];
    return {u, v, s};
}
