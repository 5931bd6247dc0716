/*
 * Lets surface code do vector arithmetic on vertex and triangle records by copying their separate
 * fields into point3 values or corner arrays, and back.
 */
#pragma once
// Small vector helpers over the mesh records.
#include "resources/point3.h"
#include "surfaces/surface_mesh.h"

#include <array>
#include <cmath>
#include <cstdint>

inline point3 position_of(const surface_vertex& v)
{
    return {v.x, v.y, v.z};
}

inline point3 normal_of(const surface_vertex& v)
{
    return {v.nx, v.ny, v.nz};
}

inline void set_position(surface_vertex& v, const point3& p)
{
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
}

inline void set_normal(surface_vertex& v, const point3& n)
{
    v.nx = n.x;
    v.ny = n.y;
    v.nz = n.z;
}

inline std::array<std::int32_t, 3> corners_of(const surface_triangle& t)
{
    return {t.index0, t.index1, t.index2};
}

// Right-handed: (1,0,0) with (0,1,0) gives (0,0,1), and swapping the arguments flips the sign.
inline point3 cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}
