// Vertex normals and the smoothing operators. Every pass reads the previous values of all
// vertices and then writes them; each triangle makes its three vertices neighbours.
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"

#include <vector>

namespace {

constexpr double rejected_error = 1e10;
// Stopping here also keeps the divisor 1 + nn in add_edge at 0.01 or more.
constexpr double fold_limit = -0.99;  // normals further apart than about 172 degrees do not pull

bool usable(const surface_mesh& mesh)
{
    return !mesh.vertices.empty() && !mesh.triangles.empty();
}

bool rim_or_cap(const surface_vertex& v)
{
    return v.state == vertex_rim || v.state == vertex_cap;
}

// Sums 2 x own value plus each triangle's other two values, counts likewise.
template <typename Value>
void neighbourhood_sums(const surface_mesh& mesh, Value value, std::vector<point3>& sums, std::vector<int>& counts)
{
    const std::size_t n = mesh.vertices.size();
    sums.assign(n, {});
    // Starting at 2 gives the vertex the weight of one neighbour, since an inner neighbour is met
    // in two triangles. With six triangles round it the count is 14: seven points, each counted
    // twice.
    counts.assign(n, 2);
    for (std::size_t k = 0; k < n; ++k)
        sums[k] = point3_scale(2.0, value(mesh.vertices[k]));
    for (const surface_triangle& t : mesh.triangles) {
        const point3 a = value(mesh.vertices[t.index0]);
        const point3 b = value(mesh.vertices[t.index1]);
        const point3 c = value(mesh.vertices[t.index2]);
        sums[t.index0] = point3_add(sums[t.index0], point3_add(b, c));
        sums[t.index1] = point3_add(sums[t.index1], point3_add(a, c));
        sums[t.index2] = point3_add(sums[t.index2], point3_add(a, b));
        counts[t.index0] += 2;
        counts[t.index1] += 2;
        counts[t.index2] += 2;
    }
}

void smooth_positions_of(surface_mesh& mesh)
{
    std::vector<point3> sums;
    std::vector<int> counts;
    neighbourhood_sums(mesh, position_of, sums, counts);
    for (std::size_t k = 0; k < mesh.vertices.size(); ++k)
        if (!rim_or_cap(mesh.vertices[k]))
            set_position(mesh.vertices[k], point3_scale(1.0 / counts[k], sums[k]));
}

} // namespace

// A rim stays put on a surface of its own, but on a layer made from another object it has to
// follow the rest. The plain averaging passes use rim_or_cap instead and hold rims in both cases.
bool surface_interp::may_move(const surface_vertex& v) const
{
    return v.state != vertex_cap && (v.state != vertex_rim || source_object >= 0);
}

void surface_interp::compute_normals()
{
    for (surface_mesh& mesh : meshes) {
        if (!usable(mesh))
            continue;
        std::vector<point3> sums(mesh.vertices.size());
        for (const surface_triangle& t : mesh.triangles) {
            const point3 a = position_of(mesh.vertices[t.index0]);
            const point3 b = position_of(mesh.vertices[t.index1]);
            const point3 c = position_of(mesh.vertices[t.index2]);
            // Unit length makes every triangle count alike whatever its area, unlike the normals
            // in smooth_laplacian.
            const point3 f = point3_unit(cross(point3_sub(b, a), point3_sub(c, b)));
            for (std::int32_t k : corners_of(t))
                sums[k] = point3_add(sums[k], f);
        }
        for (std::size_t k = 0; k < mesh.vertices.size(); ++k)
            set_normal(mesh.vertices[k], point3_unit(sums[k]));
    }
}

void surface_interp::smooth_normals(int passes)
{
    for (surface_mesh& mesh : meshes) {
        if (!usable(mesh))
            continue;
        std::vector<point3> sums;
        std::vector<int> counts;
        for (int pass = 0; pass < passes; ++pass) {
            neighbourhood_sums(mesh, normal_of, sums, counts);
            for (std::size_t k = 0; k < mesh.vertices.size(); ++k)
                if (!rim_or_cap(mesh.vertices[k]))
                    set_normal(mesh.vertices[k], point3_unit(point3_scale(1.0 / counts[k], sums[k])));
        }
    }
}

void surface_interp::smooth_positions()
{
    for (surface_mesh& mesh : meshes)
        if (usable(mesh))
            smooth_positions_of(mesh);
}

void surface_interp::smooth_laplacian()
{
    for (surface_mesh& mesh : meshes) {
        if (!usable(mesh))
            continue;
        // Positions go first, because the normals below are taken from the moved vertices.
        smooth_positions_of(mesh);
        // Area-weighted normals from the new positions.
        std::vector<point3> sums(mesh.vertices.size());
        for (const surface_triangle& t : mesh.triangles) {
            const point3 a = position_of(mesh.vertices[t.index0]);
            const point3 b = position_of(mesh.vertices[t.index1]);
            const point3 c = position_of(mesh.vertices[t.index2]);
            // Left unscaled, the cross product is twice the triangle's area long, which is the
            // weighting: legs of 2 and 3 at a right angle give 6.
            const point3 f = cross(point3_sub(a, b), point3_sub(a, c));
            for (std::int32_t k : corners_of(t))
                sums[k] = point3_add(sums[k], f);
        }
        // Where the triangles' normals cancel out, or there are none, the old normal stays.
        for (std::size_t k = 0; k < mesh.vertices.size(); ++k)
            if (may_move(mesh.vertices[k]) && length(sums[k]) > 0)
                set_normal(mesh.vertices[k], point3_unit(sums[k]));
    }
}

