// Cortical layers: another object's surface moved along its normals by the mapped offsets,
// giving the outer surface, the inner one a cortical thickness further in, or both as a shell;
// on a joint-space map the layer spans the joint space instead.
#include "resources/resource_record.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"

#include <algorithm>
#include <cmath>

namespace {

// smooth_along_normals finds vertices without a valid value by testing their error for equality
// with this number, so this constant and the one in surface_smoothing.cpp must change together.
constexpr double rejected_error = 1e10;

enum class layer_mode { outer, inner, both };

// With neither setting on the answer is outer, so a build still has one layer to make.
layer_mode chosen_mode()
{
    const bool inner = res->thickness_create_inner->read();
    const bool outer = res->thickness_create_outer->read();
    return inner && outer ? layer_mode::both : inner ? layer_mode::inner : layer_mode::outer;
}

// The source's only mesh with the values a layer needs; null when it has none.
const surface_mesh* layer_source(int source)
{
    // These checks cover what build_layer then takes for granted: it reads thickness, offset and
    // error by vertex number without testing their sizes again. The pointer leads into the
    // source's own mesh, not to a copy.
    if (source < 0 || source >= surface_resource_count)
        return nullptr;
    const surface_interp* surface = res->surface(source)->read();
    if (!surface || surface->meshes.size() != 1)
        return nullptr;
    const surface_mesh& mesh = surface->meshes[0];
    const std::size_t n = mesh.vertices.size();
    if (n == 0 || mesh.triangles.empty() || mesh.thickness.size() != n || mesh.surface_offset.size() != n ||
        mesh.thickness_err.size() != n)
        return nullptr;
    return &mesh;
}

point3 unit_triangle_normal(const surface_mesh& mesh, const surface_triangle& t)
{
    const point3 a = position_of(mesh.vertices[t.index0]);
    const point3 b = position_of(mesh.vertices[t.index1]);
    const point3 c = position_of(mesh.vertices[t.index2]);
    return point3_unit(cross(point3_sub(b, a), point3_sub(c, b)));
}

// Rejects (error 1e10) vertices whose every triangle turns away from their normal by more
// than the outlier angle, small good islands in deviating regions included; returns the rim
// loops among the first n vertices.
std::vector<std::vector<std::int32_t>> mark_outliers_and_rims(surface_mesh& mesh, std::size_t n, double angle_degrees)
{
    // With 60 degrees t is 0.5: a triangle at 70 degrees to the vertex normal (0.34) deviates,
    // while one at 170 degrees (0.98 after fabs) does not, since a reversed facing counts as
    // agreement.
    const double t = std::cos(angle_degrees * M_PI / 180);
    const std::size_t count = mesh.vertices.size();
    std::vector<int> degree(count, 0), deviating(count, 0);
    std::vector<std::vector<std::int32_t>> successors(count);
    for (const surface_triangle& tri : mesh.triangles) {
        const point3 f = unit_triangle_normal(mesh, tri);
        const auto c = corners_of(tri);
        for (int k = 0; k < 3; ++k) {
            ++degree[c[k]];
            // Only the triangle's own edge direction is stored. Inside the surface the
            // neighbouring triangle adds the opposite one; a rim edge keeps a single direction,
            // which makes the loops below run one way round.
            successors[c[k]].push_back(c[(k + 1) % 3]);
            if (std::fabs(point3_dot(f, normal_of(mesh.vertices[c[k]]))) < t)
                ++deviating[c[k]];
        }
    }
    // The size of each vertex's connected part.
    std::vector<std::size_t> part(count, 0), part_size;
    // Each triangle is a closed cycle of successors, so following them one way still reaches the
    // whole part. The two layers of a shell share no triangle and are measured as separate parts.
    std::vector<bool> labelled(count, false);
    for (std::size_t v = 0; v < count; ++v) {
        if (labelled[v])
            continue;
        std::vector<std::int32_t> stack{static_cast<std::int32_t>(v)};
        labelled[v] = true;
        std::size_t size = 0;
        while (!stack.empty()) {
            const std::int32_t x = stack.back();
            stack.pop_back();
            part[x] = part_size.size();
            ++size;
            for (std::int32_t w : successors[x])
                if (!labelled[w]) {
                    labelled[w] = true;
                    stack.push_back(w);
                }
        }
        part_size.push_back(size);
    }
    // Good islands smaller than a tenth of their part, inside deviating regions, deviate too.
    std::vector<int> mark(count, -1);
    std::vector<bool> searched(count, false);
    for (std::size_t v = 0; v < count; ++v) {
        // Searches start on the border of a deviating region, at vertices where some triangles
        // deviate and others do not.
        if (searched[v] || !(deviating[v] > 0 && deviating[v] < degree[v]))
            continue;
        searched[v] = true;
        // Whole-number division: a part of 400 vertices gives 40, so an island that ends at 25 is
        // rejected and one that reaches 40 is kept. Below 10 vertices the limit is 0 and no island
        // is rejected for its size.
        const std::size_t limit = part_size[part[v]] / 10;
        // The starting vertex's number stamps what this search has seen, so mark needs no clearing
        // between searches.
        const int search = static_cast<int>(v);
        std::vector<std::int32_t> island, stack;
        for (std::int32_t w : successors[v])
            if (deviating[w] == 0 && mark[w] != search) {
                mark[w] = search;
                island.push_back(w);
                stack.push_back(w);
            }
        // The flood spreads through good vertices only. Deviating ones beside them join the island
        // but are not pushed, so it cannot cross into the region. Reaching the limit settles the
        // matter, and the rest need not be walked.
        while (island.size() < limit && !stack.empty()) {
            const std::int32_t x = stack.back();
            stack.pop_back();
            for (std::int32_t w : successors[x]) {
                if (mark[w] == search)
                    continue;
                if (deviating[w] == 0) {
                    mark[w] = search;
                    island.push_back(w);
                    stack.push_back(w);
                } else if (deviating[x] == 0) {
                    mark[w] = search;
                    island.push_back(w);
                }
            }
        }
        // Without a good neighbour the vertex itself is given up. Raising a count to the vertex's
        // degree is what hands it to the rejection below.
        if (island.empty())
            deviating[v] = degree[v];
        else if (island.size() < limit)
            for (std::int32_t w : island)
                deviating[w] = degree[w];
    }
    // A vertex in no triangle has 0 deviating of 0 and is rejected as well.
    for (std::size_t v = 0; v < count; ++v)
        if (deviating[v] == degree[v] && v < mesh.thickness_err.size())
            mesh.thickness_err[v] = rejected_error;
    // Rim loops: from each rim vertex not yet in a loop, along the first rim successor.
    std::vector<std::vector<std::int32_t>> loops;
    std::vector<bool> in_loop(count, false);
    // In a shell the first n vertices are the first layer; the second layer's rims follow the same
    // order n places further on, so they need no search.
    for (std::size_t w = 0; w < n && w < count; ++w) {
        if (mesh.vertices[w].state != vertex_rim || in_loop[w])
            continue;
        std::vector<std::int32_t> loop{static_cast<std::int32_t>(w)};
        in_loop[w] = true;
        for (std::int32_t current = static_cast<std::int32_t>(w);;) {
            std::int32_t next = -1;
            for (std::int32_t s : successors[current])
                if (mesh.vertices[s].state == vertex_rim) {
                    next = s;
                    break;
                }
            // The chain ends where no rim vertex follows or the next one is already taken, the
            // loop's own start included.
            if (next < 0 || in_loop[next])
                break;
            in_loop[next] = true;
            loop.push_back(next);
            current = next;
        }
        if (loop.size() >= 3)
            loops.push_back(std::move(loop));
    }
    return loops;
}

// A copy of vertex k as a cap vertex with the cap's normal and no value.
void append_cap_vertex(surface_mesh& mesh, const surface_vertex& copy, const point3& normal)
{
    // The copy must come before the push: callers pass elements of mesh.vertices itself, which the
    // push may reallocate.
    surface_vertex v = copy;
    v.state = vertex_cap;
    set_normal(v, normal);
    mesh.vertices.push_back(v);
    mesh.thickness.push_back(0);
    mesh.display_value.push_back(0);
    mesh.thickness_err.push_back(rejected_error);
    // A filled per-vertex array has to grow with the vertices, or its size no longer matches them.
    if (!mesh.density.empty())
        mesh.density.push_back(0);
}

// Closes each rim loop: a strip between the two layers' rims, or a fan round the loop's centre.
void close_rims(surface_mesh& mesh, const std::vector<std::vector<std::int32_t>>& loops, bool two_layers,
                std::size_t half)
{
    for (const std::vector<std::int32_t>& loop : loops) {
        const std::size_t m = loop.size();
        point3 normal, centre;
        for (std::size_t i = 0; i < m; ++i) {
            const point3 p = position_of(mesh.vertices[loop[i]]);
            // Summing the cross products in reverse gives a normal opposite to the loop's own
            // sense. For the loop (0,0), (1,0), (1,1), (0,1) the sum is (0,0,-2), so the cap faces
            // -z, as do the triangles built below.
            normal = point3_sub(normal, cross(position_of(mesh.vertices[loop[(i + m - 1) % m]]), p));
            centre = point3_add(centre, p);
        }
        normal = point3_unit(normal);
        centre = point3_scale(1.0 / static_cast<double>(m), centre);
        const auto first = static_cast<std::int32_t>(mesh.vertices.size());
        if (two_layers) {
            // Caps use copies of the rim vertices, so the rim itself keeps its normal and value.
            // The layers alternate: even places hold the first layer, odd ones the second.
            for (std::size_t i = 0; i < m; ++i) {
                append_cap_vertex(mesh, mesh.vertices[loop[i]], normal);
                append_cap_vertex(mesh, mesh.vertices[loop[i] + half], normal);
            }
            for (std::size_t i = 0; i < m; ++i) {
                // The modulo closes the strip. With first 100 and m 4, the last step has o 106 and
                // next 100, giving triangles (106, 107, 101) and (106, 101, 100).
                const auto o = first + static_cast<std::int32_t>(2 * i), next = first + static_cast<std::int32_t>(2 * ((i + 1) % m));
                mesh.triangles.push_back({o, o + 1, next + 1, triangle_cap});
                mesh.triangles.push_back({o, next + 1, next, triangle_cap});
            }
        } else {
            // The centre takes its remaining fields from the first rim vertex and sits at index
            // first, with the rim copies after it. With first 100 and m 4, the last triangle is
            // (100, 101, 104).
            surface_vertex middle = mesh.vertices[loop[0]];
            set_position(middle, centre);
            append_cap_vertex(mesh, middle, normal);
            for (std::size_t i = 0; i < m; ++i)
                append_cap_vertex(mesh, mesh.vertices[loop[i]], normal);
            for (std::size_t i = 0; i < m; ++i)
                mesh.triangles.push_back({first, first + 1 + static_cast<std::int32_t>((i + 1) % m),
                                          first + 1 + static_cast<std::int32_t>(i), triangle_cap});
        }
    }
}

} // namespace

