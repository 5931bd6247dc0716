/*
 * Measures and edits a two-dimensional contour, an open or closed run of points. Hit tests and
 * loop detection are passed on to polyline_hits with the points placed at z = 0; the rest is
 * worked out here. In area, centroid and length, closed decides whether the edge from the last
 * vertex back to the first counts. concavity runs parallel to points, so simplifying or cutting
 * off a lead-in clears it, and measure_concavities must be called again to fill it.
 */
#include "segmentation/contour_object.h"

#include "segmentation/polyline_hits.h"

#include <algorithm>
#include <cmath>

namespace {

double squared_distance(point2 a, point2 b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

polyline_hits::point as_3d(point2 p)
{
    return {p.x, p.y, 0};
}

std::optional<vertex_pair> first_hit(const contour& c, point2 p, double t, std::optional<std::size_t> skip)
{
    return polyline_hits::first_hit(
        c.points.size(), c.closed, [&c](std::size_t k) { return as_3d(c.points[k]); }, as_3d(p), t, skip);
}

// Twice the signed-area term of the edge from a to b.
double area_term(point2 a, point2 b)
{
    // The sign is the reverse of the usual shoelace term: with y pointing up, the
    // counter-clockwise unit square has a signed area of -1.
    return a.y * b.x - a.x * b.y;
}

// Squared distance of p from the line through `on` with direction `dir` (unit, or zero for
// a degenerate line, which then stands for the point `on`).
double squared_line_distance(point2 p, point2 on, point2 dir)
{
    const double wx = p.x - on.x;
    const double wy = p.y - on.y;
    if (dir.x == 0 && dir.y == 0)
        return wx * wx + wy * wy;
    // With a unit direction the cross product is the distance itself, so no division is needed.
    const double cross = wx * dir.y - wy * dir.x;
    return cross * cross;
}

point2 unit_direction(point2 from, point2 to)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0)
        return {0, 0};
    return {dx / length, dy / length};
}

// The vertex of a closed contour farthest from its first one (the earliest on ties).
std::size_t farthest_from_first(const std::vector<point2>& points)
{
    std::size_t best = 0;
    double best_distance = -1;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double d = squared_distance(points[k], points[0]);
        if (d > best_distance) {
            best = k;
            best_distance = d;
        }
    }
    return best;
}

} // namespace

int contour::classify_point(point2 p, point2 a, std::optional<point2> b, double t)
{
    return polyline_hits::classify(as_3d(p), as_3d(a), b ? std::optional(as_3d(*b)) : std::nullopt, t);
}

std::optional<vertex_pair> contour::find_segment_near(point2 p, double t) const
{
    return first_hit(*this, p, t, std::nullopt);
}

std::optional<vertex_pair> contour::find_segment_touching_vertex(std::size_t v, double t) const
{
    if (v >= points.size())
        return std::nullopt;
    // v is passed as the vertex to skip, because points[v] lies at distance zero from itself.
    return first_hit(*this, points[v], t, v);
}

bool contour::close_if_looped(point2 p, double t)
{
    const polyline_hits::loop found = polyline_hits::find_loop(
        points.size(), closed, [this](std::size_t k) { return as_3d(points[k]); }, as_3d(p), t);
    switch (found.where) {
    case polyline_hits::loop::at_end: closed = false; return true;
    case polyline_hits::loop::first_half:
        // The vertices before the loop are dropped so that it starts at index 0, which shifts the
        // indices and makes the old concavity values meaningless.
        points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(found.lead_in));
        concavity.clear();
        closed = true;
        return true;
    default: return false;
    }
}

// Douglas-Peucker thinning with a stack in place of recursion. If a vertex between the anchor and
// the top target lies d or more from their chord, the farthest such vertex becomes a nearer
// target; otherwise the target is kept and becomes the anchor. With d = 0.5, (0,0), (1,0.1), (2,0)
// loses its middle point, since 0.01 is below 0.25.
void contour::simplify(double d)
{
    const std::size_t n = points.size();
    // Written as a negation so that a NaN is turned away too.
    if (n < 3 || !(d > 0))
        return;
    const double d2 = d * d;
    std::vector<std::size_t> kept{0};
    // A closed contour has no ends, so the vertex farthest from the first one splits it into two
    // stretches.
    std::vector<std::size_t> targets{closed ? farthest_from_first(points) : n - 1};
    std::size_t anchor = 0;
    while (!targets.empty()) {
        const std::size_t target = targets.back();
        const point2 dir = unit_direction(points[target], points[anchor]);
        // Target 0 stands for the end of the round on a closed contour, so that stretch runs up to
        // n.
        const std::size_t end = target > anchor ? target : n;
        std::size_t farthest = 0;
        double farthest_distance = -1;
        for (std::size_t k = anchor + 1; k < end; ++k) {
            const double distance = squared_line_distance(points[k], points[target], dir);
            if (distance > farthest_distance) {
                farthest = k;
                farthest_distance = distance;
            }
        }
        if (farthest_distance >= d2) {
            targets.push_back(farthest);
            continue;
        }
        kept.push_back(target);
        targets.pop_back();
        anchor = target;
        // Closed: simplify the stretch from the last kept vertex round to the start too.
        if (targets.empty() && closed && target != 0)
            targets.push_back(0);
    }
    // The walk round a closed contour ends by keeping vertex 0 a second time.
    if (closed)
        kept.pop_back();
    concavity.clear();
    // A closed contour that flattens to fewer than three vertices is emptied.
    if (kept.size() < (closed ? 3u : 2u)) {
        points.clear();
        return;
    }
    std::vector<point2> simplified;
    simplified.reserve(kept.size());
    for (std::size_t k : kept)
        simplified.push_back(points[k]);
    points = std::move(simplified);
}

