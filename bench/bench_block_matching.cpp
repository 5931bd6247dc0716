// Block matching of two envelope images on the grid the 2-D strain pipeline uses for its
// coarse lateral estimate (127 vectors x 200 sub-sampled samples, 5 x 9 blocks; aim: at most
// 5 ms on one core), and the resampling of its field onto the window grid.
#include "strain/block_matching.h"
#include "strain/coarse_lateral_estimate.h"
#include "strain/grid_resampling.h"
#include "tests/strain/speckle_field.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int samples = 200, vectors = 127;

struct envelope_pair {
    std::vector<float> current, reference;
    envelope_pair()
    {
        const int size[3] = {samples, vectors, 1};
        const std::vector<speckle_blob> blobs = make_blobs(size, 1.0, 2);
        current = render_speckle(blobs, size);
        reference = render_speckle(blobs, size, [](double q[3]) {
            q[0] += 2;
            q[1] += 3;
        });
    }
};

grid_match_settings strain_grid()
{
    const coarse_block_layout l = coarse_layout(1000, 40.0, samples, vectors, 0.03, 7);
    grid_match_settings s;
    for (int a = 0; a < 2; ++a) {
        s.seed_block[a] = l.initial_block[a];
        s.seed_range[a] = l.initial_range[a];
        s.seed_step[a] = l.initial_step[a];
        s.growth_block[a] = l.growing_block[a];
        s.growth_range[a] = l.growing_range[a];
        s.growth_step[a] = l.growing_step[a];
    }
    s.nodes[0] = l.blocks_along_depth;
    s.nodes[1] = coarse_blocks_across;
    return s;
}

void block_match_2d_strain_grid(benchmark::State& state)
{
    const envelope_pair pair;
    const grid_match_settings s = strain_grid();
    const srect whole{0, 0, samples, vectors};
    grid_match_result r;
    for (auto _ : state) {
        block_match_2d(pair.current.data(), samples, vectors, whole, pair.reference.data(), samples, vectors, whole,
                       s, r);
        benchmark::DoNotOptimize(r.scores.data());
    }
    state.counters["nodes"] = static_cast<double>(r.scores.size());
}
BENCHMARK(block_match_2d_strain_grid)->Unit(benchmark::kMillisecond);

void resample_block_field_to_windows(benchmark::State& state)
{
    const grid_match_settings s = strain_grid();
    std::vector<float> field(static_cast<std::size_t>(s.nodes[0]) * s.nodes[1], 1.5f), windows(25 * vectors);
    for (auto _ : state) {
        resample_region_2d(field.data(), s.nodes[0], s.nodes[1],
                           {0, 0, static_cast<std::int16_t>(s.nodes[0]), static_cast<std::int16_t>(s.nodes[1])},
                           windows.data(), 25, vectors, {0, 0, 25, vectors});
        benchmark::DoNotOptimize(windows.data());
    }
}
BENCHMARK(resample_block_field_to_windows)->Unit(benchmark::kMicrosecond);

}  // namespace
