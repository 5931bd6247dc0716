/*
 * Finds where a line meets a surface's triangles, for read-outs and for picking a mesh vertex.
 * Both queries test the triangles one by one through the same crossing routine, which yields a
 * fraction along the line and three corner weights; the weights then blend normals and map values.
 * One query collects the crossings within a segment, sorts them by depth and merges repeats, while
 * the other keeps the nearest on the whole line. Positions are in centimetres, reported distances
 * in millimetres.
 */
#include "surfaces/surface_interp.h"

#include "resources/late_bound_delete.h"
#include "surfaces/surface_display_colouring.h"
#include "surfaces/surface_geometry.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <utility>

namespace {

constexpr double barycentric_tolerance = 1e-12;
constexpr double duplicate_depth = 1e-10;
constexpr double farthest_hit_mm = 1e10;

// Where the line origin + t (end - origin) crosses a triangle: t and the weights of its corners.
struct triangle_crossing {
    double t = 0;
    std::array<double, 3> weights{};
};

// Solves origin + t direction = a + u ab + v ac by Cramer's rule. The direction is not normalised,
// so t = 0.5 means halfway to the second point. The determinant's sign is not tested, so front and
// back faces both count.
std::optional<triangle_crossing> cross_triangle(const point3& origin, const point3& direction, const point3& a,
                                                const point3& b, const point3& c)
{
    const point3 ab = point3_sub(b, a);
    const point3 ac = point3_sub(c, a);
    const point3 p = cross(direction, ac);
    const double determinant = point3_dot(ab, p);
    // A zero direction, from two equal points, gives a zero determinant too and ends here instead
    // of dividing by zero.
    if (determinant == 0)
        return std::nullopt;  // parallel to the triangle
    const point3 s = point3_sub(origin, a);
    const double u = point3_dot(s, p) / determinant;
    const point3 q = cross(s, ab);
    const double v = point3_dot(direction, q) / determinant;
    // The slack keeps a line through a shared edge from slipping between two triangles; it may
    // then hit both, at practically one depth.
    if (u < -barycentric_tolerance || v < -barycentric_tolerance || u + v > 1 + barycentric_tolerance)
        return std::nullopt;
    return triangle_crossing{point3_dot(ac, q) / determinant, {1 - u - v, u, v}};
}

point3 weighted_normal(const surface_mesh& mesh, const std::array<std::int32_t, 3>& corners,
                       const std::array<double, 3>& w)
{
    point3 n;
    for (int k = 0; k < 3; ++k)
        n = point3_add(n, point3_scale(w[k], normal_of(mesh.vertices[corners[k]])));
    return point3_unit(n);
}

// The read-out of the displayed map's value at a crossing; nothing for a map without one.
wxString value_text(long map, const std::vector<double>& values, const std::array<std::int32_t, 3>& corners,
                    const std::array<double, 3>& w)
{
    // Indexed by map number, so the order matters: 0 is cortical thickness, 6 joint space.
    static const char* const formats[] = {"cortical thickness %.2lf mm",
                                          "cortical mass surface density %.2lf HUmm",
                                          "cortical density  %.2lf HU",
                                          "FWHM blur %.2lf mm",
                                          "endocortical thickness %.2lf mm",
                                          "endocortical trabecular density %.2lf HU",
                                          "joint space %.2lf mm",
                                          "periosteal soft tissue density %.2lf HU"};
    if (map < 0 || map >= static_cast<long>(std::size(formats)))
        return {};
    // Weights 0.5, 0.2, 0.3 on values 2, 3, 4 give 2.8.
    double value = 0;
    for (int k = 0; k < 3; ++k)
        value += w[k] * values[corners[k]];
    return wxString::Format(formats[map], value);
}

// The corner nearest a crossing: ties go to the first corner, and between the other two to the third.
int heaviest_corner(const std::array<double, 3>& w)
{
    if (w[1] > w[2] && w[1] > w[0])
        return 1;
    // With > in place of >=, weights (0.2, 0.4, 0.4) would fall through to corner 0, the lightest.
    if (w[2] >= w[1] && w[2] > w[0])
        return 2;
    return 0;
}

} // namespace

surface_interp::surface_interp(int object_index, const wxString& name, std::vector<surface_mesh> built_meshes)
    : meshes(std::move(built_meshes)), object(object_index), object_name(name)
{
    install_deleter();
    triangle_volume();
}

surface_interp::~surface_interp() = default;

// The program installs a deleter that also frees the object's curves for splitting again;
// without it a plain delete serves.
void surface_interp::install_deleter()
{
    // Fills only an empty slot, so a deleter installed earlier stays in force.
    if (!late_bound_delete<surface_interp>::is_installed())
        late_bound_delete<surface_interp>::install([](surface_interp* surface) { delete surface; });
}

