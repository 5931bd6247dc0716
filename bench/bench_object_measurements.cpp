// The Draw page's volumes step after one contour edit, 12 objects of 100 entries each, aim
// 2 ms or less.
#include <benchmark/benchmark.h>

#include "bench_contours.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/planimetry.h"
#include "tools/record_session.h"

namespace {

constexpr int width = 768;
constexpr int height = 576;

void add_frames(int count)
{
    for (int f = 0; f < count; ++f) {
        frame_buffer->push_image(image_handle());
        // Successive frames differ only in the third and sixth pose fields, so frame 99 carries
        // 4.95 and 1.98.
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 0.05f * f, 0, 0, 0.02f * f})));
    }
    res->buf_width->write(width);
    res->buf_height->write(height);
    res->buf_frames->write(count);
}

void volumes_after_one_contour_edit(benchmark::State& state)
{
    record_session session;
    add_frames(100);
    contour_object* objects = res->object->current_value();
    for (int i = 0; i < 12; ++i)
        for (int f = 0; f < 100; ++f)
            objects[i].add_contour(f, ellipse(100 + 40 * i, 250, 30 + f % 5, 40)).rasterise(1, true);
    int edited = 0;
    for (auto _ : state) {
        // The edit is simulated by overwriting one stored area, with the contour points left as
        // they were. As 300 is the least common multiple of 12 and 100, 300 different entries are
        // hit before one repeats: edited = 112 goes to object 4, frame 12.
        objects[edited % 12].frames[static_cast<std::size_t>(edited % 100)].area = -1.0;
        ++edited;
        refresh_planimetry_volumes();
    }
    benchmark::DoNotOptimize(objects[0].volume);
}
BENCHMARK(volumes_after_one_contour_edit)->Unit(benchmark::kMillisecond);

} // namespace
