#pragma once
// A half-open box of voxels in 16-bit integer coordinates: x0 <= x < x1, y0 <= y < y1,
// z0 <= z < z1. It is empty when any low is at or beyond its high. Results are stored back
// into the 16-bit fields (modulo 2 to the 16th) without overflow checks.
#include "resources/spoint.h"

struct sbox {
    std::int16_t x0 = 0;
    std::int16_t y0 = 0;
    std::int16_t z0 = 0;
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
    std::int16_t z1 = 0;
};

sbox sbox_set(std::int16_t x0, std::int16_t y0, std::int16_t z0, std::int16_t x1, std::int16_t y1, std::int16_t z1);

// Intersection and union follow the same rules as for rectangles.
void sbox_intersect_with(sbox& object, const sbox& b);
sbox sbox_intersection(const sbox& object, const sbox& b);
void sbox_unite_with(sbox& object, const sbox& b);
sbox sbox_union(const sbox& object, const sbox& b);

bool sbox_equals(const sbox& object, const sbox& b);
bool sbox_not_equals(const sbox& object, const sbox& b);
bool sbox_is_empty(const sbox& object);
// Each mid-coordinate summed in 32 bits and halved with truncation toward zero.
spoint3 sbox_centre(const sbox& object);

// Lows move down by a, b, c and highs up by d, e, f (grow), or the other way (shrink).
void sbox_grow(sbox& object, int a, int b, int c, int d, int e, int f);
void sbox_shrink(sbox& object, int a, int b, int c, int d, int e, int f);
// Both ends of each axis move out by a, b, c (inflate) or in (deflate).
void sbox_inflate(sbox& object, int a, int b, int c);
void sbox_deflate(sbox& object, int a, int b, int c);
void sbox_offset(sbox& object, int a, int b, int c);
void sbox_offset_point(sbox& object, const spoint3& p);

bool sbox_contains(const sbox& object, int x, int y, int z);
bool sbox_contains_point(const sbox& object, const spoint3& p);
