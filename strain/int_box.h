// A half-open box in plain int coordinates, the working form of the 16-bit rectangles and
// boxes inside the block matching and the resampling: clipping and moving it cannot wrap.
#pragma once

#include "resources/sbox.h"
#include "resources/srect.h"

#include <algorithm>

struct int_box {
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};

    static int_box of(const srect& r) { return {{r.x0, r.y0, 0}, {r.x1, r.y1, 1}}; }
    static int_box of(const sbox& b) { return {{b.x0, b.y0, b.z0}, {b.x1, b.y1, b.z1}}; }
    static int_box whole(const int size[3]) { return {{0, 0, 0}, {size[0], size[1], size[2]}}; }

    int extent(int axis) const { return hi[axis] - lo[axis]; }
    bool empty() const { return extent(0) <= 0 || extent(1) <= 0 || extent(2) <= 0; }
    bool fits_in(const int_box& outer) const
    {
        return extent(0) <= outer.extent(0) && extent(1) <= outer.extent(1) && extent(2) <= outer.extent(2);
    }
    int_box clipped_to(const int_box& outer) const
    {
        int_box r;
        for (int a = 0; a < 3; ++a) {
            r.lo[a] = std::max(lo[a], outer.lo[a]);
            r.hi[a] = std::min(hi[a], outer.hi[a]);
        }
        return r;
    }
    int_box moved(const int by[3], int sign = 1) const
    {
        int_box r = *this;
        for (int a = 0; a < 3; ++a) {
            r.lo[a] += sign * by[a];
            r.hi[a] += sign * by[a];
        }
        return r;
    }
    int_box widened(const int by[3]) const
    {
        int_box r = *this;
        for (int a = 0; a < 3; ++a) {
            r.lo[a] -= by[a];
            r.hi[a] += by[a];
        }
        return r;
    }
};
