/*
 * Finds where the shown frame leaves its sweep's cell, and clips outlines and the visible
 * rectangle there. The cell's 3D boundary is slid along the partition direction onto the frame's
 * plane and turned into pixels, each vertex flagged when the edge that starts at it divides two
 * cells. Clipping uses the flagged edges alone and takes the positive side of each as inside, so
 * the projection has to deliver its vertices in a consistent winding. The overlay clips the window
 * rectangle in the same way and lays fading bands outside the edges that the cut created.
 */
#include "segmentation/sweep_boundary.h"

#include "reslice/multi_sweeps.h"
#include "resources/resource_record.h"
#include "views/review_state.h"

#include <algorithm>
#include <cmath>

namespace {

// Just large enough to tilt a direction that runs parallel to the plane, so that it meets the
// plane at a finite distance.
constexpr double direction_nudge = 0.00001;

point3 cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Exact comparison: a cell vertex matches only when it holds the very same doubles as the end of a
// dividing segment.
bool same_point(const point3& a, const point3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool is_separating_edge(const multi_sweeps& sweeps, const point3& a, const point3& b)
{
    // Segments lie as consecutive point pairs, and either direction of travel along the edge
    // counts as a match.
    const std::vector<point3>& s = sweeps.dividing_segments;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        if ((same_point(s[i], a) && same_point(s[i + 1], b)) || (same_point(s[i], b) && same_point(s[i + 1], a)))
            return true;
    return false;
}

// Adds the nudge to component k of d and scales it back to unit length.
point3 nudged(point3 d, int k)
{
    (k == 0 ? d.x : k == 1 ? d.y : d.z) += direction_nudge;
    return point3_unit(d);
}

int largest_component(const point3& n)
{
    const std::array<double, 3> a{std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    return static_cast<int>(std::max_element(a.begin(), a.end()) - a.begin());
}

// The point where the side value falls to zero between p and q. The callers pass values of which
// one is positive and the other is not, so the divisor is never zero. With sp = -1 and sq = 3 the
// result is (3p + q) / 4, a quarter of the way from p to q.
point2 crossing_at(point2 p, point2 q, double sp, double sq)
{
    return {(p.x * sq - q.x * sp) / (sq - sp), (p.y * sq - q.y * sp) / (sq - sp)};
}

} // namespace

std::vector<boundary_vertex> project_sweep_boundary(const multi_sweeps& sweeps, std::int32_t frame,
                                                    const frame_plane& plane)
{
    std::vector<boundary_vertex> out;
    const int s = sweeps.sweeps_before(frame);
    if (s < 0 || static_cast<std::size_t>(s) >= sweeps.sweeps.size() || sweeps.sweeps[s].cell.size() < 2)
        return out;
    const std::vector<point3>& cell = sweeps.sweeps[s].cell;
    const auto& [p0, p1, p2] = plane.corners;
    const point3 n = point3_unit(cross(point3_sub(p1, p0), point3_sub(p2, p0)));
    const double c = -point3_dot(n, p0);
    // The first sweep's direction serves for every sweep; the size check above ensures that there
    // is one.
    point3 d = sweeps.sweeps.front().direction;
    if (point3_dot(n, d) == 0.0)
        d = nudged(d, 0);
    // Nudging x does not help when the normal has no x part, so the second nudge goes along the
    // normal's largest component.
    if (point3_dot(n, d) == 0.0)
        d = nudged(d, largest_component(n));
    const double nd = point3_dot(n, d);
    // A plane without a normal cannot be reached: no vertex rather than a NaN one.
    if (nd == 0.0 || !std::isfinite(nd))
        return out;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const point3& b = cell[i];
        // Solves n . (b + t d) + c = 0 for t, the distance to slide the vertex along d.
        const double t = -(point3_dot(n, b) + c) / nd;
        const point2 q = plane.to_frame(point3_add(b, point3_scale(t, d)));
        out.push_back({q.x, q.y, is_separating_edge(sweeps, b, cell[(i + 1) % cell.size()])});
    }
    // Sliding against the normal mirrors the winding, which would swap inside and outside for the
    // clipping, so the order is turned round. Flags belong to edges and must then move by one: A,
    // B, C with flags ab, bc, ca reverses to C, B, A with ca, bc, ab, and the shift gives bc, ab,
    // ca, matching the edges CB, BA, AC.
    if (nd <= 0.0) {
        std::reverse(out.begin(), out.end());
        // Each vertex again carries the flag of the edge that starts at it.
        const bool first = out.front().shared;
        for (std::size_t k = 0; k + 1 < out.size(); ++k)
            out[k].shared = out[k + 1].shared;
        out.back().shared = first;
    }
    return out;
}

std::vector<boundary_vertex> sweep_boundary_polygon(const review_state& state)
{
    const multi_sweeps* sweeps = res->sweeps->read();
    frame_plane plane;
    if (!sweeps || !state.frame_to_world(0, 0, plane.corners[0]) || !state.frame_to_world(10, 0, plane.corners[1]) ||
        !state.frame_to_world(0, 10, plane.corners[2]))
        return {};
    bool posed = true;
    // One failed conversion makes posed false for good and skips the remaining ones; the vertices
    // made meanwhile are meaningless, which is why the whole boundary is dropped below.
    plane.to_frame = [&state, &posed](const point3& world) {
        point3 in_frame;
        posed = posed && state.world_to_frame(&world, &in_frame, 1);
        return point2{in_frame.x, in_frame.y};
    };
    std::vector<boundary_vertex> boundary =
        project_sweep_boundary(*sweeps, static_cast<std::int32_t>(res->buf_current_frame->read()), plane);
    if (!posed)
        boundary.clear();
    return boundary;
}

bool clip_to_boundary(std::vector<point2>& polygon, const std::vector<boundary_vertex>& boundary, std::size_t& count)
{
    bool cut = false;
    const std::size_t m = boundary.size();
    // Each pass clips the previous pass's result by the endless line through one edge, which gives
    // the cell's shape only where the cell is convex. A polygon wholly outside a line becomes
    // empty without being reported as cut, so callers need the count as well.
    for (std::size_t i = 0; i < m && !polygon.empty(); ++i) {
        if (!boundary[i].shared)
            continue;
        const boundary_vertex& a = boundary[i];
        const boundary_vertex& b = boundary[(i + 1) % m];
        const auto side = [&](point2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
        std::vector<point2> kept;
        // Starting from the last vertex makes the closing edge the first one handled.
        point2 q = polygon.back();
        for (const point2& p : polygon) {
            const double sq = side(q), sp = side(p);
            if (sq > 0 && sp < 0) {
                kept.push_back(crossing_at(p, q, sp, sq));
                cut = true;
            } else if (sq > 0) {
                kept.push_back(p);
            } else if (sp > 0) {
                // Coming back inside adds the entry point before the vertex. A previous vertex
                // exactly on the line has sq = 0, and the crossing is then that vertex itself.
                kept.push_back(crossing_at(p, q, sp, sq));
                kept.push_back(p);
                cut = true;
            }
            q = p;
        }
        polygon = std::move(kept);
    }
    count = polygon.size();
    return cut;
}

void clip_to_sweep(contour& outline, const review_state& state)
{
    if (!res->use_partitioning->read())
        return;
    const std::vector<boundary_vertex> boundary = sweep_boundary_polygon(state);
    // Without a usable boundary the outline stays whole rather than being emptied.
    if (boundary.empty())
        return;
    std::size_t left = 0;
    if (clip_to_boundary(outline.points, boundary, left))
        outline.concavity.clear();
}

sweep_overlay sweep_overlay_geometry(const std::vector<boundary_vertex>& boundary, double x0, double y0, double x1,
                                     double y1, double zoom_x)
{
    sweep_overlay overlay;
    // This corner order, kept by the clipping, is what makes the normal computed below point out
    // of the polygon: the first edge runs from y1 to y0 along x0, and its normal is (-1, 0).
    std::vector<point2> visible{{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1}};
    std::size_t left = 0;
    const bool cut = clip_to_boundary(visible, boundary, left);
    // Tested before the cut flag, because a rectangle entirely outside an edge is emptied without
    // a cut.
    if (left == 0) {
        overlay.outside = true;
        return overlay;
    }
    if (!cut || zoom_x <= 0.0)
        return overlay;
    // Half the perimeter is at least the diagonal, so bands lengthened by it at both ends run past
    // the window.
    const double reach = (y1 - y0) + (x1 - x0);
    // Ten bands share 20 / zoom_x image pixels, so their size on screen does not change with zoom;
    // at zoom 2 each is 1 image pixel deep.
    const double depth = 20.0 / zoom_x / 10.0;
    const auto on_one_side = [&](point2 a, point2 b) {
        return (a.x == x0 && b.x == x0) || (a.x == x1 && b.x == x1) || (a.y == y0 && b.y == y0) ||
               (a.y == y1 && b.y == y1);
    };
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const point2 e = visible[i], f = visible[(i + 1) % visible.size()];
        const double length = std::hypot(f.x - e.x, f.y - e.y);
        // Edges along the window's sides are no cell border, and an edge without length has no
        // direction to divide by.
        if (on_one_side(e, f) || length == 0.0)
            continue;
        const point2 along{(f.x - e.x) / length, (f.y - e.y) / length};
        const point2 out{along.y, -along.x};
        const point2 start{e.x - along.x * reach, e.y - along.y * reach};
        const point2 end{f.x + along.x * reach, f.y + along.y * reach};
        // From the edge outwards: k = 10 starts at distance 0 with opacity 1, k = 1 starts at nine
        // depths with opacity 0.1.
        for (int k = 10; k >= 1; --k) {
            const double inner = (10 - k) * depth, outer = inner + depth;
            const auto shifted = [&](point2 p, double by) { return point2{p.x + out.x * by, p.y + out.y * by}; };
            overlay.bands.push_back(
                {{shifted(start, inner), shifted(end, inner), shifted(end, outer), shifted(start, outer)}, k * 0.1});
        }
    }
    return overlay;
}
