// Surface ray queries: every crossing along one line of sight through a surface of 100,000
// triangles; aim at most 5 ms.
#include "surfaces/surface_interp.h"
#include "tests/surfaces/sphere_model.h"

#include <benchmark/benchmark.h>

namespace {

surface_mesh sphere_mesh_of_100000_triangles()
{
    return sphere_mesh(0, 0, 0, 5, 251, 200);  // 400 x 250 triangles
}

void describe_point_on_100000_triangles(benchmark::State& state)
{
    const surface_interp surface(0, "Object 0", {sphere_mesh_of_100000_triangles()});
    std::vector<double> depths;
    std::vector<point3> points, normals;
    std::vector<wxString> texts;
    for (auto _ : state) {
        depths.clear();
        points.clear();
        normals.clear();
        texts.clear();
        surface.describe_point({-10, 0.3, 0.2}, {10, 0.3, 0.2}, depths, points, normals, texts);
        benchmark::DoNotOptimize(depths.data());
    }
    state.counters["triangles"] = static_cast<double>(surface.meshes[0].triangles.size());
}
BENCHMARK(describe_point_on_100000_triangles)->Unit(benchmark::kMillisecond);

} // namespace
