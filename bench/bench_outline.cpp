// The outline view's refit over a recording: aim at most 0.2 ms for 1000 posed frames.
#include "outline/scene_extent.h"
#include "resources/mtx.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void refit_over_1000_posed_frames(benchmark::State& state)
{
    std::vector<pose_t> poses;
    for (int i = 0; i < 1000; ++i)
        poses.push_back({0.01f * i, 2.0f, -1.0f, 0.1f * i, 5.0f, 0.05f * i});
    const mtx calibration = mtx_from_pose(1, 2, 3, 10, 20, 30);
    scene_extent extent;
    for (auto _ : state) {
        extent.reset();
        for (const pose_t& pose : poses)
            extent.add_image_corners(mtx_multiply(mtx_from_pose_f(pose), calibration), 7.68, 5.76);
        benchmark::DoNotOptimize(extent.fit(1.0));
    }
}
BENCHMARK(refit_over_1000_posed_frames)->Unit(benchmark::kMicrosecond);

} // namespace
