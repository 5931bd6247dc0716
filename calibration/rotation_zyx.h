#pragma once
// Rotations of the calibration solvers in the column-vector convention: R = Rz(a) Ry(e) Rx(r)
// from azimuth, elevation and roll in radians (the transpose of the rotation block of the
// row-vector transforms of mtx), with their partial derivatives by each angle.
#include <array>

using vec3 = std::array<double, 3>;

struct mat3 {
    double a[3][3] = {};

    vec3 operator*(const vec3& v) const
    {
        return {a[0][0] * v[0] + a[0][1] * v[1] + a[0][2] * v[2], a[1][0] * v[0] + a[1][1] * v[1] + a[1][2] * v[2],
                a[2][0] * v[0] + a[2][1] * v[1] + a[2][2] * v[2]};
    }
    // v^T M: the row vector v times the matrix.
    vec3 left_multiply(const vec3& v) const
    {
        return {v[0] * a[0][0] + v[1] * a[1][0] + v[2] * a[2][0], v[0] * a[0][1] + v[1] * a[1][1] + v[2] * a[2][1],
                v[0] * a[0][2] + v[1] * a[1][2] + v[2] * a[2][2]};
    }
};

mat3 operator*(const mat3& m, const mat3& n);

inline double dot(const vec3& u, const vec3& v)
{
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

inline vec3 cross(const vec3& a, const vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The inverse of a rotation.
mat3 transposed(const mat3& m);

// The rotation and its three partial derivatives, from sines and cosines taken once.
struct rotation_zyx {
    mat3 r;
    mat3 by_azimuth, by_elevation, by_roll;

    rotation_zyx(double azimuth, double elevation, double roll);
};

// The plane normal of two angles, (-sin t1, cos t1 sin t2, cos t1 cos t2), and its derivatives.
struct plane_normal {
    vec3 n, by_t1, by_t2;

    plane_normal(double t1, double t2);
};

// Speed of sound in water at `celsius` degrees, m/s.
double water_sound_speed(double celsius);
