// Sweep boundaries: every frame crosses a plane laid across all sweeps along a short segment
// (its footprint); the footprints give each sweep a centroid, neighbouring centroids are moved
// level along the sweeps' common edge, and the Voronoi cells of the centroids, traced into
// world polygons, give each sweep its part of space.
#include "reslice/multi_sweeps.h"

#include "reslice/build_rules.h"
#include "reslice/reslice_size.h"
#include "reslice/slab_polygon.h"
#include "reslice/voronoi_generator.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double slab_tolerance = 0.00001;
// Snapping to one stored value matters because find_cell_edge joins segments by exact comparison
// of their ends.
constexpr double snap_distance = 0.1;        // grid pixels: generator ends this close are one point
constexpr double coincident_sites = 1e-3;    // grid pixels
// Must stay well above coincident_sites: one move of 0.01 takes a site out of the 0.001 limit, so
// the separating loop in tesselate_centroids comes to an end.
constexpr double site_separation = 0.01;     // grid pixels a coincident centroid is moved by

using grid_point = multi_sweeps::grid_point;

point3 cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Positive when b lies counter-clockwise of a, zero when they are parallel: (1, 0) with (0, 1)
// gives 1. The winding and side tests below rest on this sign.
double cross2(const grid_point& a, const grid_point& b)
{
    return a[0] * b[1] - a[1] * b[0];
}

grid_point minus(const grid_point& a, const grid_point& b)
{
    return {a[0] - b[0], a[1] - b[1]};
}

double distance(const grid_point& a, const grid_point& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

point3 row_of(const mtx& M, int row)
{
    return {M.m[row][0], M.m[row][1], M.m[row][2]};
}

// The frame's transform to world (calibration, then pose); false without a usable pose.
bool frame_to_world(int frame, const mtx& calibration, mtx& T)
{
    const pose_handle pose = frame_buffer->positioncp(frame);
    if (!pose)
        return false;
    // A pose that is present can still hold values that make the product infinite or not a number;
    // refusing it here keeps one such frame from spoiling the sums and bounds of all the others.
    T = mtx_multiply(mtx_from_pose_f(*pose.pose()), calibration);
    return mtx_is_finite(T);
}

// The frames the build reads: the buffered ones that exist in the frame buffer.
int buffered_frames()
{
    // The setting may exceed what is stored, so clamping keeps the loops' frame indices below the
    // number of positions; a negative setting becomes no frames.
    return static_cast<int>(std::clamp<long>(res->buf_frames->read(), 0,
                                             static_cast<long>(frame_buffer->positions.size())));
}

// Resizes a work array; false after logging `message` when the memory cannot be had.
template <typename T>
bool allocate(std::vector<T>& array, std::size_t size, const char* message)
{
    try {
        array.assign(size, T{});
        return true;
    } catch (const std::bad_alloc&) {
        wxLogError("%s", message);
        return false;
    }
}

// Where the ray from -> to (parameter t) meets the segment a -> b (parameter e); false when parallel.
bool intersect_lines(const grid_point& from, const grid_point& to, const grid_point& a, const grid_point& b, double& t,
                     double& e)
{
    // Solves from + t r = a + e s; crossing with s removes e, and crossing with r removes t. From
    // (0, 0) to (2, 0) against (1, -1) to (1, 1): det is 4, q is (1, -1), and both t and e come
    // out as 0.5. Neither is limited here, so callers test the ranges they need.
    const grid_point r = minus(to, from);
    const grid_point s = minus(b, a);
    const double det = cross2(r, s);
    if (det == 0)
        return false;
    const grid_point q = minus(a, from);
    t = cross2(q, s) / det;
    e = cross2(q, r) / det;
    return true;
}

// The edge vector of the quadrilateral that the ray from -> to leaves through (the last such
// edge in corner order); `edge` keeps its value when none does.
void crossed_quad_edge(const grid_point& from, const grid_point& to, const std::array<grid_point, 4>& quad,
                       grid_point& edge)
{
    for (int k = 0; k < 4; ++k) {
        const grid_point& a = quad[k];
        const grid_point& b = quad[(k + 1) % 4];
        double t = 0, e = 0;
        // No upper limit on t: the ray goes on past `to`, since the neighbouring centroid may
        // itself lie inside this quadrilateral.
        if (intersect_lines(from, to, a, b, t, e) && t >= 0 && e >= 0 && e <= 1)
            edge = minus(b, a);
    }
}

// Appends the pieces of one box side from `from` to `to` (along axis `along`), split at the
// points of `segments` that lie exactly on it.
void add_box_side(std::vector<grid_point>& segments, int along, double fixed, double from, double to)
{
    const int across = 1 - along;
    double q = from;
    // Each round runs to the closest listed point strictly between q and `to`, or to `to` itself.
    // Points at 3 and 7 on a side from 0 to 10 give the pieces 0-3, 3-7 and 7-10, so side pieces
    // and dividing edges share exact ends.
    while (q != to) {
        double next = to;
        for (const grid_point& p : segments)
            if (p[across] == fixed && p[along] > std::min(q, to) && p[along] < std::max(q, to) &&
                std::abs(p[along] - q) < std::abs(next - q))
                next = p[along];
        grid_point a, b;
        a[along] = q;
        a[across] = fixed;
        b[along] = next;
        b[across] = fixed;
        // Appended after the scan has ended, because growing the vector inside it would invalidate
        // the loop's iterators.
        segments.push_back(a);
        segments.push_back(b);
        q = next;
    }
}

} // namespace

