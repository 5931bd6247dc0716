/*
 * Set operations, face movements and point tests on voxel boxes. The in-place intersection and
 * union do the work, and the forms that return a box run them on a copy. Each change of size or
 * position ends in sbox_grow, with the signs of the amounts choosing the direction.
 */
#include "resources/sbox.h"

#include <algorithm>

namespace {

// Stores a sum back into a 16-bit coordinate, modulo 2 to the 16th.
void add_to(std::int16_t& coordinate, int amount)
{
    // The sum is made in int and then narrowed: 32767 plus 1 is stored as -32768.
    coordinate = static_cast<std::int16_t>(coordinate + amount);
}

} // namespace

sbox sbox_set(std::int16_t x0, std::int16_t y0, std::int16_t z0, std::int16_t x1, std::int16_t y1, std::int16_t z1)
{
    return {x0, y0, z0, x1, y1, z1};
}

void sbox_intersect_with(sbox& object, const sbox& b)
{
    // An empty operand gives the all-zero box, whatever coordinates it had.
    if (sbox_is_empty(object) || sbox_is_empty(b)) {
        object = sbox{};
        return;
    }
    // Boxes that don't meet give crossed limits, not zeros: x 0 to 5 with x 10 to 15 leaves x0 =
    // 10 and x1 = 5, which sbox_is_empty still reports as empty.
    object = {std::max(object.x0, b.x0), std::max(object.y0, b.y0), std::max(object.z0, b.z0),
              std::min(object.x1, b.x1), std::min(object.y1, b.y1), std::min(object.z1, b.z1)};
}

sbox sbox_intersection(const sbox& object, const sbox& b)
{
    sbox result = object;
    sbox_intersect_with(result, b);
    return result;
}

void sbox_unite_with(sbox& object, const sbox& b)
{
    // Empty boxes are left out before the minimum and maximum, or their coordinates would stretch
    // the result.
    if (sbox_is_empty(b)) {
        return;
    }
    if (sbox_is_empty(object)) {
        object = b;
        return;
    }
    // The smallest box around both, gap included: x 0 to 5 with x 10 to 15 gives 0 to 15.
    object = {std::min(object.x0, b.x0), std::min(object.y0, b.y0), std::min(object.z0, b.z0),
              std::max(object.x1, b.x1), std::max(object.y1, b.y1), std::max(object.z1, b.z1)};
}

sbox sbox_union(const sbox& object, const sbox& b)
{
    sbox result = object;
    sbox_unite_with(result, b);
    return result;
}

bool sbox_equals(const sbox& object, const sbox& b)
{
    // Compares coordinates only, so two empty boxes with different limits are unequal.
    return object.x0 == b.x0 && object.y0 == b.y0 && object.z0 == b.z0 && object.x1 == b.x1 && object.y1 == b.y1 &&
           object.z1 == b.z1;
}

bool sbox_not_equals(const sbox& object, const sbox& b)
{
    return !sbox_equals(object, b);
}

bool sbox_is_empty(const sbox& object)
{
    return object.x0 >= object.x1 || object.y0 >= object.y1 || object.z0 >= object.z1;
}

spoint3 sbox_centre(const sbox& object)
{
    return {static_cast<std::int16_t>((object.x0 + object.x1) / 2),
            static_cast<std::int16_t>((object.y0 + object.y1) / 2),
            static_cast<std::int16_t>((object.z0 + object.z1) / 2)};
}

void sbox_grow(sbox& object, int a, int b, int c, int d, int e, int f)
{
    // Nothing stops the faces from crossing: deflating x 0 to 4 by 3 gives 3 to 1, an empty box.
    add_to(object.x0, -a);
    add_to(object.y0, -b);
    add_to(object.z0, -c);
    add_to(object.x1, d);
    add_to(object.y1, e);
    add_to(object.z1, f);
}

void sbox_shrink(sbox& object, int a, int b, int c, int d, int e, int f)
{
    sbox_grow(object, -a, -b, -c, -d, -e, -f);
}

void sbox_inflate(sbox& object, int a, int b, int c)
{
    sbox_grow(object, a, b, c, a, b, c);
}

void sbox_deflate(sbox& object, int a, int b, int c)
{
    sbox_grow(object, -a, -b, -c, -a, -b, -c);
}

void sbox_offset(sbox& object, int a, int b, int c)
{
    // Negated lows are subtracted again in sbox_grow, so both faces move the same way: x 2 to 6
    // offset by 3 becomes 5 to 9.
    sbox_grow(object, -a, -b, -c, a, b, c);
}

void sbox_offset_point(sbox& object, const spoint3& p)
{
    sbox_offset(object, p.x, p.y, p.z);
}

bool sbox_contains(const sbox& object, int x, int y, int z)
{
    return object.x0 <= x && x < object.x1 && object.y0 <= y && y < object.y1 && object.z0 <= z && z < object.z1;
}

bool sbox_contains_point(const sbox& object, const spoint3& p)
{
    return sbox_contains(object, p.x, p.y, p.z);
}
