// Block matching of two envelope images on the grid the 2-D strain pipeline uses for its
// coarse lateral estimate (127 vectors x 200 sub-sampled samples, 5 x 9 blocks; aim: at most
// 5 ms on one core), and the resampling of its field onto the window grid.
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

const coarse_block_layout layout = coarse_layout(1000, 40.0, samples, vectors, 0.03, 7);

void block_match_2d_strain_grid(benchmark::State& state)
{
    const envelope_pair pair;
    const block_match_2d_request request =
        coarse_block_request(pair.current.data(), pair.reference.data(), samples, vectors, layout);
    block_match_2d_result r;
    for (auto _ : state) {
        installed_displacement_search().block_match_2d(request, r);
        benchmark::DoNotOptimize(r.scores.data());
    }
    state.counters["nodes"] = static_cast<double>(r.scores.size());
}
BENCHMARK(block_match_2d_strain_grid)->Unit(benchmark::kMillisecond);

void resample_block_field_to_windows(benchmark::State& state)
{
    const int nodes[2] = {layout.blocks_along_depth, coarse_blocks_across};
    std::vector<float> field(static_cast<std::size_t>(nodes[0]) * nodes[1], 1.5f), windows(25 * vectors);
    for (auto _ : state) {
        resample_region_2d(field.data(), nodes[0], nodes[1],
                           {0, 0, static_cast<std::int16_t>(nodes[0]), static_cast<std::int16_t>(nodes[1])},
                           windows.data(), 25, vectors, {0, 0, 25, vectors});
        benchmark::DoNotOptimize(windows.data());
    }
}
BENCHMARK(resample_block_field_to_windows)->Unit(benchmark::kMicrosecond);

}  // namespace