// The layer is assembled in a local mesh, so the early returns leave the present meshes as they
// were. The order matters: place the vertices, mark outliers, smooth, measure the shell, and only
// then add caps.
void surface_interp::build_layer(int smoothing, int smoothing_type, wxProgressDialog*)
{
    const surface_mesh* source = layer_source(source_object);
    if (!source)
        return;  // no mapped thickness: nothing is built
    const layer_mode mode = chosen_mode();
    const std::size_t n = source->vertices.size();
    // When the source lacks a joint value per vertex, the layer falls back to the thickness
    // values.
    const bool joint = res->thickness_disp_map->read() == 6 && source->joint.size() == n;
    if (joint && source->joint_err.size() != n)
        return;  // joint values without their errors cannot weigh the layer
    const std::vector<double>& values = joint ? source->joint : source->thickness;
    const std::vector<double>& density_source = joint ? source->soft_tissue : source->density;
    const std::vector<double>& offsets = source->surface_offset;
    const bool with_density = density_source.size() == n;
    const long reject = res->thickness_distance_reject->read();
    const double reject_cm = reject * (res->xscale->read() + res->yscale->read()) / 2;

    // Old cap vertices are dropped and the others close up: states ordinary, cap, rim become 0,
    // -1, 1 with kept 2.
    std::vector<std::int32_t> renumbered(n, -1);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (source->vertices[k].state != vertex_cap)
            renumbered[k] = static_cast<std::int32_t>(kept++);
    // In a shell, vertex i of the first layer and i + kept of the second come from the same source
    // vertex; the steps below rely on this pairing.
    const std::size_t layers = mode == layer_mode::both ? 2 : 1;
    surface_mesh layer;
    layer.vertices.resize(kept * layers);
    layer.thickness.resize(kept * layers);
    layer.thickness_err.resize(kept * layers);
    layer.display_value.resize(kept * layers);
    if (with_density)
        layer.density.resize(kept * layers);
    for (std::size_t k = 0; k < n; ++k) {
        if (renumbered[k] < 0)
            continue;
        const std::size_t i = static_cast<std::size_t>(renumbered[k]);
        const surface_vertex& v = source->vertices[k];
        const point3 p = position_of(v), normal = normal_of(v);
        // Mapped values are in millimetres and positions in centimetres. Offset 5 and value 2 put
        // the outer surface at +0.5 and the inner at +0.3 on a thickness map, but at +0.7 and +0.5
        // on a joint map.
        const double o = offsets[k] / 10, value = values[k] / 10;
        const point3 outer = point3_add(p, point3_scale(joint ? o + value : o, normal));
        const point3 inner = point3_add(p, point3_scale(joint ? o : o - value, normal));
        // A setting of 40 or more turns the range test off. The test strikes the surface lying at
        // the offset itself: the outer one on a thickness map, the inner one on a joint map.
        const bool out_of_range = reject < 40 && std::fabs(offsets[k] / 10) > reject_cm;
        double error;
        if (joint) {
            error = source->joint_err[k];
            // A vertex with only a valid thickness error stays in use with 1000 times that error.
            // Smoothing weighs by 1/error², so it pulls with a millionth of the weight.
            const bool borrowed = error == rejected_error && source->thickness_err[k] != rejected_error;
            if (borrowed)
                error = source->thickness_err[k] * 1000;
            else if (out_of_range && mode == layer_mode::inner)
                error = rejected_error;
        } else {
            error = out_of_range && mode != layer_mode::inner ? rejected_error : source->thickness_err[k];
        }
        surface_vertex first = v;
        set_position(first, mode == layer_mode::inner ? inner : outer);
        layer.vertices[i] = first;
        layer.thickness[i] = values[k];
        layer.thickness_err[i] = error;
        if (with_density)
            layer.density[i] = density_source[k];
        if (mode == layer_mode::both) {
            surface_vertex second = v;
            set_position(second, inner);
            // The second layer bounds the shell from within, so its normals turn round here and
            // its triangles are reversed below to match.
            set_normal(second, point3_scale(-1, normal));
            layer.vertices[i + kept] = second;
            layer.thickness[i + kept] = values[k];
            layer.thickness_err[i + kept] =
                joint ? (out_of_range ? rejected_error : error) : source->thickness_err[k];
            if (with_density)
                layer.density[i + kept] = density_source[k];
        }
    }
    for (const surface_triangle& t : source->triangles) {
        if (t.state == triangle_cap)
            continue;
        const std::int32_t a = renumbered[t.index0], b = renumbered[t.index1], c = renumbered[t.index2];
        if (a < 0 || b < 0 || c < 0)
            continue;  // an ordinary triangle on a dropped cap vertex would point nowhere
        layer.triangles.push_back({a, b, c, 0});
    }
    const bool caps = res->thickness_create_caps->read() &&
                      std::any_of(layer.vertices.begin(), layer.vertices.begin() + static_cast<std::ptrdiff_t>(kept),
                                  [](const surface_vertex& v) { return v.state == vertex_rim; });
    if (mode == layer_mode::both) {
        const auto shift = static_cast<std::int32_t>(kept);
        const std::size_t first_half = layer.triangles.size();
        for (std::size_t t = 0; t < first_half; ++t) {
            // Taken by value, because the push may reallocate the vector being read. With kept
            // 100, triangle (3, 4, 5) gains the partner (104, 103, 105).
            const surface_triangle f = layer.triangles[t];
            layer.triangles.push_back({f.index1 + shift, f.index0 + shift, f.index2 + shift, 0});
        }
        double_layer = !caps;
    }
    // Marking comes before smoothing, which gives rejected vertices no weight and refills them
    // from their neighbours.
    std::vector<std::vector<std::int32_t>> loops;
    if (smoothing > 0 || caps)
        loops = mark_outliers_and_rims(layer, kept, static_cast<double>(res->thickness_outlier_reject->read()));
    // The source is not read again after this assignment.
    meshes = {std::move(layer)};
    // A setting of 3 gives 6 passes. The layer carries errors, so the first pass only fills
    // rejected vertices: a setting of 1 does that and no more.
    if (smoothing_type == 0)
        smooth_along_normals(smoothing * (smoothing + 1) / 2);
    else
        for (int i = 0; i < smoothing; ++i)
            smooth_positions();
    surface_mesh& built = meshes[0];
    if (mode == layer_mode::both)
        for (std::size_t k = 0; k < kept; ++k) {
            // Smoothing has moved both sheets, so the shell's thickness is measured afresh: 0.2 cm
            // apart gives 2 mm on both vertices.
            const double width = 10 * length(point3_sub(position_of(built.vertices[k]), position_of(built.vertices[k + kept])));
            built.thickness[k] = built.thickness[k + kept] = width;
        }
    built.display_value = built.thickness;
    // Smoothing keeps the vertex order, so the loops found earlier still fit, now with the final
    // rim positions.
    if (caps)
        close_rims(built, loops, mode == layer_mode::both, kept);
}
