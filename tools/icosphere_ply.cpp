/*
 * Builds triangle spheres by repeatedly splitting an icosahedron, and writes triangle meshes as
 * PLY files. Points and faces travel as a pair of lists in which faces refer to points by index,
 * so points are only ever appended and earlier indices stay valid. The sphere writer scales and
 * shifts the unit sphere, then hands it to the general mesh writer, which other shapes can use
 * too.
 */
#include "tools/icosphere_ply.h"

#include "surfaces/ply_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using vec3 = std::array<double, 3>;
using face = std::array<std::uint32_t, 3>;

// Divides by the length, so the vector must not be zero.
vec3 on_unit_sphere(const vec3& v)
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

// The twelve corners and twenty faces of the icosahedron, faces anticlockwise from outside.
void icosahedron(std::vector<vec3>& points, std::vector<face>& faces)
{
    // The golden ratio; corners built from 1 and g give edges of equal length. The faces below
    // refer to them by position, so the order of the list matters.
    const double g = (1 + std::sqrt(5.0)) / 2;
    for (const vec3& p : std::vector<vec3>{{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                                           {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}})
        points.push_back(on_unit_sphere(p));
    faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
             {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
             {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
}

// Each face becomes four, the new corners at the edges' midpoints pushed onto the sphere.
void subdivide(std::vector<vec3>& points, std::vector<face>& faces)
{
    // Lives for one pass only, since the next pass splits new, shorter edges.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> midpoints;
    const auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
        // Two neighbouring faces run along their shared edge in opposite directions. Sorting the
        // ends gives both the same key, so the midpoint is made once and the mesh has no cracks:
        // the first pass adds 30 points for 30 edges, giving 42.
        const auto key = std::minmax(a, b);
        const auto found = midpoints.find(key);
        if (found != midpoints.end())
            return found->second;
        points.push_back(on_unit_sphere(
            {(points[a][0] + points[b][0]) / 2, (points[a][1] + points[b][1]) / 2, (points[a][2] + points[b][2]) / 2}));
        const auto index = static_cast<std::uint32_t>(points.size() - 1);
        midpoints.emplace(key, index);
        return index;
    };
    std::vector<face> finer;
    for (const face& f : faces) {
        const std::uint32_t ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]), ca = midpoint(f[2], f[0]);
        // Three corner triangles and the middle one, each listed in the parent's turning direction
        // so that they still face outwards.
        finer.push_back({f[0], ab, ca});
        finer.push_back({f[1], bc, ab});
        finer.push_back({f[2], ca, bc});
        finer.push_back({ab, bc, ca});
    }
    faces = std::move(finer);
}

} // namespace

bool write_mesh_ply(const std::string& path, const std::string& comment, const std::vector<std::array<double, 6>>& vertices,
                    const std::vector<std::array<std::uint32_t, 3>>& faces)
{
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (!stream)
        return false;
    ply_writer writer(stream);
    // The header must be complete before any value, and the values must follow in the order
    // declared. After the first failure `ok` skips the remaining writer calls.
    bool ok = writer.add_comment(comment) && writer.add_element("vertex", static_cast<long>(vertices.size()));
    for (const char* name : {"x", "y", "z", "nx", "ny", "nz"})
        ok = ok && writer.add_scalar_property(name, ply_scalar::float64);
    ok = ok && writer.add_element("face", static_cast<long>(faces.size())) &&
         writer.add_list_property("vertex_indices", ply_scalar::uint8, ply_scalar::int32) && writer.write_header();
    for (const auto& v : vertices)
        for (double value : v)
            ok = ok && writer.write(value);
    // Each face is its corner count, 3, followed by three indices. A double holds any 32-bit index
    // exactly, but the file's type is int32, so indices must stay below 2^31.
    for (const face& f : faces)
        for (double v : {3.0, double(f[0]), double(f[1]), double(f[2])})
            ok = ok && writer.write(v);
    // Close stands before `ok` so that it runs even after a failure, and the stream is closed
    // after the writer that uses it. A failed write can leave a partial file behind.
    ok = writer.close() && ok;
    return std::fclose(stream) == 0 && ok;
}

void unit_icosphere(int subdivisions, std::vector<std::array<double, 3>>& points,
                    std::vector<std::array<std::uint32_t, 3>>& faces)
{
    // Both lists must start empty, because the icosahedron's faces count its corners from index 0.
    points.clear();
    faces.clear();
    icosahedron(points, faces);
    for (int i = 0; i < subdivisions; ++i)
        subdivide(points, faces);
}

bool write_icosphere_ply(const std::string& path, const double centre_mm[3], double radius_mm, int subdivisions)
{
    std::vector<vec3> points;
    std::vector<face> faces;
    unit_icosphere(subdivisions, points, faces);
    std::vector<std::array<double, 6>> vertices;
    // On a unit sphere about the origin a point is also its outward normal, so `n` serves for
    // both. The vertices lie on the sphere, while the flat triangles between them run slightly
    // inside it.
    for (const vec3& n : points)
        vertices.push_back({centre_mm[0] + radius_mm * n[0], centre_mm[1] + radius_mm * n[1],
                            centre_mm[2] + radius_mm * n[2], n[0], n[1], n[2]});
    return write_mesh_ply(path, "icosphere", vertices, faces);
}