// --- Grid maps -----------------------------------------------------------------------------

namespace {

// The footprint grid's axes: u along `w`, v along `x`, height along `n`, corner K, pixel size s.
struct grid_axes {
    // The three directions are unit vectors at right angles, K is a world point and s is the world
    // length of one pixel.
    point3 n, x, w, K;
    double s = 0;
};

grid_axes axes_of(const multi_sweeps& m)
{
    grid_axes g;
    g.n = point3_unit(m.plane_normal);
    g.x = point3_unit(point3_sub(m.plane_axis_point, m.plane_origin));
    g.w = cross(g.x, g.n);
    g.s = m.x_scale;
    // K lies half the grid back from plane_origin along both axes, so changing plane_origin,
    // grid_width or grid_height moves the mapping of both functions below.
    g.K = point3_sub(point3_sub(m.plane_origin, point3_scale(m.grid_width * g.s / 2, g.w)),
                     point3_scale(m.grid_height * g.s / 2, g.x));
    return g;
}

} // namespace

// u and v count pixels from the corner K, while h is a height above the plane in world units.
point3 multi_sweeps::grid_to_world(double u, double v, double h) const
{
    const grid_axes g = axes_of(*this);
    return point3_add(point3_add(point3_add(g.K, point3_scale(g.s * u, g.w)), point3_scale(g.s * v, g.x)),
                      point3_scale(h, g.n));
}

// Half a pixel is taken off so that whole numbers fall on pixel centres: a point 10.5 pixels from
// K along u gives 10. Height stays in world units. `in` and `out` may be the same array, because
// each point is read before its result is written.
void multi_sweeps::world_to_grid(const point3* in, point3* out, int count) const
{
    const grid_axes g = axes_of(*this);
    for (int i = 0; i < count; ++i) {
        const point3 d = point3_sub(in[i], g.K);
        out[i] = {point3_dot(g.w, d) / g.s - 0.5, point3_dot(g.x, d) / g.s - 0.5, point3_dot(g.n, d)};
    }
}

// --- The build ----------------------------------------------------------------------------

