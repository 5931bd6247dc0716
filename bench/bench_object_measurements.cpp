// The Draw page's volumes step after one contour edit, 12 objects of 100 entries each, aim
// 2 ms or less; a label mask of 100 frames of 768 x 576 with 3 objects, aim 1 s or less.
#include <benchmark/benchmark.h>

#include <wx/filename.h>

#include <cmath>
#include <numbers>

#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "segmentation/label_mask.h"
#include "segmentation/planimetry.h"
#include "segmentation/surface_measure_services.h"
#include "tools/record_session.h"

// The label mask asks surfaces only where they cover a frame: a stand-in that knows that.
class surface_interp {
public:
    covered_rows rows;
};

namespace {

constexpr int width = 768;
constexpr int height = 576;

contour ellipse(double cx, double cy, double a, double b)
{
    contour c;
    c.closed = true;
    for (int k = 0; k < 100; ++k) {
        const double t = 2 * std::numbers::pi * k / 100;
        c.points.push_back({cx + a * std::cos(t), cy + b * std::sin(t)});
    }
    return c;
}

void add_frames(int count, bool sixteen_bit)
{
    for (int f = 0; f < count; ++f) {
        if (sixteen_bit) {
            frame_buffer->push_image(make_16bit_image_handle(std::make_unique<std::uint16_t[]>(width * height),
                                                             width * height,
                                                             std::make_unique<std::uint8_t[]>(width * height)));
        } else {
            frame_buffer->push_image(image_handle());
        }
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 0.05f * f, 0, 0, 0.02f * f})));
    }
    res->buf_width->write(width);
    res->buf_height->write(height);
    res->buf_frames->write(count);
}

void volumes_after_one_contour_edit(benchmark::State& state)
{
    record_session session;
    add_frames(100, false);
    contour_object* objects = res->object->current_value();
    for (int i = 0; i < 12; ++i)
        for (int f = 0; f < 100; ++f)
            objects[i].add_contour(f, ellipse(100 + 40 * i, 250, 30 + f % 5, 40)).rasterise(1, true);
    int edited = 0;
    for (auto _ : state) {
        objects[edited % 12].frames[static_cast<std::size_t>(edited % 100)].area = -1.0;
        ++edited;
        refresh_planimetry_volumes();
    }
    benchmark::DoNotOptimize(objects[0].volume);
}
BENCHMARK(volumes_after_one_contour_edit)->Unit(benchmark::kMillisecond);

void label_mask_of_100_frames(benchmark::State& state)
{
    record_session session;
    add_frames(100, true);
    late_bound_delete<surface_interp>::install([](surface_interp* s) { delete s; });
    for (int j = 0; j < 3; ++j) {
        auto* surface = new surface_interp;
        surface->rows.resize(height);
        for (int y = 100; y < 400; ++y)
            surface->rows[y].push_back({150 + 150 * j, 250 + 150 * j - std::abs(y - 250) / 4});
        res->surface(j)->write(surface);
    }
    installed_surface_measure_services().covered = [](surface_interp* s, int) { return s->rows; };
    const wxString path = wxFileName::CreateTempFileName("qv_mask");
    for (auto _ : state)
        if (!save_surface_mask(path, -1, true))
            state.SkipWithError("the mask was not written");
    state.counters["MB written"] = double(wxFileName::GetSize(path).ToDouble()) / 1e6;
    wxRemoveFile(path);
    installed_surface_measure_services() = {};
}
BENCHMARK(label_mask_of_100_frames)->Unit(benchmark::kMillisecond);

} // namespace
