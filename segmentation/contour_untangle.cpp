// Repairing tangled contours: vertices are nudged just past the crossing points.
#include "segmentation/contour_object.h"

#include <algorithm>
#include <cmath>

namespace {

double cross(point2 a, point2 b)
{
    return a.x * b.y - a.y * b.x;
}

point2 minus(point2 a, point2 b)
{
    return {a.x - b.x, a.y - b.y};
}

double squared_length(point2 a)
{
    return a.x * a.x + a.y * a.y;
}

point2 midpoint(point2 a, point2 b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// v moves onto x and 5 % of its former distance beyond it.
void nudge_past(point2& v, point2 x)
{
    // With v at (0, 0) and x at (10, 0), v lands on (10.5, 0). The extra step keeps it from
    // resting exactly on the crossing.
    v = {1.05 * x.x - 0.05 * v.x, 1.05 * x.y - 0.05 * v.y};
}

struct crossing {
    std::size_t first;   // segment of the first contour (or the earlier segment)
    std::size_t second;  // segment of the second contour (or the later segment)
    point2 at;
};

std::size_t segment_count(const contour& c)
{
    // Segment s runs from vertex s to the next one; a closed contour has one more, from the last
    // vertex back to vertex 0.
    const std::size_t n = c.points.size();
    if (n < 2)
        return 0;
    return c.closed ? n : n - 1;
}

point2 segment_start(const contour& c, std::size_t s)
{
    return c.points[s];
}

point2 segment_end(const contour& c, std::size_t s)
{
    return c.points[(s + 1) % c.points.size()];
}

// Adjacent segments share a vertex: the start of the later one in drawing order.
std::optional<std::size_t> shared_vertex(const contour& c, std::size_t s1, std::size_t s2)
{
    const std::size_t n = c.points.size();
    if (s1 + 1 == s2 || s2 + 1 == s1)
        return std::max(s1, s2);
    if (c.closed && n > 1 && ((s1 == n - 1 && s2 == 0) || (s2 == n - 1 && s1 == 0)))
        return 0;
    return std::nullopt;
}

std::vector<crossing> self_crossings(const contour& c)
{
    std::vector<crossing> found;
    const std::size_t n = c.points.size();
    const std::size_t segments = segment_count(c);
    // Writing the bound as i + 3 <= n avoids an unsigned wrap for short contours. j starts two
    // further on because neighbouring segments share a vertex. The list ends up ordered by i, then
    // j, which the pairing in repair_self_crossings relies on.
    for (std::size_t i = 0; i + 3 <= n; ++i)
        for (std::size_t j = i + 2; j < segments; ++j)
            if (const std::optional<point2> x = segment_crossing(segment_start(c, i), segment_end(c, i),
                                                                 segment_start(c, j), segment_end(c, j)))
                found.push_back({i, j, *x});
    return found;
}

// Repairs crossings from the last one backwards; those it cannot repair stay in `left`.
void repair_self_crossings(contour& c, std::vector<crossing>& left)
{
    std::vector<point2>& v = c.points;
    const std::size_t n = v.size();
    while (!left.empty()) {
        const crossing last = left.back();
        if (left.size() >= 2) {
            const crossing before = left[left.size() - 2];
            const point2 m = midpoint(before.at, last.at);
            bool repaired = true;
            // One segment cuts two successive ones, so the vertex between these pokes through it.
            // For a segment along y = 0 and a vertex at (5, 1) with crossings at (4, 0) and (6,
            // 0), the midpoint is (5, 0) and the vertex moves to (5, -0.05), just back across. The
            // next case is the same with the roles exchanged; in the third, two corners overlap
            // and both move.
            if (before.first == last.first && last.second == before.second + 1) {
                nudge_past(v[last.second % n], m);
            } else if (before.second == last.second && last.first == before.first + 1) {
                nudge_past(v[last.first % n], m);
            } else if (before.second == last.second + 1 && last.first == before.first + 1) {
                nudge_past(v[last.first % n], m);
                nudge_past(v[before.second % n], m);
            } else {
                repaired = false;
            }
            if (repaired) {
                left.resize(left.size() - 2);
                continue;
            }
        }
        // A lone crossing is repaired only if a single segment lies between the two that cross,
        // forming a small loop. Moving one end of that segment past the crossing opens it. The
        // second test finds the same loop across the closing point: with n = 6, segments 1 and 5
        // enclose segment 0, and vertex 1 moves.
        if (last.second == last.first + 2)
            nudge_past(v[last.second % n], last.at);
        else if (c.closed && last.second == last.first + n - 2)
            nudge_past(v[last.first % n], last.at);
        else
            return;
        left.pop_back();
    }
}

bool straighten_collinear_vertices(contour& c)
{
    std::vector<point2>& v = c.points;
    const std::size_t n = v.size();
    bool moved = false;
    for (std::size_t k = 0; k < n; ++k) {
        // The ends of an open contour have a neighbour on one side only.
        if (!c.closed && (k == 0 || k + 1 == n))
            continue;
        const point2 prev = v[(k + n - 1) % n];
        const point2 next = v[(k + 1) % n];
        // The cross product is twice the area of the triangle formed with both neighbours, so the
        // limit depends on the lengths as well as on the angle. Moves are made in place, and later
        // vertices see the new positions.
        if (std::abs(cross(minus(next, v[k]), minus(prev, v[k]))) >= 1e-4)
            continue;
        const bool next_is_nearer = squared_length(minus(next, v[k])) <= squared_length(minus(prev, v[k]));
        nudge_past(v[k], next_is_nearer ? next : prev);
        moved = true;
    }
    return moved;
}

void empty_contour(contour& c)
{
    c.points.clear();
    c.concavity.clear();
}

} // namespace

std::optional<point2> segment_crossing(point2 p1, point2 p2, point2 p3, point2 p4)
{
    const point2 d12 = minus(p2, p1);
    const point2 d34 = minus(p4, p3);
    const double d = cross(d12, d34);
    if (d != 0) {
        const point2 d13 = minus(p3, p1);
        // t and v are the fractions along the first and second segment. For (0, 0) to (10, 0) and
        // (3, -5) to (3, 5), d is 100, t is 0.3 and v is 0.5, giving (3, 0). The strict limits
        // keep segments that merely meet at an end from counting.
        const double t = cross(d13, d34) / d;
        const double v = cross(d13, d12) / d;
        if (t > 0 && t < 1 && v > 0 && v < 1)
            return point2{p1.x + t * d12.x, p1.y + t * d12.y};
        return std::nullopt;
    }
    // Parallel segments count only if they nearly coincide, with both pairs of ends less than 0.05
    // apart, in the same or the opposite direction.
    constexpr double close = 0.05 * 0.05;
    if (squared_length(minus(p3, p1)) < close && squared_length(minus(p4, p2)) < close)
        return p1;
    if (squared_length(minus(p3, p2)) < close && squared_length(minus(p4, p1)) < close)
        return p2;
    return std::nullopt;
}

int contour::untangle()
{
    if (points.size() < 4)
        return 0;
    std::vector<crossing> left = self_crossings(*this);
    // Must be read before the repair, which removes entries from the list.
    int result = left.empty() ? 0 : untangle_moved;
    repair_self_crossings(*this, left);
    if (straighten_collinear_vertices(*this))
        result |= untangle_moved;
    if (!left.empty())
        result |= untangle_self_left;
    return result;
}

int untangle_contour_pair(contour& a, contour& b)
{
    std::vector<crossing> left;
    for (std::size_t i = 0; i < segment_count(a); ++i)
        for (std::size_t j = 0; j < segment_count(b); ++j)
            if (const std::optional<point2> x =
                    segment_crossing(segment_start(a, i), segment_end(a, i), segment_start(b, j), segment_end(b, j)))
                left.push_back({i, j, *x});
    const std::size_t k = left.size();
    // As many crossings as vertices: the two contours run along each other.
    if (k > 0 && k == b.points.size()) {
        empty_contour(b);
        return untangle_emptied;
    }
    if (k > 0 && k == a.points.size()) {
        empty_contour(a);
        return untangle_emptied;
    }
    int result = k >= 1 ? untangle_pair_found : 0;
    while (left.size() >= 2) {
        const crossing first = left[left.size() - 2];
        const crossing second = left.back();
        const point2 m = midpoint(first.at, second.at);
        const std::optional<std::size_t> shared_a = shared_vertex(a, first.first, second.first);
        const std::optional<std::size_t> shared_b = shared_vertex(b, first.second, second.second);
        // Each turn settles the last two crossings together, moving the corner that pokes through
        // the other contour, or both corners where two overlap. An odd crossing, or a pair without
        // a shared vertex, stays in the list and is reported as left.
        if (first.first == second.first && shared_b) {
            nudge_past(b.points[*shared_b], m);
        } else if (first.second == second.second && shared_a) {
            nudge_past(a.points[*shared_a], m);
        } else if (shared_a && shared_b) {
            nudge_past(a.points[*shared_a], m);
            nudge_past(b.points[*shared_b], m);
        } else {
            break;
        }
        left.resize(left.size() - 2);
    }
    if (!left.empty())
        result |= untangle_pair_left;
    return result;
}

int frame_contours::remove_crossings(double tolerance, point2 point)
{
    std::vector<std::size_t> selected;
    for (std::size_t k = 0; k < contours.size(); ++k) {
        if (tolerance <= 0 || contours[k].find_segment_near(point, tolerance))
            selected.push_back(k);
    }
    if (selected.empty())
        return 0;
    int result = 0;
    // Self-crossings are repaired in all contours as soon as one is selected, and before the pairs
    // are compared; only selected contours are compared with each other.
    for (contour& c : contours)
        result |= c.untangle();
    for (std::size_t i = 0; i < selected.size(); ++i)
        for (std::size_t j = i + 1; j < selected.size(); ++j)
            result |= untangle_contour_pair(contours[selected[i]], contours[selected[j]]);
    // Emptied contours are erased only after the pair loop, because selected holds positions in
    // this list.
    if (result != 0)
        for (std::size_t k = contours.size(); k-- > 0;)
            if (contours[k].points.empty())
                contours.erase(contours.begin() + static_cast<std::ptrdiff_t>(k));
    return result;
}