void multi_sweeps::build_boundaries()
{
    if (sweeps.size() <= 1)
        return;
    const double sx = res->xscale->read();
    const double sy = res->yscale->read();
    const mtx calibration_now = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                              res->azimuth->read(), res->elevation->read(), res->roll->read());
    // The scales are divided by later and the calibration enters each frame's transform, so
    // unusable values are refused before any field of the object changes.
    if (!(std::isfinite(sx) && sx > 0 && std::isfinite(sy) && sy > 0) || !mtx_is_finite(calibration_now)) {
        wxLogError("The pixel scales (%g, %g) or the probe calibration are not usable numbers: "
                   "the sweep boundaries cannot be built.",
                   sx, sy);
        return;
    }
    // The order is fixed: set_up_plane sets the scales, calibration and grid in which the
    // centroids are measured, and the centroids are the sites that tesselate_centroids divides
    // space between.
    if (!set_up_plane())
        return;
    find_intersection_centroids();
    tesselate_centroids(grid_width - 1, grid_height - 1);
}

// Lays the plane at right angles to the frames' mean Y direction, measures the footprints on a
// provisional grid, then centres and sizes the final grid on them.
bool multi_sweeps::set_up_plane()
{
    const double pose[6] = {res->xtrans->read(),  res->ytrans->read(),    res->ztrans->read(),
                            res->azimuth->read(), res->elevation->read(), res->roll->read()};
    calibration = mtx_from_pose(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]);
    inverse_calibration = mtx_inverse_from_pose(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]);
    y_scale = res->yscale->read();
    x_scale = res->xscale->read();
    point3 X{}, Y{};
    const int frames = buffered_frames();
    for (int i = 0; i < frames; ++i) {
        mtx T;
        if (!frame_to_world(i, calibration, T))
            continue;
        // Plain sums serve as averages here, because just their directions are used once
        // point3_unit has been applied.
        X = point3_add(X, row_of(T, 0));
        Y = point3_add(Y, row_of(T, 1));
    }
    const point3 n = point3_unit(Y);
    // Takes out the part of X along n, so that the in-plane axis is at right angles to the normal.
    // With n = (0, 1, 0) and X = (3, 1, 0), (3, 0, 0) is left.
    X = point3_sub(X, point3_scale(point3_dot(X, n), n));
    const point3 x = point3_unit(X);
    plane_normal = n;
    // A provisional plane through the world origin with a 512-pixel grid, needed because
    // find_footprint_bounds measures through world_to_grid. Its position shifts the bounds but not
    // their extent.
    plane_origin = {};
    plane_axis_point = x;
    plane_offset = 0;
    grid_width = grid_height = 512;
    point3 max, min;
    find_footprint_bounds(max, min);
    // Must be worked out before the grid size and plane_origin change below, since grid_to_world
    // reads them and the bounds belong to the provisional grid.
    const point3 centre = grid_to_world((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
    // The margin keeps footprints off the grid's border: an extent of 400 pixels asks for 423 in
    // width and 443 in height.
    const std::int64_t width = size_from_extent((max.x - min.x) * 1.05 + 3);
    const std::int64_t height = size_from_extent((max.y - min.y) * 1.1 + 3);
    // Tested while the sizes are still 64 bits wide, so that the narrowing casts below cannot lose
    // anything.
    if (width > max_reslice_side || height > max_reslice_side) {
        wxLogError("The sweeps' footprint grid of %lld x %lld pixels is too large: at most %lld a side. "
                   "The sweep boundaries are not built.",
                   static_cast<long long>(width), static_cast<long long>(height),
                   static_cast<long long>(max_reslice_side));
        return false;
    }
    grid_width = static_cast<std::int32_t>(width);
    grid_height = static_cast<std::int32_t>(height);
    plane_origin = centre;
    plane_axis_point = point3_add(centre, x);
    // Makes the plane's equation normal . p + plane_offset = 0: with normal (0, 1, 0) and centre
    // (5, 2, 0) the offset is -2.
    plane_offset = -point3_dot(plane_normal, centre);
    return true;
}

void multi_sweeps::find_footprint_bounds(point3& max, point3& min) const
{
    // The limits start inverted, so the first corner replaces both of them.
    min = {1e10, 1e10, 1e10};
    max = {-1e10, -1e10, -1e10};
    const double W = res->buf_width->read() * x_scale;
    const double H = res->buf_height->read() * y_scale;
    const int frames = buffered_frames();
    bool any = false;
    for (int i = 0; i < frames; ++i) {
        mtx T;
        if (!frame_to_world(i, calibration, T))
            continue;
        point3 corners[4] = {{0, 0, 0}, {0, H, 0}, {W, 0, 0}, {W, H, 0}};
        for (point3& c : corners)
            c = mtx_transform_point(T, c);
        world_to_grid(corners, corners, 4);
        for (const point3& c : corners) {
            min = {std::min(min.x, c.x), std::min(min.y, c.y), std::min(min.z, c.z)};
            max = {std::max(max.x, c.x), std::max(max.y, c.y), std::max(max.z, c.z)};
        }
        any = true;
    }
    // Without a usable frame the inverted limits would give a huge negative extent; zero bounds
    // leave a grid of just the margin.
    if (!any)
        min = max = {};
}

void multi_sweeps::find_intersection_centroids()
{
    if (sweeps.size() <= 1) {
        wxLogDebug("Sweep boundaries returning because fewer than two sweeps");
        return;
    }
    const int frames = buffered_frames();
    if (frames == 0) {
        wxLogDebug("Sweep boundaries returning because no frames");
        return;
    }
    // The map from grid pixels to a frame's own pixels: where grid pixel (0, 0) falls, and the
    // step that one column and one row add. As the map is linear apart from its origin, this
    // describes it for the whole grid; z stays in world units.
    struct footprint {
        bool valid = false;
        point3 origin, column_step, row_step;
    };
    const std::size_t records = sweeps.size();
    std::vector<footprint> footprints;
    std::vector<grid_point> sums;
    std::vector<std::array<grid_point, 4>> quads;
    std::vector<char> first_seen;
    std::vector<int> counts;
    // All work arrays are obtained first, so a failure returns before any sweep record has been
    // changed.
    if (!allocate(footprints, std::size_t(frames), "Failed to allocate buffer for B-scan rasterisation information.") ||
        !allocate(sums, records, "Failed to allocate buffer for centre of gravity") ||
        !allocate(quads, records, "Failed to allocate buffer for sweep footprints") ||
        !allocate(first_seen, records, "Failed to allocate buffer for first bscan flags") ||
        !allocate(counts, records, "Failed to allocate buffer for frame counts"))
        return;

    // Centres of three corner pixels of the grid. P10 lies grid_width - 1 pixels from P00, not
    // grid_width, hence the divisors of the steps below.
    const point3 P00 = grid_to_world(0.5, 0.5, 0);
    const point3 P10 = grid_to_world(grid_width - 0.5, 0.5, 0);
    const point3 P01 = grid_to_world(0.5, grid_height - 0.5, 0);
    // In this case just the last frames_in_vol frames count: with 1000 frames buffered and 100 in
    // a volume, frames 900 to 999.
    const bool last_volume_only = res->frames_in_vol->read() > 1 && res->rf_display->read() == 3;
    const long frames_in_volume = res->frames_in_vol->read();
    for (int i = 0; i < frames; ++i) {
        const pose_handle pose = frame_buffer->positioncp(i);
        if (!pose || (last_volume_only && i < frames - frames_in_volume))
            continue;
        // The reverse of frame_to_world: world to frame, undoing the pose first and the
        // calibration second.
        const mtx M = mtx_multiply(inverse_calibration, mtx_inverse_from_pose_f(*pose.pose()));
        if (!mtx_is_finite(M))
            continue;
        auto in_pixels = [&](const point3& p) {
            const point3 q = mtx_transform_point(M, p);
            return point3{q.x / x_scale, q.y / y_scale, q.z};
        };
        footprint& f = footprints[i];
        f.origin = in_pixels(P00);
        f.column_step = point3_scale(1.0 / (grid_width - 1), point3_sub(in_pixels(P10), f.origin));
        f.row_step = point3_scale(1.0 / (grid_height - 1), point3_sub(in_pixels(P01), f.origin));
        f.valid = true;
    }

    for (int i = 0; i < frames; ++i) {
        const footprint& f = footprints[i];
        if (!f.valid)
            continue;
        grid_point p[slab_edge_count];
        slab_edges edges;
        // -1 marks an edge the plane does not cross; intersect_frame_slab writes just the crossed
        // ones, so the array is reset for each frame.
        edges.fill(-1);
        const int k = intersect_frame_slab(f.origin, f.column_step, f.row_step, p, edges, slab_tolerance);
        order_intersections(p, edges, k);
        const std::size_t s = static_cast<std::size_t>(sweeps_before(i));
        // Frames after the last record belong to the sweep still being recorded: no cell of its own.
        if (k != 4 || s >= records)
            continue;
        // Adds the middle of this footprint's four corners; dividing by counts later gives the
        // sweep's mean position.
        sums[s] = {sums[s][0] + (p[0][0] + p[1][0] + p[2][0] + p[3][0]) / 4,
                   sums[s][1] + (p[0][1] + p[1][1] + p[2][1] + p[3][1]) / 4};
        counts[s] += 1;
        const bool ccw = cross2(minus(p[1], p[0]), minus(p[2], p[0])) > 0;
        if (!first_seen[s]) {
            first_seen[s] = 1;
            // Corners 1 and 3 are opposite, so they lie at the two ends of the thin footprint.
            // Walking the ring the other way from the same first corner swaps them, and choosing
            // by winding undoes that. Corners 0 and 1 of the quadrilateral are set once, by the
            // sweep's first footprint.
            quads[s][0] = ccw ? p[1] : p[3];
            quads[s][1] = ccw ? p[3] : p[1];
        }
        // Overwritten by each footprint, so these two corners end up at the last one and the
        // quadrilateral spans the sweep from first to last.
        quads[s][2] = ccw ? p[3] : p[1];
        quads[s][3] = ccw ? p[1] : p[3];
    }

    std::vector<grid_point> centroids(records);
    for (std::size_t s = 0; s < records; ++s)
        if (counts[s] > 0)
            centroids[s] = {sums[s][0] / counts[s], sums[s][1] / counts[s]};

    // Neighbours' centroids move level along their common edge, so that the line between
    // their cells runs along the sweeps' edges; the edge vectors carry over between pairs.
    const double adjustment = res->sweep_adjustment->read() / 100.0;
    grid_point A{}, B{};
    for (std::size_t o = 1; o < records; ++o) {
        // A sweep with one footprint has the same two ends as first and last, so its quadrilateral
        // has no area and no usable side edges.
        if (counts[o] <= 1 || counts[o - 1] <= 1)
            continue;
        crossed_quad_edge(centroids[o], centroids[o - 1], quads[o], A);
        crossed_quad_edge(centroids[o - 1], centroids[o], quads[o - 1], B);
        // The two edges may run in opposite directions, and adding them would then cancel. A = (0,
        // 10) and B = (0, -10) have a dot product of -100, so A - B = (0, 20) gives the common
        // direction (0, 1).
        const bool opposite = A[0] * B[0] + A[1] * B[1] < 0;
        const point3 d = point3_unit(opposite ? point3{A[0] - B[0], A[1] - B[1], 0} : point3{A[0] + B[0], A[1] + B[1], 0});
        const grid_point between = minus(centroids[o - 1], centroids[o]);
        // Just the part of the gap along the edge counts: neighbours 30 pixels apart across it and
        // 8 along it shift by 8 at 100 percent and by 4 at 50, and stay 30 apart. Centroid o - 1
        // is already in its final place by then.
        const double shift = adjustment * (between[0] * d.x + between[1] * d.y);
        centroids[o] = {centroids[o][0] + shift * d.x, centroids[o][1] + shift * d.y};
    }

    for (std::size_t s = 0; s < records; ++s) {
        sweep_record& record = sweeps[s];
        // A sweep without footprints keeps its old centroid value, so has_centroid has to be
        // tested before centroid is read.
        record.has_centroid = counts[s] > 0;
        if (record.has_centroid)
            record.centroid = centroids[s];
        record.direction = plane_normal;
    }
}

// Treats the frame as a very thin box and finds where the grid plane cuts its twelve edges.
// Returns the number of cuts; for each cut edge, edges holds the index of its point, in grid
// coordinates. The caller fills edges with -1 and provides room for slab_edge_count points.
int multi_sweeps::intersect_frame_slab(const point3& origin, const point3& column_step, const point3& row_step,
                                       grid_point* points, slab_edges& edges, double tolerance) const
{
    const double sx = x_scale, sy = y_scale;
    const double W = res->buf_width->read() * sx;
    const double H = res->buf_height->read() * sy;
    // Back from frame pixels to world lengths, so that x, y and z share one unit and the cross and
    // dot products mean something.
    const point3 O{sx * origin.x, sy * origin.y, origin.z};
    const point3 C{sx * column_step.x, sy * column_step.y, column_step.z};
    const point3 R{sx * row_step.x, sy * row_step.y, row_step.z};
    const point3 N = cross(C, R);
    const double cc = point3_dot(C, C), rr = point3_dot(R, R);
    int count = 0;
    auto add = [&](int edge, const point3& Q) {
        const point3 d = point3_sub(Q, O);
        edges[edge] = static_cast<std::int16_t>(count);
        // Projecting on C and R separately gives column and row because the grid's two directions
        // are at right angles.
        points[count++] = {point3_dot(d, C) / cc, point3_dot(d, R) / rr};
    };
    // Each slab edge runs along one axis at fixed values of the other two; the plane meets
    // it where the free coordinate solves N . (Q - O) = 0, a point when strictly inside the box.
    const double low[3] = {0, 0, -tolerance};
    const double high[3] = {W, H, tolerance};
    const double o[3] = {O.x, O.y, O.z};
    const double n[3] = {N.x, N.y, N.z};
    const int along[3] = {2, 1, 0};   // edges 0-3 run along z, 4-7 along y, 8-11 along x
    for (int group = 0; group < 3; ++group) {
        const int a = along[group];
        const int first = a == 0 ? 1 : 0;              // the outer of the two fixed axes
        const int second = 3 - a - first;              // the inner one
        // The plane runs parallel to this group's edges, so it has no single crossing with them,
        // and the division below would fail.
        if (n[a] == 0)
            continue;
        for (int i = 0; i < 4; ++i) {
            double q[3];
            // i counts through the four edges of a group as low-low, low-high, high-low,
            // high-high. The resulting number 4 * group + i has to agree with
            // slab_edge_neighbours, which order_intersections follows.
            q[first] = i < 2 ? low[first] : high[first];
            q[second] = i % 2 == 0 ? low[second] : high[second];
            q[a] = o[a] - (n[first] * (q[first] - o[first]) + n[second] * (q[second] - o[second])) / n[a];
            if (q[a] > low[a] && q[a] < high[a])
                add(4 * group + i, {q[0], q[1], q[2]});
        }
    }
    return count;
}

// Puts the points in ring order by stepping from a crossed edge to a crossed neighbour, so that
// consecutive points are consecutive corners. The entries of edges are used up on the way.
void multi_sweeps::order_intersections(grid_point* points, slab_edges& edges, int count)
{
    if (count <= 0)
        return;
    grid_point ordered[slab_edge_count] = {};
    int edge = first_edge_with_vertex(edges);
    if (edge < 0) {
        wxLogWarning("Mistake 2 in order_intersections");
        std::fill(points, points + count, grid_point{});
        return;
    }
    int placed = 0;
    while (true) {
        ordered[placed++] = points[edges[edge]];
        // Cleared so that the walk cannot turn back to an edge it has already used.
        edges[edge] = -1;
        if (placed >= count)
            break;
        int next = -1;
        for (std::int16_t neighbour : slab_edge_neighbours[edge])
            if (edges[neighbour] != -1) {
                next = neighbour;
                break;
            }
        if (next < 0) {
            wxLogWarning("Mistake 1 in order_intersections");
            break;
        }
        edge = next;
    }
    // When the walk broke off early, the points it did not reach are written as (0, 0).
    std::copy(ordered, ordered + count, points);
}

void multi_sweeps::tesselate_centroids(int max_u, int max_v)
{
    std::vector<sweep_record*> sited;
    for (sweep_record& record : sweeps)
        if (record.has_centroid)
            sited.push_back(&record);
    // One site or none leaves nothing to divide, and cells from an earlier build must not survive.
    if (sited.size() < 2) {
        for (sweep_record& record : sweeps)
            record.cell.clear();
        return;
    }
    // Two sites at one place have no bisector: the later one moves aside a little.
    for (std::size_t j = 1; j < sited.size(); ++j)
        for (std::size_t i = 0; i < j; ++i)
            while (distance(sited[i]->centroid, sited[j]->centroid) < coincident_sites)
                sited[j]->centroid[0] += site_separation;
    std::vector<float> x, y;
    try {
        x.reserve(sited.size());
    } catch (const std::bad_alloc&) {
        wxLogError("Failed to allocate Voronoi x values");
        return;
    }
    try {
        y.reserve(sited.size());
    } catch (const std::bad_alloc&) {
        wxLogError("Failed to allocate Voronoi y values");
        return;
    }
    for (const sweep_record* record : sited) {
        x.push_back(static_cast<float>(record->centroid[0]));
        y.push_back(static_cast<float>(record->centroid[1]));
    }
    // The box covers the grid and reaches at least one pixel beyond each centroid, as a centroid
    // may lie outside the grid: one at x = -4.5 moves min_x to -5.5. Each site is thus inside the
    // closed outline.
    const float min_x = std::min(0.0f, *std::min_element(x.begin(), x.end()) - 1);
    const float max_x = std::max(static_cast<float>(max_u), *std::max_element(x.begin(), x.end()) + 1);
    const float min_y = std::min(0.0f, *std::min_element(y.begin(), y.end()) - 1);
    const float max_y = std::max(static_cast<float>(max_v), *std::max_element(y.begin(), y.end()) + 1);
    voronoi_generator generator;
    // A minimum distance of 0 makes the generator keep the edges between even the closest sites.
    generator.generate(x.data(), y.data(), static_cast<int>(x.size()), min_x, max_x, min_y, max_y, 0);

    grid_segments.clear();
    dividing_segments.clear();
    const std::vector<voronoi_edge>& edges = generator.edges();
    // The generator's list runs from the last edge clipped to the first.
    for (auto edge = edges.rbegin(); edge != edges.rend(); ++edge) {
        grid_point a{edge->x1, edge->y1}, b{edge->x2, edge->y2};
        if (a == b)
            continue;
        // The generator can list an edge twice, when both its halves are still open at the end of
        // the sweep; the copy has the same ends in the same order.
        bool stored = false;
        for (std::size_t i = 0; i + 1 < grid_segments.size() && !stored; i += 2)
            stored = grid_segments[i] == a && grid_segments[i + 1] == b;
        if (stored)
            continue;
        // Ends that the generator's single precision left a little apart are one point, so cells close.
        for (const grid_point& p : grid_segments) {
            if (distance(a, p) < snap_distance)
                a = p;
            if (distance(b, p) < snap_distance)
                b = p;
        }
        // Two consecutive entries form one segment, so the list has even length and is read in
        // steps of two.
        grid_segments.push_back(a);
        grid_segments.push_back(b);
        dividing_segments.push_back(grid_to_world(a[0], a[1], 0));
        dividing_segments.push_back(grid_to_world(b[0], b[1], 0));
    }
    // The sides come after the dividing edges because they are split at the ends of those edges.
    // They go into grid_segments alone; dividing_segments holds no box sides.
    add_box_side(grid_segments, 1, min_x, min_y, max_y);
    add_box_side(grid_segments, 1, max_x, min_y, max_y);
    add_box_side(grid_segments, 0, min_y, min_x, max_x);
    add_box_side(grid_segments, 0, max_y, min_x, max_x);
    for (sweep_record& record : sweeps) {
        record.cell.clear();
        if (record.has_centroid)
            find_cell_edge(record);
    }
    grid_segments.clear();
}

// Finds one segment of the cell by going from its centroid towards another one, then follows the
// outline from segment to segment until it is back at its start.
void multi_sweeps::find_cell_edge(sweep_record& record)
{
    const grid_point c = record.centroid;
    const sweep_record* partner = nullptr;
    // Any other site will do: the line to it has to leave this cell, and the first segment it
    // meets belongs to the cell's outline.
    for (const sweep_record& other : sweeps)
        if (&other != &record && other.has_centroid) {
            partner = &other;
            break;
        }
    if (partner == nullptr)
        return;
    int start_segment = -1;
    double nearest = 0;
    for (std::size_t i = 0; i + 1 < grid_segments.size(); i += 2) {
        double t = 0, e = 0;
        if (intersect_lines(c, partner->centroid, grid_segments[i], grid_segments[i + 1], t, e) && t >= 0 && t <= 1 &&
            e >= 0 && e <= 1 && (start_segment < 0 || t < nearest)) {
            start_segment = static_cast<int>(i);
            nearest = t;
        }
    }
    if (start_segment < 0) {
        wxLogError("find_cell_edge could not find a starting edge");
        return;
    }
    grid_point a = grid_segments[start_segment], b = grid_segments[start_segment + 1];
    // Directs the segment so that the centroid is on its left. For a = (0, 0), b = (0, 10) and c =
    // (5, 5) the product is -50, so the ends are swapped and it becomes 50.
    if (cross2(minus(b, a), minus(c, a)) < 0)
        std::swap(a, b);
    const double side = cross2(minus(b, a), minus(c, a));
    const grid_point start = a;
    // A corner is stored when the walk leaves it, so the first point is not repeated at the end of
    // the polygon.
    record.cell.push_back(grid_to_world(a[0], a[1], 0));
    grid_point previous = a, current = b, d = minus(b, a);
    // Each step takes one segment; a walk longer than the list has lost its way.
    std::size_t steps = grid_segments.size() / 2;
    while (current != start) {
        bool moved = false;
        for (std::size_t i = 0; i + 1 < grid_segments.size() && !moved; i += 2)
            for (int end = 0; end < 2 && !moved; ++end) {
                if (grid_segments[i + end] != current)
                    continue;
                const grid_point& q = grid_segments[i + 1 - end];
                // A cell is convex, so its outline turns towards the centroid at each corner.
                // Going straight on along a box side would lead into the neighbouring cell, and is
                // refused with the turns to the other side.
                if (q == previous || cross2(d, minus(q, current)) * side <= 0)
                    continue;
                record.cell.push_back(grid_to_world(current[0], current[1], 0));
                previous = current;
                current = q;
                d = minus(q, previous);
                moved = true;
            }
        if (!moved || steps-- == 0) {
            wxLogError("The cell of the sweep ending at frame %d does not close: the sweep gets no cell.",
                       record.last_frame);
            // A broken-off walk has left an open outline, so the corners gathered so far are
            // dropped.
            record.cell.clear();
            return;
        }
    }
}
