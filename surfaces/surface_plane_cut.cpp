// Cuts of a surface's meshes with a plane: chained contours in the plane's pixels, or the
// sorted crossing columns of every pixel row.
#include "segmentation/contour_object.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double same_point = 1e-16;  // squared pixels

// One crossing segment of a triangle, mapped into the plane; keys name the crossed edges.
struct cut_segment {
    point3 start, end;
    std::uint64_t start_key = 0, end_key = 0;
};

// Keys hold the edge's two vertex indices and the mesh, so chains never join two sweeps.
std::uint64_t edge_key(std::size_t mesh, std::int32_t a, std::int32_t b)
{
    const auto low = static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::min(a, b)));
    const auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::max(a, b)));
    return (static_cast<std::uint64_t>(mesh) << 54) ^ (high << 27) ^ low;
}

std::vector<cut_segment> cut_segments(const std::vector<surface_mesh>& meshes, const surface_cut_plane& plane)
{
    std::vector<cut_segment> segments;
    std::vector<point3> ends;
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        const surface_mesh& mesh = meshes[m];
        std::vector<double> side(mesh.vertices.size());
        for (std::size_t k = 0; k < mesh.vertices.size(); ++k)
            side[k] = point3_dot(plane.normal, position_of(mesh.vertices[k])) + plane.constant;
        for (const surface_triangle& t : mesh.triangles) {
            const std::int32_t a = t.index0, b = t.index1, c = t.index2;
            const int code = 4 * (side[a] > 0) + 2 * (side[b] > 0) + (side[c] > 0);
            if (code == 0 || code == 7)
                continue;
            // The edges crossed, first and second, around the odd vertex.
            std::array<std::int32_t, 2> first, second;
            if (code == 1 || code == 6) {
                first = {a, c};
                second = {b, c};
            } else if (code == 2 || code == 5) {
                first = {a, b};
                second = {b, c};
            } else {
                first = {a, b};
                second = {a, c};
            }
            const auto crossing = [&](const std::array<std::int32_t, 2>& e) {
                const double s = side[e[0]] / (side[e[0]] - side[e[1]]);
                return point3_add(point3_scale(1 - s, position_of(mesh.vertices[e[0]])),
                                  point3_scale(s, position_of(mesh.vertices[e[1]])));
            };
            ends.push_back(crossing(first));
            ends.push_back(crossing(second));
            segments.push_back({{}, {}, edge_key(m, first[0], first[1]), edge_key(m, second[0], second[1])});
        }
    }
    std::vector<point3> mapped(ends.size());
    if (!ends.empty())
        plane.to_plane(ends.data(), mapped.data(), static_cast<int>(ends.size()));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        segments[i].start = mapped[2 * i];
        segments[i].end = mapped[2 * i + 1];
    }
    return segments;
}

bool near_point(const point3& a, const point3& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= same_point;
}

// The first remaining segment that continues the open end, which it then moves on; false when none does.
bool extend(std::vector<cut_segment>& left, point3& end, std::uint64_t& key, point3& added)
{
    for (std::size_t i = 0; i < left.size(); ++i) {
        const cut_segment& s = left[i];
        if (s.start_key == key || near_point(s.start, end)) {
            added = s.start;
            end = s.end;
            key = s.end_key;
        } else if (s.end_key == key || near_point(s.end, end)) {
            added = s.end;
            end = s.start;
            key = s.start_key;
        } else {
            continue;
        }
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

point2 to_point2(const point3& p)
{
    return {p.x, p.y};
}

} // namespace

std::unique_ptr<frame_contours> surface_interp::plane_contour(const surface_cut_plane& plane, double tolerance) const
{
    auto result = std::make_unique<frame_contours>();
    std::vector<cut_segment> left = cut_segments(meshes, plane);
    while (!left.empty()) {
        const cut_segment first = left.front();
        left.erase(left.begin());
        contour c;
        c.points.push_back(to_point2(first.start));
        point3 end = first.end, added;
        std::uint64_t end_key = first.end_key;
        while (extend(left, end, end_key, added))
            c.points.push_back(to_point2(added));
        if (first.start_key == end_key || near_point(first.start, end)) {
            c.closed = true;
        } else {
            // Open: the far end, then whatever continues the chain before its first point.
            c.points.push_back(to_point2(end));
            point3 head = first.start;
            std::uint64_t head_key = first.start_key;
            std::vector<point2> before;
            while (extend(left, head, head_key, added))
                before.push_back(to_point2(head));
            c.points.insert(c.points.begin(), before.rbegin(), before.rend());
        }
        c.simplify(tolerance);
        if (c.points.size() >= 3 || (!c.closed && c.points.size() >= 2))
            result->contours.push_back(std::move(c));
    }
    return result;
}

row_crossings surface_interp::intersection(const surface_cut_plane& plane, int row_count, int step) const
{
    row_crossings result;
    if (row_count <= 0 || step < 1)
        return result;
    result.rows.resize(static_cast<std::size_t>(row_count));
    const double highest_column = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    for (const cut_segment& s : cut_segments(meshes, plane)) {
        point3 p0 = s.start, p1 = s.end;
        if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y))
            continue;
        if (p0.y > p1.y)
            std::swap(p0, p1);
        if (p0.y == p1.y)
            continue;  // along a row: its ends are crossed by the neighbouring segments
        // Rows from the upper end up to, not including, the lower end: where two segments of
        // the cut meet on a row, that row is crossed once, not twice.
        const double top = std::max(std::ceil(p0.y), 0.0);
        const double last = static_cast<double>(row_count - 1) * step;
        for (double m = top; m < p1.y && m <= last; m += 1) {
            const auto row_pixel = static_cast<long long>(m);
            if (row_pixel % step != 0)
                continue;
            const double t = (m - p0.y) / (p1.y - p0.y);
            const double column = ((1 - t) * p0.x + t * p1.x) / step;
            result.rows[static_cast<std::size_t>(row_pixel / step)].push_back(
                static_cast<std::int32_t>(std::clamp(column, -highest_column, highest_column)));
        }
    }
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        std::vector<std::int32_t>& row = result.rows[r];
        std::sort(row.begin(), row.end());
        if (row.size() % 2 == 0)
            continue;
        const auto pair = std::adjacent_find(row.begin(), row.end());
        if (pair != row.end())
            row.erase(pair + 1);
        else
            row = r > 0 ? result.rows[r - 1] : std::vector<std::int32_t>{};
    }
    return result;
}
