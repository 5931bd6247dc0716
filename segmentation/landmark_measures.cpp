/*
 * Works out what the grids show for up to three landmark slots, reading positions in centimetres
 * and giving millimetres and degrees. Each filled slot yields coordinates and a frame number, and
 * that number decides the rest: distances need two slots of equal frame, angles need all three.
 * What cannot be given stays empty in the result.
 */
#include "segmentation/landmark_measures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using point = std::array<double, 3>;

point difference(const point& a, const point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double length(const point& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The interior angle at `at` of the triangle with the other corners `p` and `q`.
double angle_at(const point& at, const point& p, const point& q)
{
    const point u = difference(p, at);
    const point v = difference(q, at);
    // Both sides must have length; the caller's test for equal positions sees to that. Rounding
    // can push the cosine just past 1, where acos would give NaN, hence the clamp.
    const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (length(u) * length(v));
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

std::array<std::optional<double>, 3> shown_coordinates(const landmark& entry, const mtx& isocentre)
{
    // Here the third number is a frame, not a depth, so no z is given.
    if (entry.type == landmark_in_frame)
        return {entry.position[0] * 10, entry.position[1] * 10, std::nullopt};
    const point3 p = mtx_transform_point(isocentre, point3{entry.position[0], entry.position[1], entry.position[2]});
    return {p.x * 10, p.y * 10, p.z * 10};
}

} // namespace

long landmark_frame(const landmark& entry)
{
    return entry.type == landmark_in_frame ? std::lround(entry.position[2]) : -1;
}

landmark_grid_values measure_landmark_slots(const std::array<const landmark*, 3>& slots, const mtx& isocentre)
{
    landmark_grid_values values;
    std::array<long, 3> frames{};
    for (int s = 0; s < 3; ++s)
        if (slots[s] != nullptr) {
            values.coordinates[s] = shown_coordinates(*slots[s], isocentre);
            frames[s] = landmark_frame(*slots[s]);
        }

    constexpr std::array<std::array<int, 2>, 3> pairs{{{0, 1}, {0, 2}, {1, 2}}};
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto [a, b] = pairs[k];
        // Landmarks in space share frame -1, so they pair with one another; positions 3 cm apart
        // give 30.
        if (slots[a] != nullptr && slots[b] != nullptr && frames[a] == frames[b])
            values.distances[k] = 10 * length(difference(slots[a]->position, slots[b]->position));
    }

    const bool all_used = std::all_of(slots.begin(), slots.end(), [](const landmark* s) { return s != nullptr; });
    if (!all_used || frames[1] != frames[0] || frames[2] != frames[0])
        return values;
    const point& a = slots[0]->position;
    const point& b = slots[1]->position;
    const point& c = slots[2]->position;
    if (a == b || a == c || b == c)
        return values;
    values.angles = {angle_at(a, b, c), angle_at(b, a, c), angle_at(c, a, b)};
    values.locate_allowed = frames[0] < 0;
    return values;
}
