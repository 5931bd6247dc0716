// Curves on surfaces: snapping the object's curves onto the mesh, tracing them across the
// triangles, splitting the mesh along a closed curve and detaching a connected piece.
#include "resources/resource_record.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"
#include "surfaces/wrl_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using triangle_lists = std::vector<std::vector<std::int32_t>>;

// For every vertex, the triangles that use it, in triangle order.
triangle_lists triangles_around(const surface_mesh& mesh)
{
    triangle_lists around(mesh.vertices.size());
    // Triangles are visited in rising order, so comparing with the last entry is enough to list a
    // triangle once even if it repeats a corner. Each corner must be a valid vertex index.
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        for (std::int32_t k : corners_of(mesh.triangles[t]))
            if (around[k].empty() || around[k].back() != static_cast<std::int32_t>(t))
                around[k].push_back(static_cast<std::int32_t>(t));
    return around;
}

point3 curve_point(const curve_vertex& v)
{
    return {v.position[0], v.position[1], v.position[2]};
}

point3 direction_of(const curve_vertex& v)
{
    return {v.nx, v.ny, v.nz};
}

// The position may lie between two vertices, while `vertex` names the mesh vertex that stands for
// it. split_along_curve later moves that vertex to the position.
curve_vertex path_point(const point3& p, const point3& n, std::int32_t mesh, std::int32_t vertex)
{
    curve_vertex v;
    v.position = {p.x, p.y, p.z};
    v.nx = n.x;
    v.ny = n.y;
    v.nz = n.z;
    v.mesh = mesh;
    v.vertex = vertex;
    return v;
}

// The two corners after `c` in the triangle's winding.
std::pair<std::int32_t, std::int32_t> corners_after(const surface_triangle& t, std::int32_t c)
{
    // For the triangle 5, 7, 9 the corners after 7 are 9 and 5. The last return takes c to be
    // index2, so c has to be a corner of the triangle.
    if (t.index0 == c)
        return {t.index1, t.index2};
    if (t.index1 == c)
        return {t.index2, t.index0};
    return {t.index0, t.index1};
}

// Whether the triangle holds the directed edge a -> b in its winding; its third corner then.
bool has_directed_edge(const surface_triangle& t, std::int32_t a, std::int32_t b, std::int32_t& third)
{
    const auto c = corners_of(t);
    // The triangle 5, 7, 9 holds 5 -> 7, 7 -> 9 and 9 -> 5 but not 7 -> 5. In a consistently wound
    // mesh, the two triangles on an edge hold it in opposite directions, which tells the two sides
    // of a curve apart.
    for (int k = 0; k < 3; ++k)
        if (c[k] == a && c[(k + 1) % 3] == b) {
            third = c[(k + 2) % 3];
            return true;
        }
    return false;
}

void mark(curve_vertex& v)
{
    // The sign is the mark and the size stays the vertex index, so std::abs gets it back. Marking
    // twice changes nothing.
    v.vertex = -std::abs(v.vertex);
}

} // namespace

// Rebuilds the mapped curves from the program's curve set. Each curve of this object gets one
// entry, in the order of the set, even if it is locked or cannot be traced; split_along_curve
// finds entries by that order.
void surface_interp::map_curves(bool force)
{
    curves.clear();
    curve_set* all = res ? res->curve->read() : nullptr;
    if (!all)
        return;
    for (surface_curve& source : all->curves) {
        if (source.object != object)
            continue;
        surface_curve work;
        work.closed = source.closed;
        work.object = source.object;
        work.locked = source.locked;
        if (force)
            source.locked = work.locked = false;
        // Without `force` a locked curve is not cast or traced again, and its new entry has no
        // points.
        if (force || !work.locked) {
            for (curve_vertex& v : source.vertices) {
                const point3 p = curve_point(v);
                curve_vertex hit;
                double distance = 0;
                // A point whose ray misses the surface is left out of the mapped curve, and its
                // source point keeps its old mesh and vertex.
                if (!ray_intersect(p, point3_add(p, direction_of(v)), hit, distance))
                    continue;
                work.vertices.push_back(hit);
                v.mesh = hit.mesh;
                v.vertex = hit.vertex;
            }
            // The result is not needed here: after a failed walk the curve holds its snapped
            // points, with the ends of the failing stretch marked.
            trace_curve(work);
        }
        curves.push_back(std::move(work));
    }
}

