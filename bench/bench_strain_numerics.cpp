// Strain regularisation and gradients on one core, on the grids the strain pipelines use:
// a band-smoother start with up to 10 multigrid_2d cycles on 72 x 64 (aim 2 ms), 10 cycles
// of 4 sweeps of multigrid_3d on 72 x 64 x 32 (aim 300 ms) and ls_gradient_3d on that
// volume (aim 20 ms).
#include "strain/band_smoother.h"
#include "strain/least_squares_gradient.h"
#include "strain/multigrid_2d.h"
#include "strain/multigrid_3d.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int rows = 72, cols = 64, slices = 32;

struct field {
    std::vector<float> weights, data, rhs;
};

field random_field(int count)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> weight(0.0f, 2.0f), value(-0.02f, 0.02f);
    field f;
    f.weights.resize(count);
    f.data.resize(count);
    f.rhs.resize(count);
    for (int i = 0; i < count; ++i) {
        f.weights[i] = i % 5 == 0 ? 0.0f : weight(random);
        f.data[i] = value(random);
        f.rhs[i] = f.weights[i] * f.data[i];
    }
    return f;
}

void BM_band_start_and_multigrid_2d(benchmark::State& state)
{
    const field f = random_field(rows * cols);
    std::vector<float> u(f.data.size());
    for (auto _ : state) {
        u = f.data;
        band_smoother_2d(rows, cols, 0.5f, 0.5f, 2.0f, 2.0f, f.weights.data(), 0.01f).solve(u.data());
        multigrid_2d solver(rows, cols, 0.5f, 0.5f, 2.0f, 2.0f, f.weights.data(), 1, 1, 0, false, true);
        for (int cycle = 0; cycle < 10; ++cycle)  // the worst case: no early stop
            solver.cycle(u.data(), f.rhs.data(), 0, 2);
        benchmark::DoNotOptimize(u.data());
    }
}
BENCHMARK(BM_band_start_and_multigrid_2d)->Unit(benchmark::kMillisecond);

void BM_multigrid_3d_ten_cycles(benchmark::State& state)
{
    const field f = random_field(rows * cols * slices);
    std::vector<float> u(f.data.size());
    for (auto _ : state) {
        std::fill(u.begin(), u.end(), 0.0f);
        multigrid_3d solver(rows, cols, slices, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, f.weights.data(), 1, 1, 0, false,
                            true);
        for (int cycle = 0; cycle < 10; ++cycle)
            solver.cycle(u.data(), f.rhs.data(), 0, 4);
        benchmark::DoNotOptimize(u.data());
    }
}
BENCHMARK(BM_multigrid_3d_ten_cycles)->Unit(benchmark::kMillisecond);

void BM_ls_gradient_3d(benchmark::State& state)
{
    const field f = random_field(rows * cols * slices);
    std::vector<float> volume, weights;
    for (auto _ : state) {
        volume = f.data;
        weights = f.weights;
        benchmark::DoNotOptimize(
            ls_gradient_3d(volume.data(), cols, rows, slices, 1, 4, 1, 1, 0.0f, true, weights.data()));
    }
}
BENCHMARK(BM_ls_gradient_3d)->Unit(benchmark::kMillisecond);

}  // namespace
