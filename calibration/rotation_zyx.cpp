/*
 * Builds rotations and plane normals together with their exact partial derivatives, and evaluates
 * a polynomial for the speed of sound. Each constructor takes its sines and cosines once and
 * derives every result from them, the rotation through the matrix product defined here. Nothing is
 * kept between calls.
 */
#include "calibration/rotation_zyx.h"

#include <cmath>

mat3 operator*(const mat3& m, const mat3& n)
{
    mat3 p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.a[i][j] = m.a[i][0] * n.a[0][j] + m.a[i][1] * n.a[1][j] + m.a[i][2] * n.a[2][j];
    return p;
}

mat3 transposed(const mat3& m)
{
    mat3 t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.a[i][j] = m.a[j][i];
    return t;
}

rotation_zyx::rotation_zyx(double azimuth, double elevation, double roll)
{
    const double ca = std::cos(azimuth), sa = std::sin(azimuth);
    const double ce = std::cos(elevation), se = std::sin(elevation);
    const double cr = std::cos(roll), sr = std::sin(roll);
    const mat3 rz{{{ca, -sa, 0}, {sa, ca, 0}, {0, 0, 1}}};
    const mat3 ry{{{ce, 0, se}, {0, 1, 0}, {-se, 0, ce}}};
    const mat3 rx{{{1, 0, 0}, {0, cr, -sr}, {0, sr, cr}}};
    // Differentiating turns the constant 1 on each rotation axis into 0, so these three are not
    // rotations and must not be inverted by transposing.
    const mat3 drz{{{-sa, -ca, 0}, {ca, -sa, 0}, {0, 0, 0}}};
    const mat3 dry{{{-se, 0, ce}, {0, 0, 0}, {-ce, 0, -se}}};
    const mat3 drx{{{0, 0, 0}, {0, -sr, -cr}, {0, cr, -sr}}};
    const mat3 yx = ry * rx;
    r = rz * yx;
    by_azimuth = drz * yx;
    by_elevation = rz * (dry * rx);
    by_roll = rz * (ry * drx);
}

plane_normal::plane_normal(double t1, double t2)
{
    const double c1 = std::cos(t1), s1 = std::sin(t1);
    const double c2 = std::cos(t2), s2 = std::sin(t2);
    // Has unit length for every pair of angles; both zero give (0, 0, 1).
    n = {-s1, c1 * s2, c1 * c2};
    by_t1 = {-c1, -s1 * s2, -s1 * c2};
    by_t2 = {0.0, c1 * c2, -c1 * s2};
}

double water_sound_speed(double t)
{
    // Nested form of a fifth-degree polynomial: 0 gives 1402.385, 20 gives about 1482.4.
    return 1402.385 + t * (5.038813 + t * (-0.05799136 + t * (0.0003287156 + t * (-0.000001398845 + t * 0.00000000278786))));
}
