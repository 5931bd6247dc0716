// Thickness colouring: the value of each map, its colour index, and the smoothing that fills
// missing vertices from their neighbours.
#include "surfaces/surface_thickness_colouring.h"

#include "resources/resource_record.h"
#include "surfaces/surface_interp.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>

namespace {

// Entries are compared with this by exact equality, so a vertex without a measurement must store
// exactly 1e10; a merely huge error would count as measured.
constexpr double unset = 1e10;

// Pointers to members let the same colouring and smoothing code run on whichever arrays a map
// uses, with no switch per vertex.
struct map_rule {
    std::vector<double> surface_mesh::*value;
    std::vector<double> surface_mesh::*error;
    double offset;      // subtracted from the value (density maps)
    double full_scale;  // value at colour 255
    // Arrays the first mesh must hold for the map to be drawn.
    std::vector<std::vector<double> surface_mesh::*> required;
};

// Settings are read afresh on each call and multiplied up to the units of the arrays: a
// thickness_scale_mm of 50 gives a full scale of 5.0. Map 0, and any number outside 1 to 7, falls
// to the default case.
map_rule rule_of(int map)
{
    const double mm = res->thickness_scale_mm->read() * 0.1;
    const double hu = res->thickness_scale_hu->read() * 100.0;
    const double zero = res->thickness_zero_hu->read() * 100.0;
    using m = surface_mesh;
    switch (map) {
    case 1:
        // The value pointer serves just to test presence here: value_at replaces the value of map
        // 1 with a product, and zero is subtracted from the density inside it.
        return {&m::thickness, &m::thickness_err, zero, res->thickness_scale_humm->read() * 1000.0,
                {&m::thickness, &m::thickness_err, &m::density}};
    case 2:
        // The error array is deliberately absent from the required list, so this map is still
        // drawn when it is missing; value_at then uses an error of 1.0.
        return {&m::density, &m::thickness_err, zero, hu, {&m::density}};
    case 3:
        return {&m::blur, &m::blur_err, 0, mm, {&m::blur, &m::blur_err}};
    case 4:
        return {&m::endo, &m::endo_err, 0, mm, {&m::endo, &m::endo_err}};
    case 5:
        return {&m::trabecular, &m::trabecular_err, zero, hu, {&m::trabecular, &m::trabecular_err}};
    case 6:
        return {&m::joint, &m::joint_err, 0, mm, {&m::joint, &m::joint_err}};
    case 7:
        return {&m::soft_tissue, &m::trabecular_err, zero, hu, {&m::soft_tissue}};
    default:
        return {&m::thickness, &m::thickness_err, 0, mm, {&m::thickness, &m::thickness_err}};
    }
}

bool holds(const surface_mesh& mesh, const std::vector<double> surface_mesh::*array)
{
    // An empty mesh would match an empty array by size, so it is ruled out separately.
    return (mesh.*array).size() == mesh.vertices.size() && !mesh.vertices.empty();
}

// One vertex's value before scaling, with its error (1e10 when it has none).
struct vertex_value {
    double value = 0;
    double error = unset;
    bool valid() const { return error != unset; }
};

vertex_value value_at(const surface_mesh& mesh, const map_rule& rule, int map, std::size_t k)
{
    // The caller checks the required arrays on the first mesh alone, so a later mesh may lack this
    // one; its vertices then come back as having no value.
    if (!holds(mesh, rule.value))
        return {};
    // A map whose error array is missing (density, soft tissue) counts every vertex as measured.
    const double error = holds(mesh, rule.error) ? (mesh.*rule.error)[k] : 1.0;
    double value = (mesh.*rule.value)[k] - rule.offset;
    // Thickness times density above zero: thickness 2, density 900 and offset 100 give 1600.
    if (map == 1)
        value = holds(mesh, &surface_mesh::density) ? (mesh.density[k] - rule.offset) * mesh.thickness[k] : 0;
    return {value, error};
}

void colour_unsmoothed(surface_mesh& mesh, const map_rule& rule, int map)
{
    mesh.display_value.assign(mesh.vertices.size(), 0.0);
    for (std::size_t k = 0; k < mesh.vertices.size(); ++k) {
        const vertex_value v = value_at(mesh, rule, map, k);
        // Index 0 is kept for vertices with no value; a valid one gets at least 1, even when its
        // value is 0 or negative.
        mesh.vertices[k].colour = v.valid() ? std::uint8_t(thickness_colour_index(v.value, rule.full_scale)) : 0;
        mesh.display_value[k] = v.valid() ? v.value : 0;
    }
}

// A weight of 0 is what marks a vertex as having no value between passes; its value entry is then
// meaningless.
struct smoothing_state {
    std::vector<double> value, weight, offset;
};

// A value's weight is its inverse variance; an error of 0 would make it infinite.
double weight_of(double error)
{
    // An error of 0.5 weighs 4, and errors of 1e-6 or less share the cap of 1e12.
    return 1.0 / std::max(error * error, 1e-12);
}

// One weighted averaging step. The sums are gathered over the triangles from the old state, and s
// is rewritten afterwards, so the result does not depend on which vertex is updated first. A
// neighbour is counted once per shared triangle, hence twice across an interior edge.
void smooth_pass(surface_mesh& mesh, smoothing_state& s, const map_rule& rule, long fill, bool with_offsets)
{
    const std::size_t n = mesh.vertices.size();
    std::vector<double> sum(n), weight(n), offset_sum(n);
    std::vector<int> valid(n), invalid(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The vertex's own value counts double. With weight 1 and value 2, and two neighbours of
        // weight 1 and value 4 met once each, the result is (4 + 8) / 4 = 3.
        sum[k] = 2 * s.weight[k] * s.value[k];
        weight[k] = 2 * s.weight[k];
        if (with_offsets)
            offset_sum[k] = 2 * s.weight[k] * s.offset[k];
    }
    for (const surface_triangle& t : mesh.triangles) {
        const std::int32_t corner[3] = {t.index0, t.index1, t.index2};
        // One bad corner drops the whole triangle, since the corners index the arrays below.
        bool in_range = true;
        for (std::int32_t c : corner)
            in_range = in_range && c >= 0 && std::size_t(c) < n;
        if (!in_range)
            continue;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                if (a == b)
                    continue;
                const std::size_t x = std::size_t(corner[a]), y = std::size_t(corner[b]);
                if (s.weight[y] != 0) {
                    sum[x] += s.weight[y] * s.value[y];
                    weight[x] += s.weight[y];
                    if (with_offsets)
                        offset_sum[x] += s.weight[y] * s.offset[y];
                    ++valid[x];
                } else {
                    ++invalid[x];
                }
            }
    }
    for (std::size_t k = 0; k < n; ++k) {
        surface_vertex& vertex = mesh.vertices[k];
        mesh.display_value[k] = 0;
        // The state in s is left untouched here, so a skipped vertex enters the next pass exactly
        // as it entered this one.
        if (excluded_from_thickness(vertex)) {
            vertex.colour = 0;
            continue;
        }
        // A vertex in no triangle has no neighbours to ask: it keeps its own value.
        const int contributions = valid[k] + invalid[k];
        // Integer percentage of neighbour visits that had a value. With fill 40 the limit is 60: 8
        // of 12 gives 66 and passes, 7 of 12 gives 58 and fails. With fill 0 a single missing
        // neighbour empties even a measured vertex.
        const long share = fill >= 100 || contributions == 0 ? 100 : 100 * valid[k] / contributions;
        // The weight test guards the division: at fill 100 a vertex can pass the share test with
        // neither a value of its own nor a valid neighbour.
        if (weight[k] != 0 && share >= 100 - fill) {
            s.value[k] = sum[k] / weight[k];
            if (with_offsets)
                s.offset[k] = offset_sum[k] / weight[k];
            // Halving undoes the double count of the own weight, so a vertex without valid
            // neighbours keeps its weight unchanged from pass to pass.
            s.weight[k] = weight[k] / 2;
            mesh.display_value[k] = s.value[k];
            vertex.colour = std::uint8_t(thickness_colour_index(s.value[k], rule.full_scale));
        } else {
            // The vertex counts as missing in the next pass, though neighbours may fill it again
            // then.
            s.value[k] = 0;
            s.weight[k] = 0;
            vertex.colour = 0;
        }
    }
}