// Walks over the mesh from each point to the next. At each step, the plane through the current
// position that holds the surface normal and the direction to the target cuts the far edges of the
// triangles around the current vertex, and the best cut becomes the next path point. If the first
// checks refuse the curve, it stays unchanged; if the walk fails, it gets its points back with the
// failing stretch marked.
bool surface_interp::trace_curve(surface_curve& curve) const
{
    // Works on a copy, so that the early returns leave the curve as it was.
    std::vector<curve_vertex> points = curve.vertices;
    if (points.size() < 3 || points[0].mesh < 0 || points[0].mesh >= mesh_count())
        return false;
    const std::int32_t m = points[0].mesh;
    const surface_mesh& mesh = meshes[m];
    for (curve_vertex& p : points) {
        // Takes off the marks of an earlier failure. The points must all lie on one mesh, as the
        // walk follows that mesh's triangles.
        p.vertex = std::abs(p.vertex);
        if (p.mesh != m || p.vertex >= static_cast<std::int32_t>(mesh.vertices.size()))
            return false;
    }
    const triangle_lists around = triangles_around(mesh);
    std::vector<curve_vertex> path{points[0]};
    const auto on_path = [&](std::int32_t vertex) -> long {
        for (std::size_t i = 0; i < path.size(); ++i)
            if (path[i].vertex == vertex)
                return static_cast<long>(i);
        return -1;
    };
    point3 P = curve_point(points[0]);
    point3 N = direction_of(points[0]);
    std::int32_t c = points[0].vertex;
    bool failed = false;
    bool done = false;
    for (std::size_t n = 0; n < points.size() && !failed && !done; ++n) {
        // The last point leads back to point 0 on a closed curve and ends the walk on an open one.
        std::size_t target;
        if (n + 1 < points.size())
            target = n + 1;
        else if (curve.closed)
            target = 0;
        else
            break;
        const curve_vertex& T = points[target];
        const point3 TP = curve_point(T);
        while (c != T.vertex) {
            const point3 d = point3_unit(point3_sub(TP, P));
            // Normal of the cutting plane; hU and hW below are the signed distances of an edge's
            // ends from it.
            const point3 k = point3_unit(cross(N, d));
            double best = -1;
            point3 X;
            std::int32_t o = -1, other = -1;
            for (std::int32_t t : around[c]) {
                const auto [U, W] = corners_after(mesh.triangles[t], c);
                const double hU = point3_dot(k, point3_sub(position_of(mesh.vertices[U]), P));
                const double hW = point3_dot(k, point3_sub(position_of(mesh.vertices[W]), P));
                // Ends strictly on the same side mean that the edge is not crossed. If both are 0,
                // the edge lies in the plane, has no single crossing, and would make the weight
                // below divide by zero.
                if ((hU != 0 && hW != 0 && (hU > 0) == (hW > 0)) || std::fabs(hU) + std::fabs(hW) == 0)
                    continue;
                // Each end is weighted by the other end's distance: hU = 1 and hW = -3 give 3/4 U
                // + 1/4 W, the point nearer to U.
                const point3 x = point3_scale(1.0 / (std::fabs(hU) + std::fabs(hW)),
                                              point3_add(point3_scale(std::fabs(hW), position_of(mesh.vertices[U])),
                                                         point3_scale(std::fabs(hU), position_of(mesh.vertices[W]))));
                // The cosine between the step and the direction to the target. It starts from -1
                // with a strict test, so the crossing that leads most directly there wins and one
                // straight backwards is not taken.
                const double score = point3_dot(point3_unit(point3_sub(x, P)), d);
                if (score > best) {
                    best = score;
                    X = x;
                    // The end nearer to the crossing stands for it; the farther one is kept in
                    // case the nearer is already on the path.
                    o = std::fabs(hW) <= std::fabs(hU) ? W : U;
                    other = o == W ? U : W;
                }
            }
            // No edge around the vertex is crossed, for example at the border of an open mesh. The
            // points at both ends of this stretch are marked.
            if (o < 0) {
                failed = true;
                mark(points[n]);
                mark(points[target]);
                break;
            }
            point3 position, normal;
            // The crossing lies beyond the target, or its nearest vertex is the target's own, so
            // the path lands exactly on the target instead of passing it.
            if (point3_dot(point3_unit(point3_sub(TP, X)), d) < 0 || o == T.vertex) {
                position = TP;
                normal = direction_of(T);
                o = T.vertex;
            } else {
                position = X;
                normal = normal_of(mesh.vertices[o]);
            }
            long seen = on_path(o);
            // The nearer vertex is already on the path, so the other end of the crossed edge is
            // tried. Index 0 is left out because meeting the start means that the curve closes.
            if (seen > 0 && o != T.vertex) {
                o = other;
                normal = normal_of(mesh.vertices[o]);
                seen = on_path(o);
            }
            if (seen < 0) {
                path.push_back(path_point(position, normal, m, o));
                P = position;
                N = normal;
                c = o;
                continue;
            }
            if (seen == 0) {
                done = true;  // back at the start: a closed curve ends here
                break;
            }
            // The walk runs into itself.
            failed = true;
            // Marks the ends of this stretch, but spares one end when the vertex run into belongs
            // to the other: meeting the target's vertex marks only the target.
            if (o != T.vertex)
                mark(points[n]);
            if (o != std::abs(points[n].vertex))
                mark(points[target]);
            break;
        }
    }
    curve.vertices = failed ? points : path;
    return !failed;
}

