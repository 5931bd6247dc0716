/*
 * Rectangle arithmetic on half-open pixel ranges. The in-place intersection and union do the work,
 * and the value-returning forms run them on a copy.
 */
#include "resources/srect.h"

#include <algorithm>
#include <utility>

namespace {

bool is_empty(const srect& r)
{
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

} // namespace

srect srect_set(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1)
{
    return {x0, y0, x1, y1};
}

srect srect_from_points(const spoint2& low, const spoint2& high)
{
    return {low.x, low.y, high.x, high.y};
}

void srect_intersect_with(srect& object, const srect& r)
{
    // The maxima and minima below would come out empty here too; this branch makes the result all
    // zero.
    if (is_empty(object) || is_empty(r)) {
        object = srect{};
        return;
    }
    // Spans 0..4 and 6..9 in x give x0 = 6 and x1 = 4, which counts as empty.
    object = {std::max(object.x0, r.x0), std::max(object.y0, r.y0), std::min(object.x1, r.x1),
              std::min(object.y1, r.y1)};
}

srect srect_intersection(const srect& object, const srect& r)
{
    srect result = object;
    srect_intersect_with(result, r);
    return result;
}

void srect_unite_with(srect& object, const srect& r)
{
    // An empty rectangle must not take part in the minima: {5, 5, 8, 8} with {0, 0, 0, 0} would
    // grow to {0, 0, 8, 8}.
    if (is_empty(r)) {
        return;
    }
    if (is_empty(object)) {
        object = r;
        return;
    }
    object = {std::min(object.x0, r.x0), std::min(object.y0, r.y0), std::max(object.x1, r.x1),
              std::max(object.y1, r.y1)};
}

srect srect_union(const srect& object, const srect& r)
{
    srect result = object;
    srect_unite_with(result, r);
    return result;
}

bool srect_equals(const srect& object, const srect& r)
{
    // Compares coordinates, so two empty rectangles can differ.
    return object.x0 == r.x0 && object.y0 == r.y0 && object.x1 == r.x1 && object.y1 == r.y1;
}

bool srect_not_equals(const srect& object, const srect& r)
{
    return !srect_equals(object, r);
}

bool srect_contains(const srect& object, int x, int y)
{
    // Compared as int, so a position beyond 16 bits is not wrapped into the rectangle.
    return object.x0 <= x && x < object.x1 && object.y0 <= y && y < object.y1;
}

bool srect_contains_point(const srect& object, const spoint2& p)
{
    return srect_contains(object, p.x, p.y);
}

void srect_normalise(srect& object)
{
    if (object.x1 < object.x0) {
        std::swap(object.x0, object.x1);
    }
    if (object.y1 < object.y0) {
        std::swap(object.y0, object.y1);
    }
}
