// Surface queries, one core: every crossing along one line of sight through 100,000 triangles
// (aim at most 5 ms); the plane cut and the row crossings of 200,000 triangles (aim at most
// 3 ms each); the import of a binary PLY of 1,000,000 triangles (aim at most 1 s).
#include "surfaces/ply_writer.h"
#include "surfaces/surface_interp.h"
#include "surfaces/wrl_object.h"
#include "tests/surfaces/sphere_model.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

// A mesh of `rings` rings has rings - 1 bands of 2 * segments triangles, so 251 and 200 give 250 *
// 400 = 100,000. It is the surface's one mesh, which is why the counters below read meshes[0].
surface_interp sphere_surface(int rings, int segments)
{
    return surface_interp(0, "Object 0", {sphere_mesh(0, 0, 0, 5, rings, segments)});
}

void describe_point_on_100000_triangles(benchmark::State& state)
{
    const surface_interp surface = sphere_surface(251, 200);  // 400 x 250 triangles
    std::vector<double> depths;
    std::vector<point3> points, normals;
    std::vector<wxString> texts;
    for (auto _ : state) {
        // clear() keeps the vectors' capacity, so later passes reuse the memory that the first one
        // grew.
        depths.clear();
        points.clear();
        normals.clear();
        texts.clear();
        // The line runs parallel to x at a distance of sqrt(0.3² + 0.2²) = 0.36 from it, with both
        // ends well outside the sphere.
        surface.describe_point({-10, 0.3, 0.2}, {10, 0.3, 0.2}, depths, points, normals, texts);
        benchmark::DoNotOptimize(depths.data());
    }
    state.counters["triangles"] = static_cast<double>(surface.meshes[0].triangles.size());
}
BENCHMARK(describe_point_on_100000_triangles)->Unit(benchmark::kMillisecond);

// The plane z = 0.3 cm with pixels of 0.01 cm.
surface_cut_plane cutting_plane()
{
    surface_cut_plane plane;
    plane.normal = {0, 0, 1};
    // Points p of the plane satisfy dot(normal, p) + constant = 0, hence the minus sign for z =
    // +0.3.
    plane.constant = -0.3;
    // The offset of 600 pixels puts the world origin mid-image: x = -5 cm maps to 100 and x = 5 cm
    // to 1100. z passes through unscaled, in cm.
    plane.to_plane = [](const point3* world, point3* out, int count) {
        for (int i = 0; i < count; ++i)
            out[i] = {world[i].x / 0.01 + 600, world[i].y / 0.01 + 600, world[i].z};
    };
    return plane;
}

void plane_contour_of_200000_triangles(benchmark::State& state)
{
    const surface_interp surface = sphere_surface(501, 200);  // 500 x 400 triangles
    const surface_cut_plane plane = cutting_plane();
    for (auto _ : state)
        benchmark::DoNotOptimize(surface.plane_contour(plane, 0.1));
    state.counters["triangles"] = static_cast<double>(surface.meshes[0].triangles.size());
}
BENCHMARK(plane_contour_of_200000_triangles)->Unit(benchmark::kMillisecond);

void intersection_of_200000_triangles(benchmark::State& state)
{
    const surface_interp surface = sphere_surface(501, 200);
    const surface_cut_plane plane = cutting_plane();
    for (auto _ : state)
        benchmark::DoNotOptimize(surface.intersection(plane, 1200, 1));
    state.counters["triangles"] = static_cast<double>(surface.meshes[0].triangles.size());
}
BENCHMARK(intersection_of_200000_triangles)->Unit(benchmark::kMillisecond);

// A binary PLY of a sphere of 1,000,000 triangles, written once.
std::string million_triangle_ply()
{
    const std::string path = (std::filesystem::temp_directory_path() / "qv_bench_1m_triangles.ply").string();
    const wrl_object model = sphere_model(0, 0, 0, 50, 1001, 500);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ply_writer writer(f);
    // The elements and properties declared here fix the order of the values written below: six
    // floats for each vertex, then a count and three indices for each face.
    writer.add_element("vertex", static_cast<long>(model.points.size()));
    for (const char* name : {"x", "y", "z", "nx", "ny", "nz"})
        writer.add_scalar_property(name, ply_scalar::float32);
    writer.add_element("face", static_cast<long>(model.triangles.size()));
    writer.add_list_property("vertex_indices", ply_scalar::uint8, ply_scalar::uint32);
    writer.write_header();
    for (std::size_t i = 0; i < model.points.size(); ++i)
        for (double v : {model.points[i][0], model.points[i][1], model.points[i][2], model.normals[i][0],
                         model.normals[i][1], model.normals[i][2]})
            writer.write(v);
    for (const auto& t : model.triangles)
        for (double v : {3.0, double(t[0]), double(t[1]), double(t[2])})
            writer.write(v);
    // The writer was made on f, so it is closed while f is still open.
    writer.close();
    std::fclose(f);
    return path;
}

void import_of_a_1000000_triangle_ply(benchmark::State& state)
{
    // Made before the timed loop. The library may call this function several times to settle its
    // iteration count, so each call writes its own file and removes it at the end.
    const std::string path = million_triangle_ply();
    wrl_object model;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.parse_ply_file(path));
    state.counters["triangles"] = static_cast<double>(model.triangles.size());
    std::filesystem::remove(path);
}
BENCHMARK(import_of_a_1000000_triangle_ply)->Unit(benchmark::kMillisecond);

} // namespace
