// Cortical layers: another object's surface moved along its normals by the mapped offsets,
// giving the outer surface, the inner one a cortical thickness further in, or both as a shell;
// on a joint-space map the layer spans the joint space instead.
#include "resources/resource_record.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"

#include <cmath>

namespace {

constexpr double rejected_error = 1e10;

enum class layer_mode { outer, inner, both };

layer_mode chosen_mode()
{
    const bool inner = res->thickness_create_inner->read();
    const bool outer = res->thickness_create_outer->read();
    return inner && outer ? layer_mode::both : inner ? layer_mode::inner : layer_mode::outer;
}

// The source's only mesh with the values a layer needs; null when it has none.
const surface_mesh* layer_source(int source)
{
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

} // namespace

void surface_interp::build_layer(int smoothing, int smoothing_type, wxProgressDialog*)
{
    const surface_mesh* source = layer_source(source_object);
    if (!source)
        return;  // no mapped thickness: nothing is built
    const layer_mode mode = chosen_mode();
    const std::size_t n = source->vertices.size();
    const bool joint = res->thickness_disp_map->read() == 6 && source->joint.size() == n;
    if (joint && source->joint_err.size() != n)
        return;  // joint values without their errors cannot weigh the layer
    const std::vector<double>& values = joint ? source->joint : source->thickness;
    const std::vector<double>& density_source = joint ? source->soft_tissue : source->density;
    const std::vector<double>& offsets = source->surface_offset;
    const bool with_density = density_source.size() == n;
    const long reject = res->thickness_distance_reject->read();
    const double reject_cm = reject * (res->xscale->read() + res->yscale->read()) / 2;

    std::vector<std::int32_t> renumbered(n, -1);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (source->vertices[k].state != vertex_cap)
            renumbered[k] = static_cast<std::int32_t>(kept++);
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
        const double o = offsets[k] / 10, value = values[k] / 10;
        const point3 outer = point3_add(p, point3_scale(joint ? o + value : o, normal));
        const point3 inner = point3_add(p, point3_scale(joint ? o : o - value, normal));
        const bool out_of_range = reject < 40 && std::fabs(offsets[k] / 10) > reject_cm;
        double error;
        if (joint) {
            error = source->joint_err[k];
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
    if (mode == layer_mode::both) {
        const auto shift = static_cast<std::int32_t>(kept);
        const std::size_t first_half = layer.triangles.size();
        for (std::size_t t = 0; t < first_half; ++t) {
            const surface_triangle f = layer.triangles[t];
            layer.triangles.push_back({f.index1 + shift, f.index0 + shift, f.index2 + shift, 0});
        }
        double_layer = true;
    }
    meshes = {std::move(layer)};
    if (smoothing_type == 0)
        smooth_along_normals(smoothing * (smoothing + 1) / 2);
    else
        for (int i = 0; i < smoothing; ++i)
            smooth_positions();
    surface_mesh& built = meshes[0];
    if (mode == layer_mode::both)
        for (std::size_t k = 0; k < kept; ++k) {
            const double width = 10 * length(point3_sub(position_of(built.vertices[k]), position_of(built.vertices[k + kept])));
            built.thickness[k] = built.thickness[k + kept] = width;
        }
    built.display_value = built.thickness;
}
