// Recording appends each frame to the frame buffer by reference and views copy handles to
// draw it: both must cost a reference count, never a copy of the pixels.
#include "resources/dynabuf.h"
#include "resources/mtx.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int32_t frame_bytes = 640 * 480;

image_handle make_frame()
{
    return make_image_handle(std::make_unique<std::uint8_t[]>(frame_bytes), frame_bytes);
}

void BM_copy_image_handle(benchmark::State& state)
{
    const image_handle frame = make_frame();
    for (auto _ : state) {
        image_handle copy = frame;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_copy_image_handle);

// One recorded frame: image, pose and time stamp appended; the buffer emptied every 500 frames.
void BM_record_frame(benchmark::State& state)
{
    dynabuf buffer;
    const image_handle frame = make_frame();
    const pose_handle pose = make_pose_handle(std::make_unique<pose_t>());
    std::uint64_t stamp = 0;
    for (auto _ : state) {
        buffer.push_image(frame);
        buffer.push_position(pose);
        buffer.push_timestamp(++stamp);
        if (buffer.images.size() == dynabuf::reserved_frames) {
            buffer.erase_frames(0, 0);
        }
    }
}
BENCHMARK(BM_record_frame);

// Every frame drawn in a view turns its pose into a transform and multiplies it with the calibration.
void BM_pose_to_image_transform(benchmark::State& state)
{
    const mtx calibration = mtx_from_pose(1, 2, 3, 10, 20, 30);
    pose_t pose{4, 5, 6, 40, 50, 60};
    for (auto _ : state) {
        pose.roll += 0.001f;
        benchmark::DoNotOptimize(mtx_multiply(mtx_from_pose_f(pose), calibration));
    }
}
BENCHMARK(BM_pose_to_image_transform);

} // namespace