bool contour::contains_point(point2 p) const
{
    if (points.size() < 3)
        return false;
    bool inside = false;
    point2 prev = points.back();
    for (const point2& cur : points) {
        // Even-odd rule: each edge crossed to the right of p flips the answer. Comparing both ends
        // with the same strict test counts a shared vertex once and passes over horizontal edges,
        // so the division never meets a zero. Starting from the last point treats an open contour
        // as closed.
        if ((p.y < cur.y) != (p.y < prev.y) && p.x < (p.y - cur.y) * (prev.x - cur.x) / (prev.y - cur.y) + cur.x)
            inside = !inside;
        prev = cur;
    }
    return inside;
}

double contour::signed_area() const
{
    const std::size_t n = points.size();
    if (n < 3)
        return 0;
    double sum = 0;
    for (std::size_t k = 0; k + 1 < n; ++k)
        sum += area_term(points[k], points[k + 1]);
    if (closed)
        sum += area_term(points[n - 1], points[0]);
    return 0.5 * sum;
}

double contour::area_and_centroid(point2& centre) const
{
    const std::size_t n = points.size();
    if (n < 3)
        return 0;
    double area = 0;
    double cx = 0;
    double cy = 0;
    // Each edge forms a triangle with the origin, whose centroid is (prev + cur) / 3, weighted by
    // its signed area.
    const auto add_edge = [&](point2 prev, point2 cur) {
        const double a = 0.5 * (cur.x * prev.y - cur.y * prev.x);
        area += a;
        cx += (prev.x + cur.x) * a / 3;
        cy += (prev.y + cur.y) * a / 3;
    };
    if (closed)
        add_edge(points[n - 1], points[0]);
    for (std::size_t k = 1; k < n; ++k)
        add_edge(points[k - 1], points[k]);
    // centre is left untouched when the area is zero, so the caller must look at the result first.
    if (std::abs(area) > 0)
        centre = {cx / area, cy / area};
    return area;
}

double contour::length(double s) const
{
    const std::size_t n = points.size();
    if (n < 2)
        return 0;
    // s stretches y before measuring: with s = 2 the edge from (0,0) to (3,2) has length hypot(3,
    // 4) = 5.
    const auto edge = [s](point2 a, point2 b) { return std::hypot(b.x - a.x, s * (b.y - a.y)); };
    double sum = 0;
    for (std::size_t k = 0; k + 1 < n; ++k)
        sum += edge(points[k], points[k + 1]);
    if (closed)
        sum += edge(points[n - 1], points[0]);
    return sum;
}

void contour::measure_concavities()
{
    const std::size_t n = points.size();
    concavity.assign(n, 0.0);
    // The copy is closed so that the total includes the last edge even for an open contour.
    contour as_closed{points, true, {}};
    const double total = as_closed.signed_area();
    if (total == 0)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        double best = 0;
        std::size_t best_j = i;
        double open_sum = 0;  // twice the area terms from P_i to P_j
        for (std::size_t step = 1; step < n; ++step) {
            const std::size_t j = (i + step) % n;
            open_sum += area_term(points[(j + n - 1) % n], points[j]);
            // Area of the polygon from P_i to P_j shut by their chord. If it exceeds the total,
            // the remaining stretch from P_j round to P_i bends inwards. A 4 by 4 square with one
            // side notched to its centre has a total of 12; the chord over the notch gives 16, so
            // u = 4 / 16 = 0.25, a depth that does not change with scale.
            const double part = 0.5 * (open_sum + area_term(points[j], points[i]));
            const bool beyond = total > 0 ? part > total : part < total;
            const double chord = squared_distance(points[i], points[j]);
            if (!beyond || chord == 0)
                continue;
            const double u = std::abs(part - total) / chord;
            if (u > best) {
                best = u;
                best_j = j;
            }
        }
        // Marks the vertices strictly between P_j and P_i; a vertex in several bays keeps the
        // largest depth.
        if (best > 0)
            for (std::size_t k = (best_j + 1) % n; k != i; k = (k + 1) % n)
                concavity[k] = std::max(concavity[k], best);
    }
    // Ramps drop to their lower neighbour, so that only the plateau of each bay keeps its depth.
    std::vector<double>& c = concavity;
    // n is added before the offset so that the neighbour of vertex 0 at -1 wraps to n - 1.
    const auto at = [&](std::size_t k, int offset) -> double& { return c[(k + n + offset) % n]; };
    // Going forwards lets a drop travel up a rising ramp: 0, 0.1, 0.2, 0.3, 0.3 becomes 0, 0, 0,
    // 0.3, 0.3.
    for (std::size_t visit = 1; visit <= n; ++visit) {
        const std::size_t k = visit % n;
        if (at(k, -1) < c[k] && c[k] < at(k, 1))
            c[k] = at(k, -1);
    }
    // The same for falling ramps, visited backwards so that the drop travels the other way.
    for (std::size_t visit = 0; visit < n; ++visit) {
        const std::size_t k = (n + 1 - visit) % n;
        if (at(k, 1) < c[k] && c[k] < at(k, -1))
            c[k] = at(k, 1);
    }
}
