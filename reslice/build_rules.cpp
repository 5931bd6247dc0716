#include "reslice/build_rules.h"

#include <algorithm>
#include <cmath>

bool mtx_is_finite(const mtx& M)
{
    for (const auto& row : M.m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

point3 frame_normal(const mtx& T)
{
    return {T.m[2][0], T.m[2][1], T.m[2][2]};
}

// The largest distance along n between corresponding corners of two frames.
double corner_gap(const mtx& T, const mtx& previous, const point3& n, double W, double H)
{
    double gap = 0;
    for (const point3& c : {point3{0, 0, 0}, point3{0, H, 0}, point3{W, H, 0}, point3{W, 0, 0}}) {
        const point3 d = point3_sub(mtx_transform_point(T, c), mtx_transform_point(previous, c));
        gap = std::max(gap, std::abs(point3_dot(d, n)));
    }
    return gap;
}

// n.d must not vanish for the cell projection: nudge d's first component and, should that not
// help (n has no x component), along n's largest component.
point3 cell_direction(point3 d, const point3& n)
{
    if (point3_dot(n, d) != 0)
        return d;
    d.x += 0.00001;
    d = point3_unit(d);
    if (point3_dot(n, d) != 0)
        return d;
    const double ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
    if (ax >= ay && ax >= az)
        d.x += n.x > 0 ? 0.00001 : -0.00001;
    else if (ay >= az)
        d.y += n.y > 0 ? 0.00001 : -0.00001;
    else
        d.z += n.z > 0 ? 0.00001 : -0.00001;
    return point3_unit(d);
}

// The order in which the conversion pass visits frames: interleaved across the volumes of a
// motor sweep, plain otherwise (also when the sweep claims more frames per volume than exist).
int conversion_visit_order(int j, int frames, long frames_in_volume)
{
    if (frames_in_volume < 2)
        return j;
    const int m = static_cast<int>(frames / frames_in_volume);
    if (m == 0)
        return j;
    return static_cast<int>((j / m) + frames_in_volume * (j % m));
}