smoothing_state smoothing_start(const surface_mesh& mesh, const map_rule& rule, int map, bool with_offsets)
{
    const std::size_t n = mesh.vertices.size();
    // The arrays start at zero, so vertices skipped below have weight 0. The offsets stay empty
    // unless wanted, which is why smooth_pass must get the same with_offsets flag.
    smoothing_state s{std::vector<double>(n), std::vector<double>(n), std::vector<double>(with_offsets ? n : 0)};
    for (std::size_t k = 0; k < n; ++k) {
        const vertex_value v = value_at(mesh, rule, map, k);
        if (!v.valid())
            continue;
        s.value[k] = v.value;
        s.weight[k] = weight_of(v.error);
        if (with_offsets)
            s.offset[k] = mesh.surface_offset[k];
    }
    return s;
}

} // namespace

int thickness_colour_index(double value, double full_scale)
{
    // A value of 2.5 on a full scale of 5 gives 127.5, cut to 127.
    const double scaled = value * 255 / full_scale;
    if (scaled > 255)
        return 255;
    // Written as a negation so that a NaN, for instance from 0 / 0, also ends at 1 and never
    // reaches the conversion to int.
    if (!(scaled >= 1))
        return 1;
    return int(scaled);
}

// Picks one of three ways: the fallback when the first mesh lacks the data, plain colouring, or
// smoothing. The output vectors are filled in the smoothing case alone, and are left empty
// otherwise.
void surface_interp::colour_thickness_map(int map, std::vector<double>* smoothed_values,
                                          std::vector<double>* smoothed_offsets)
{
    if (smoothed_values)
        smoothed_values->clear();
    if (smoothed_offsets)
        smoothed_offsets->clear();
    if (meshes.empty())
        return;
    const long passes = res->thickness_smooth->read();
    const long fill = res->thickness_smooth_fill->read();
    const map_rule rule = rule_of(map);
    bool usable = !meshes[0].no_thickness;
    for (auto array : rule.required)
        usable = usable && holds(meshes[0], array);
    if (!usable) {
        if (compound_depth != 0) {
            compound_onto_surface(*this);
        } else {
            for (surface_mesh& mesh : meshes)
                for (surface_vertex& v : mesh.vertices)
                    v.colour = 0;
        }
        return;
    }
    const bool layer_map = map == 0 || map == 6;
    // Maps 0 and 6 are not smoothed on a derived surface, whatever the number of passes.
    if (passes <= 0 || (derived_from() != -1 && layer_map)) {
        for (surface_mesh& mesh : meshes)
            colour_unsmoothed(mesh, rule, map);
        return;
    }
    // Limited to a single mesh because the vectors hold one mesh's vertices; with several, each
    // would overwrite the one before.
    const bool hand_out = meshes.size() == 1 && holds(meshes[0], &surface_mesh::surface_offset) && smoothed_values
                          && smoothed_offsets;
    for (surface_mesh& mesh : meshes) {
        // Sized before the passes because smooth_pass writes it by index.
        mesh.display_value.assign(mesh.vertices.size(), 0.0);
        smoothing_state s = smoothing_start(mesh, rule, map, hand_out);
        for (long p = 0; p < passes; ++p)
            smooth_pass(mesh, s, rule, fill, hand_out);
        if (hand_out) {
            *smoothed_values = std::move(s.value);
            *smoothed_offsets = std::move(s.offset);
        }
    }
}

