#pragma once
// A half-open rectangle of pixels in 16-bit integer coordinates: x0 <= x < x1, y0 <= y < y1.
// It is empty when x0 >= x1 or y0 >= y1. Results are stored back into the 16-bit fields
// (modulo 2 to the 16th) without overflow checks.
#include "resources/spoint.h"

struct srect {
    std::int16_t x0 = 0;
    std::int16_t y0 = 0;
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
};

srect srect_set(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1);
srect srect_from_points(const spoint2& low, const spoint2& high);

// Intersection: all zero when either is empty; otherwise the larger lows and smaller highs,
// which may leave an empty (but not zero) rectangle when the two do not overlap.
void srect_intersect_with(srect& object, const srect& r);
srect srect_intersection(const srect& object, const srect& r);
// Union: the object when r is empty, r when only the object is empty, else the bounding rectangle.
void srect_unite_with(srect& object, const srect& r);
srect srect_union(const srect& object, const srect& r);

bool srect_equals(const srect& object, const srect& r);
bool srect_not_equals(const srect& object, const srect& r);
bool srect_contains(const srect& object, int x, int y);
bool srect_contains_point(const srect& object, const spoint2& p);
// Swaps the coordinates of an axis whose high lies below its low.
void srect_normalise(srect& object);