// The four lists run in parallel and must have equal lengths on entry, because one order built
// from the depths indexes them all. Calls for several surfaces with the same near point merge into
// one read-out.
void surface_interp::describe_point(const point3& near, const point3& far, std::vector<double>& depths,
                                    std::vector<point3>& points, std::vector<point3>& normals,
                                    std::vector<wxString>& texts) const
{
    const point3 direction = point3_sub(far, near);
    // Centimetres to millimetres: a 5 cm segment is 50 mm, so t = 0.4 lies at depth 20 mm.
    const double segment_mm = 10.0 * length(direction);
    const auto& shown = installed_surface_display_colouring();
    const long shown_map = shown ? shown(*this).value_map : 0;
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        const surface_mesh& mesh = meshes[m];
        for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
            const auto t = corners_of(mesh.triangles[i]);
            const auto hit = cross_triangle(near, direction, position_of(mesh.vertices[t[0]]),
                                            position_of(mesh.vertices[t[1]]), position_of(mesh.vertices[t[2]]));
            if (!hit || hit->t < -barycentric_tolerance || hit->t > 1 + barycentric_tolerance)
                continue;
            const double depth = hit->t * segment_mm;
            depths.push_back(depth);
            points.push_back(point3_add(near, point3_scale(hit->t, direction)));
            normals.push_back(weighted_normal(mesh, t, hit->weights));
            // Interpolation needs one value per vertex; otherwise the triangle is named. A map
            // outside 0 to 7 leaves nothing after the depth.
            texts.push_back(wxString::Format("%s (depth %.2lf mm): ", object_name, depth) +
                            (mesh.display_value.size() == mesh.vertices.size()
                                 ? value_text(shown_map, mesh.display_value, t, hit->weights)
                                 : wxString::Format("triangle %zu, indices (%i, %i, %i)", i, t[0], t[1], t[2])));
        }
    }
    std::vector<std::size_t> order(depths.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so of equal depths the entry added first is the one kept.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depths[a] < depths[b]; });
    std::vector<double> kept_depths;
    std::vector<point3> kept_points, kept_normals;
    std::vector<wxString> kept_texts;
    for (std::size_t k : order) {
        // Compared with the last kept entry, not the last seen, so a run of tiny gaps is not
        // swallowed whole. Different surfaces crossed at one depth also collapse into one entry.
        if (!kept_depths.empty() && std::fabs(depths[k] - kept_depths.back()) <= duplicate_depth)
            continue;
        kept_depths.push_back(depths[k]);
        kept_points.push_back(points[k]);
        kept_normals.push_back(normals[k]);
        kept_texts.push_back(texts[k]);
    }
    depths = std::move(kept_depths);
    points = std::move(kept_points);
    normals = std::move(kept_normals);
    texts = std::move(kept_texts);
}

// Since t may be negative, a crossing at t = -0.1 on a 100 mm line (10 mm) beats one at 0.2 (20
// mm). Without a crossing, hit and distance keep their old contents.
bool surface_interp::ray_intersect(const point3& a, const point3& b, curve_vertex& hit, double& distance) const
{
    const point3 direction = point3_sub(b, a);
    const double line_mm = 10.0 * length(direction);
    double best = farthest_hit_mm;
    bool found = false;
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        const surface_mesh& mesh = meshes[m];
        for (const surface_triangle& triangle : mesh.triangles) {
            const auto t = corners_of(triangle);
            const auto crossing = cross_triangle(a, direction, position_of(mesh.vertices[t[0]]),
                                                 position_of(mesh.vertices[t[1]]), position_of(mesh.vertices[t[2]]));
            if (!crossing)
                continue;
            const double d = std::fabs(crossing->t) * line_mm;
            if (d >= best)
                continue;
            best = d;
            found = true;
            const point3 p = point3_add(a, point3_scale(crossing->t, direction));
            const point3 n = weighted_normal(mesh, t, crossing->weights);
            hit.position = {p.x, p.y, p.z};
            hit.nx = n.x;
            hit.ny = n.y;
            hit.nz = n.z;
            hit.mesh = static_cast<std::int32_t>(m);
            // An index into the mesh stored above; the position stays the exact crossing and is
            // not moved to this vertex.
            hit.vertex = t[heaviest_corner(crossing->weights)];
        }
    }
    if (found)
        distance = best;
    return found;
}

bool surface_interp::built() const
{
    for (const surface_mesh& mesh : meshes)
        if (!mesh.triangles.empty())
            return true;
    return false;
}

// The first test guards the reads of meshes[0].
bool surface_interp::has_thickness() const
{
    return !meshes.empty() && !meshes[0].thickness.empty() && !meshes[0].thickness_err.empty() && !meshes[0].no_thickness;
}
