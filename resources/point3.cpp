/*
 * Component-wise vector arithmetic that returns new values, with the unit vector built on the dot
 * product.
 */
#include "resources/point3.h"

#include <cmath>

point3 point3_add(const point3& a, const point3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

point3 point3_sub(const point3& a, const point3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

point3 point3_scale(double k, const point3& p)
{
    return {k * p.x, k * p.y, k * p.z};
}

double point3_dot(const point3& a, const point3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

point3 point3_unit(const point3& p)
{
    const double length = std::sqrt(point3_dot(p, p));
    // Components so small that their squares underflow also give length 0 and come back unscaled.
    if (length == 0) {
        return p;
    }
    return {p.x / length, p.y / length, p.z / length};
}
