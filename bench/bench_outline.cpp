// The outline view: the refit over a recording, aim at most 0.2 ms for 1000 posed frames; the
// texture fill of one 768 x 576 frame through the colour map, aim at most 2 ms.
#include "outline/scene_extent.h"
#include "outline/texture_layout.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "views/globcmap.h"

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

void texture_fill_of_a_768_by_576_frame(benchmark::State& state)
{
    res = new resource_record();
    global_cmap = new globcmap_t();
    std::vector<std::uint8_t> frame(768 * 576);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 7);
    for (auto _ : state) {
        texture_buffer buffer = allocate_texture(768, 576);
        fill_texture(buffer, frame.data(), 768, 576, frame_pad_texel, false);
        benchmark::DoNotOptimize(buffer.texels.get());
    }
    delete global_cmap;
    global_cmap = nullptr;
    delete res;
    res = nullptr;
}
BENCHMARK(texture_fill_of_a_768_by_576_frame)->Unit(benchmark::kMillisecond);

} // namespace