namespace {

constexpr double degenerate_limit = 1e-4;

bool degenerate(const surface_mesh& mesh, const surface_triangle& t)
{
    const point3 A = position_of(mesh.vertices[t.index0]);
    const point3 a = point3_unit(point3_sub(A, position_of(mesh.vertices[t.index1])));
    const point3 b = point3_unit(point3_sub(A, position_of(mesh.vertices[t.index2])));
    const point3 n = cross(a, b);
    return point3_dot(n, n) < degenerate_limit;
}

// Consecutive points of a closed curve on one mesh, each pair sharing a triangle.
bool walkable(const surface_mesh& mesh, const std::vector<curve_vertex>& points, const triangle_lists& around)
{
    // The index wraps, so the last point is checked against the first. Equal vertices need their
    // own test, as a vertex shares all its triangles with itself.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::int32_t a = points[i].vertex, b = points[(i + 1) % points.size()].vertex;
        const auto& list = around[a];
        const bool neighbours = std::any_of(list.begin(), list.end(), [&](std::int32_t t) {
            const auto c = corners_of(mesh.triangles[t]);
            return std::find(c.begin(), c.end(), b) != c.end();
        });
        if (!neighbours || a == b)
            return false;
    }
    return true;
}

template <typename Index>
void replace_corner(surface_triangle& t, std::int32_t from, Index to)
{
    // Changes at most one corner and leaves the triangle alone if `from` is not in it.
    for (std::int32_t* c : {&t.index0, &t.index1, &t.index2})
        if (*c == from) {
            *c = static_cast<std::int32_t>(to);
            return;
        }
}

} // namespace