// Until this runs, the thickness array of a mesh flagged no_thickness holds mass, which is divided
// by the density above background. A mass of 1200 with density 1000 over a background of 400 gives
// 2.
void surface_interp::convert_mass_to_thickness(double density)
{
    if (density >= unset) {
        wxLogError("The cortical density is not set, so masses cannot be turned into thickness.");
        return;
    }
    for (surface_mesh& mesh : meshes) {
        if (mesh.vertices.empty() || mesh.triangles.empty() || !mesh.no_thickness || !holds(mesh, &surface_mesh::thickness))
            continue;
        if (!holds(mesh, &surface_mesh::density) || !holds(mesh, &surface_mesh::thickness_err))
            continue;
        for (std::size_t k = 0; k < mesh.vertices.size(); ++k) {
            // Unmeasured vertices keep their stored thickness and density as they are.
            if (mesh.thickness_err[k] == unset)
                continue;
            // A cortical density not above the vertex's background gives no thickness.
            const double above = density - mesh.density[k];
            if (above > 0) {
                mesh.thickness[k] /= above;
            } else {
                mesh.thickness[k] = 0;
                mesh.thickness_err[k] = unset;
            }
            // Overwrites the background, so it must follow the subtraction above, and the division
            // cannot be repeated.
            mesh.density[k] = density;
        }
        // Clearing the flag makes a second call pass over this mesh and lets colour_thickness_map
        // draw it.
        mesh.no_thickness = false;
    }
}
