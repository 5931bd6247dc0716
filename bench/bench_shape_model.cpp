// Shape-model fitting, one core: the closest points of 10,242 model vertices among 100,000
// target points with the search grid rebuilt (aim at most 30 ms); one shape-mode iteration
// with 10 modes on 10,242 vertices (aim at most 1 s); one LAD iteration on 2,562 vertices
// (aim at most 2 s).
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/fit_model.h"
#include "tools/icosphere_ply.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr double radius_mm = 25;

class fixed_controls : public fit_model_controls {
public:
    explicit fixed_controls(bool lad) : lad_(lad) {}
    bool lad_selected() const override { return lad_; }

private:
    bool lad_;
};

// The icosphere of `subdivisions` as the model, its points on a sphere of 25 mm.
void load_sphere(fit_model& model, int subdivisions)
{
    std::vector<std::array<double, 3>> unit;
    std::vector<std::array<std::uint32_t, 3>> faces;
    unit_icosphere(subdivisions, unit, faces);
    for (const auto& u : unit)
        model.model.loaded_vertices.push_back({radius_mm * u[0], radius_mm * u[1], radius_mm * u[2]});
    for (const auto& f : faces)
        model.model.triangles.push_back(
            {static_cast<std::int32_t>(f[0]), static_cast<std::int32_t>(f[1]), static_cast<std::int32_t>(f[2])});
    model.model.vertices = model.model.loaded_vertices;
    model.model.count = static_cast<std::int32_t>(unit.size());
    model.model.triangle_count = static_cast<std::int32_t>(faces.size());
    model.model.compute_normals();
    model.model.loaded_normals = model.model.normals;
    model.model.compute_extent(model.model.vertices);
    model.neighbours.assign(unit.size(), {});
    model.lad_parameters.assign(unit.size(), {});
    model.model_landmarks = {{"A", 0}, {"B", 1}, {"C", 2}};
}

// `count` target points on a sphere of 26 mm, with outward normals.
void scatter_targets(fit_model& model, int count)
{
    std::mt19937 random(3);
    std::normal_distribution<double> gauss;
    for (int i = 0; i < count; ++i) {
        const point3 n = point3_unit({gauss(random), gauss(random), gauss(random)});
        model.add_target(point3_scale(radius_mm + 1, n), n);
    }
    model.target.compute_extent(model.target.loaded_vertices);
    model.build_search_grid();
    model.controls->search_range_to_maximum();
}

// Ten smooth modes: the sphere bulging along its normals by cosines of the polar angle and the
// azimuth.
void add_modes(fit_model& model, int modes)
{
    const std::size_t variables = 3 * model.model.vertices.size();
    model.ssm_mean.resize(variables);
    model.ssm_basis.assign(variables * static_cast<std::size_t>(modes), 0.0f);
    for (std::size_t i = 0; i < model.model.vertices.size(); ++i) {
        const point3& p = model.model.vertices[i];
        const point3& n = model.model.normals[i];
        const double polar = std::acos(std::clamp(p.z / radius_mm, -1.0, 1.0)), azimuth = std::atan2(p.y, p.x);
        const double coordinates[3] = {p.x, p.y, p.z}, normal[3] = {n.x, n.y, n.z};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            model.ssm_mean[3 * i + axis] = static_cast<float>(coordinates[axis]);
            for (int j = 0; j < modes; ++j) {
                const double bulge = std::cos((j + 1) * polar) * std::cos((j % 3) * azimuth) * 0.01;
                model.ssm_basis[(3 * i + axis) * static_cast<std::size_t>(modes) + static_cast<std::size_t>(j)] =
                    static_cast<float>(bulge * normal[axis]);
            }
        }
    }
    model.mode_count = modes;
    model.modes_in_use = modes;
}

// The resource record the fit publishes its surface through, with the objects named.
struct program_resources {
    program_resources()
    {
        res = new resource_record();
        init_object_list(res->object->read());
    }
    ~program_resources()
    {
        delete res;
        res = nullptr;
    }
};

void closest_points_of_10242_vertices_among_100000_targets(benchmark::State& state)
{
    auto model = std::make_unique<fit_model>();
    load_sphere(*model, 5);
    scatter_targets(*model, 100'000);
    for (auto _ : state) {
        model->build_search_grid();
        model->find_closest_points();
        benchmark::DoNotOptimize(model->model.closest_distance2.data());
    }
    state.counters["vertices"] = model->model.count;
    state.counters["targets"] = model->target.count;
}
BENCHMARK(closest_points_of_10242_vertices_among_100000_targets)->Unit(benchmark::kMillisecond);

// One fitting iteration from the loaded shape each time, on the icosphere of `subdivisions`.
void time_one_iteration(benchmark::State& state, bool lad, int subdivisions, int modes, int targets)
{
    program_resources resources;
    fit_model& model = *res->fit_model->read();
    fixed_controls controls(lad);
    model.controls = &controls;
    load_sphere(model, subdivisions);
    if (modes > 0)
        add_modes(model, modes);
    scatter_targets(model, targets);
    model.lad_radius = lad ? 5 : 0;
    for (auto _ : state) {
        model.model.vertices = model.model.loaded_vertices;
        model.fit_ssm();
    }
    model.controls = &default_fit_model_controls();
    state.counters["vertices"] = model.model.count;
}

void shape_mode_iteration_with_10_modes_on_10242_vertices(benchmark::State& state)
{
    time_one_iteration(state, false, 5, 10, 60'000);
}
BENCHMARK(shape_mode_iteration_with_10_modes_on_10242_vertices)->Unit(benchmark::kMillisecond);

void lad_iteration_on_2562_vertices(benchmark::State& state)
{
    time_one_iteration(state, true, 4, 0, 30'000);
}
BENCHMARK(lad_iteration_on_2562_vertices)->Unit(benchmark::kMillisecond);

} // namespace