// Cuts the mesh open along a closed curve: the curve's vertices are duplicated, and the triangles
// on its left move to the duplicates. All checks come before the first change, so a refusal leaves
// the mesh untouched.
bool surface_interp::split_along_curve(surface_curve& curve)
{
    surface_curve* mapped = nullptr;
    surface_curve* source = nullptr;
    // An address inside `curves` means that the caller passed the mapped curve itself; otherwise
    // it may be a curve of the program's set, which is matched below.
    if (&curve >= curves.data() && &curve < curves.data() + curves.size()) {
        mapped = &curve;
    } else if (curve.object == object && res && res->curve->read()) {
        // Counts this object's curves up to the given one, as map_curves keeps their order. With
        // curves of objects 1, 2 and 1, the third is number 1 for object 1.
        std::size_t nth = 0;
        for (surface_curve& c : res->curve->read()->curves) {
            if (c.object != object)
                continue;
            if (&c == &curve) {
                source = &c;
                break;
            }
            ++nth;
        }
        if (source && nth < curves.size())
            mapped = &curves[nth];
    }
    if (!mapped || mapped->locked || (source && source->locked) || mapped->vertices.size() <= 2)
        return false;
    std::vector<curve_vertex>& points = mapped->vertices;
    // Marked vertices are negative, so a curve with no index of 1 or more is turned away here.
    if (!mapped->closed || std::none_of(points.begin(), points.end(), [](const curve_vertex& v) { return v.vertex >= 1; }))
        return false;
    const std::int32_t m = points[0].mesh;
    if (m < 0 || m >= mesh_count())
        return false;
    surface_mesh& mesh = meshes[m];
    const auto n_vertices = static_cast<std::int32_t>(mesh.vertices.size());
    // A single marked point is enough to refuse, which keeps out curves whose trace failed.
    for (const curve_vertex& p : points)
        if (p.vertex < 0 || p.mesh != m || p.vertex >= n_vertices)
            return false;
    const triangle_lists around = triangles_around(mesh);
    if (!walkable(mesh, points, around))
        return false;

    // Moves the vertices onto the curve, so that the cut follows the curve and not the mesh's own
    // edges. This comes before the test for degenerate triangles because the move can flatten
    // some.
    for (const curve_vertex& p : points) {
        surface_vertex& v = mesh.vertices[p.vertex];
        set_position(v, curve_point(p));
        set_normal(v, direction_of(p));
    }
    // Triangles are only noted here and left out at the end, since `around` refers to them by
    // their present index.
    std::vector<bool> drop(mesh.triangles.size(), false);
    for (const curve_vertex& p : points)
        for (std::int32_t t : around[p.vertex])
            drop[t] = degenerate(mesh, mesh.triangles[t]);

    // The triangles left of the curve's direction take the duplicates of its vertices.
    std::vector<surface_triangle> copy = mesh.triangles;
    const std::size_t count = points.size();
    // Point i gets the duplicate n_vertices + i: with 100 vertices, points 0 to 3 get 100 to 103.
    // Neighbours are looked up in the unchanged mesh.triangles while the new corners go into
    // `copy`, so earlier replacements cannot upset later searches.
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t vi = points[i].vertex;
        const std::size_t previous = (i + count - 1) % count;
        const std::int32_t vp = points[previous].vertex;
        const std::int32_t vq = points[(i + 1) % count].vertex;
        std::int32_t J = -1;
        const auto& list = around[vi];
        // The triangle that holds the curve's edge vp -> vi in its winding is the one on the left;
        // its third corner J is where the turn round vi starts.
        const auto first = std::find_if(list.begin(), list.end(), [&](std::int32_t t) {
            return has_directed_edge(mesh.triangles[t], vp, vi, J);
        });
        if (first == list.end())
            continue;
        // This triangle touches both curve vertices, so it takes both duplicates.
        replace_corner(copy[*first], vp, n_vertices + static_cast<std::int32_t>(previous));
        replace_corner(copy[*first], vi, n_vertices + static_cast<std::int32_t>(i));
        // Round the vertex, at most once past each of its triangles.
        for (std::size_t steps = 0; J != vq && J >= 0 && steps < list.size(); ++steps) {
            std::int32_t third = -1;
            // The neighbour across the edge from vi to J holds it as J -> vi. The triangle whose
            // third corner is vq is left out because it holds vi -> vq: the next point finds it as
            // its first triangle and replaces both corners there.
            const auto next = std::find_if(list.begin(), list.end(), [&](std::int32_t t) {
                return has_directed_edge(mesh.triangles[t], J, vi, third) && third != vq;
            });
            if (next == list.end())
                break;
            replace_corner(copy[*next], vi, n_vertices + static_cast<std::int32_t>(i));
            J = third;
        }
    }
    mesh.triangles.clear();
    for (std::size_t t = 0; t < copy.size(); ++t)
        if (!drop[t])
            mesh.triangles.push_back(copy[t]);

    // Appended in curve order, which is what makes the index n_vertices + i written above point to
    // the right copy.
    for (const curve_vertex& p : points)
        mesh.vertices.push_back(mesh.vertices[p.vertex]);
    // A duplicate takes the values of its original. Only arrays with one value per vertex before
    // the split are extended, so empty ones stay empty.
    for (std::vector<double>* values : {&mesh.thickness, &mesh.thickness_err, &mesh.density, &mesh.joint,
                                        &mesh.joint_err, &mesh.trabecular, &mesh.trabecular_err, &mesh.soft_tissue,
                                        &mesh.display_value})
        if (values->size() == static_cast<std::size_t>(n_vertices))
            for (const curve_vertex& p : points)
                values->push_back((*values)[p.vertex]);
    // These are not extended and would no longer match the number of vertices, so they are
    // emptied.
    for (std::vector<double>* values : {&mesh.surface_offset, &mesh.blur, &mesh.blur_err, &mesh.endo, &mesh.endo_err})
        values->clear();
    // The marks and the lock keep the curve from being split a second time, and the lock also
    // keeps map_curves(false) from tracing it again.
    for (curve_vertex& p : points)
        mark(p);
    mapped->locked = true;
    if (source)
        source->locked = true;
    return true;
}