// Moves each vertex along its normal towards its neighbours' tangent planes, with the
// curvature left as it is: points of a sphere with radial normals stay where they are.
void surface_interp::smooth_along_normals(int iterations)
{
    for (surface_mesh& mesh : meshes) {
        if (!usable(mesh))
            continue;
        const std::size_t n = mesh.vertices.size();
        // Without one error per vertex all weights stay 1 and there is no filling pass.
        const bool weighted = mesh.thickness_err.size() == n;
        std::vector<double> w(n, 1.0);
        if (weighted)
            for (std::size_t k = 0; k < n; ++k) {
                // An error of 0.5 gives weight 4. An error of 0 counts as no value, just like the
                // rejected one.
                const double e = mesh.thickness_err[k];
                w[k] = e != rejected_error && e != 0 ? 1.0 / (e * e) : 0.0;
            }
        std::vector<double> d(n), weight_sum(n);
        std::vector<int> count(n);
        const auto add_edge = [&](std::int32_t i, std::int32_t j) {
            // Two vertices without a value have nothing to give each other, and their shares would
            // divide by zero.
            if (w[i] + w[j] <= 0)
                return;
            const point3 ni = normal_of(mesh.vertices[i]);
            const point3 nj = normal_of(mesh.vertices[j]);
            const double nn = point3_dot(ni, nj);
            if (nn <= fold_limit)
                return;
            // The height of j over i along their normals. With equal normals it is the plain
            // height difference; on a sphere with radial normals it is 0.
            const double g =
                point3_dot(point3_sub(position_of(mesh.vertices[j]), position_of(mesh.vertices[i])), point3_add(ni, nj)) /
                (1 + nn);
            const double both = w[i] + w[j];
            // Each end moves by the other's share of the weight. With w[i] 1, w[j] 3 and g 0.4, i
            // rises 0.3 and j sinks 0.1, so on flat ground they meet.
            d[i] += w[j] / both * g;
            d[j] -= w[i] / both * g;
            weight_sum[i] += both;
            weight_sum[j] += both;
            ++count[i];
            ++count[j];
        };
        // Starts at -1 so that the first round never looks like a repeat. A round that fills
        // nothing more ends the filling; otherwise a patch with no valid vertex to draw on would
        // loop for ever.
        long previous_unfilled = -1;
        for (int h = 0; h < iterations;) {
            std::fill(d.begin(), d.end(), 0.0);
            std::fill(weight_sum.begin(), weight_sum.end(), 0.0);
            std::fill(count.begin(), count.end(), 0);
            for (const surface_triangle& t : mesh.triangles) {
                // Valid vertices hold still while h is 0, so a triangle made only of them has
                // nothing to contribute.
                if (weighted && h == 0 && w[t.index0] > 0 && w[t.index1] > 0 && w[t.index2] > 0)
                    continue;
                add_edge(t.index0, t.index1);
                add_edge(t.index0, t.index2);
                add_edge(t.index2, t.index1);
            }
            long unfilled = 0;
            for (std::size_t k = 0; k < n; ++k) {
                if (weighted) {
                    // Vertices filled in one round count as valid in the next and are held as
                    // well.
                    if (h == 0 && w[k] > 0)
                        continue;
                    // The new weight is the mean of the pair sums: with weight 4 all round it
                    // becomes 8, so the error falls from 0.5 to about 0.35. The sums were gathered
                    // before this loop, so changing w here does not affect other vertices.
                    w[k] = count[k] > 0 ? weight_sum[k] / count[k] : 0.0;
                }
                surface_vertex& v = mesh.vertices[k];
                // A positive weight sum means at least one edge was added, so count is not zero.
                // Vertices that may not move still pass on their weight.
                if (weight_sum[k] > 0 && may_move(v))
                    set_position(v, point3_add(position_of(v), point3_scale(d[k] / count[k], normal_of(v))));
                if (w[k] == 0)
                    ++unfilled;
            }
            // Vertices without a valid value are filled ring by ring before the ordinary passes.
            if (weighted && h == 0 && unfilled > 0 && unfilled != previous_unfilled) {
                previous_unfilled = unfilled;
                continue;
            }
            ++h;
        }
        // Weights turn back into errors, so callers find the smoothed ones; a vertex never filled
        // is marked rejected.
        if (weighted)
            for (std::size_t k = 0; k < n; ++k)
                mesh.thickness_err[k] = w[k] > 0 ? 1.0 / std::sqrt(w[k]) : rejected_error;
    }
}