// Moves the connected piece under the hit out of its mesh and into the imported model. A flood
// over shared vertices finds the piece, and nothing is changed until that has finished.
bool surface_interp::detach_part(const curve_vertex& hit)
{
    if (hit.mesh < 0 || hit.mesh >= mesh_count())
        return false;
    surface_mesh& mesh = meshes[hit.mesh];
    const auto n = static_cast<std::int32_t>(mesh.vertices.size());
    if (hit.vertex < 0 || hit.vertex >= n || !res || !res->wrl_object->read())
        return false;
    const triangle_lists around = triangles_around(mesh);
    std::vector<bool> vertex_marked(mesh.vertices.size(), false), triangle_marked(mesh.triangles.size(), false);
    std::vector<std::int32_t> stack{hit.vertex};
    vertex_marked[hit.vertex] = true;
    while (!stack.empty()) {
        const std::int32_t v = stack.back();
        // Reaching a rim or cap vertex ends the attempt while only local marks have been set, so
        // the mesh and the model are still as they were.
        if (mesh.vertices[v].state == vertex_rim || mesh.vertices[v].state == vertex_cap)
            return false;  // only a closed piece can be detached
        stack.pop_back();
        for (std::int32_t t : around[v]) {
            if (triangle_marked[t])
                continue;
            triangle_marked[t] = true;
            for (std::int32_t k : corners_of(mesh.triangles[t]))
                if (!vertex_marked[k]) {
                    // Marked when pushed, not when popped, so each vertex enters the stack once.
                    vertex_marked[k] = true;
                    stack.push_back(k);
                }
        }
    }
    wrl_object& model = *res->wrl_object->read();
    // The former import is thrown away only now that the piece is known to be detachable.
    model.clear();
    // Both sides are numbered from 0 in one array: if 1 and 3 of the vertices 0 to 4 are marked,
    // it holds 0, 0, 1, 1, 2. This works because the flood marks every corner of a marked
    // triangle, so no triangle mixes the two numberings.
    std::vector<std::int32_t> renumbered(mesh.vertices.size());
    std::vector<surface_vertex> kept;
    for (std::size_t k = 0; k < mesh.vertices.size(); ++k) {
        const surface_vertex& v = mesh.vertices[k];
        if (vertex_marked[k]) {
            renumbered[k] = static_cast<std::int32_t>(model.points.size());
            // From world centimetres back to millimetres, the reverse of imported_mesh.
            model.points.push_back({v.x * 10, v.y * 10, v.z * 10});
            model.normals.push_back({v.nx, v.ny, v.nz});
        } else {
            renumbered[k] = static_cast<std::int32_t>(kept.size());
            kept.push_back(v);
        }
    }
    std::vector<surface_triangle> kept_triangles;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        surface_triangle r = mesh.triangles[t];
        r.index0 = renumbered[r.index0];
        r.index1 = renumbered[r.index1];
        r.index2 = renumbered[r.index2];
        if (triangle_marked[t])
            model.triangles.push_back({r.index0, r.index1, r.index2});
        else
            kept_triangles.push_back(r);
    }
    model.n_points = model.n_normals = static_cast<std::int32_t>(model.points.size());
    model.n_triangles = static_cast<std::int32_t>(model.triangles.size());
    mesh.vertices = std::move(kept);
    mesh.triangles = std::move(kept_triangles);
    // The remaining vertices have new numbers, so values stored by the old ones no longer fit.
    for (std::vector<double>* values :
         {&mesh.thickness, &mesh.display_value, &mesh.thickness_err, &mesh.density, &mesh.surface_offset, &mesh.blur,
          &mesh.blur_err, &mesh.endo, &mesh.endo_err, &mesh.joint, &mesh.joint_err, &mesh.trabecular,
          &mesh.soft_tissue, &mesh.trabecular_err})
        values->clear();
    double_layer = false;
    // The curves still name old vertices and are cast onto the changed mesh again; false leaves
    // locked ones locked.
    map_curves(false);
    return true;
}
