// A surface from contours, one core: 100 exact cross-sections of a sphere of radius 1.5 cm on a
// fan of planes about an axis outside it, pixels of 0.01 cm, strength Medium; at resolution
// Medium (aim at most 1 s) and, beside it, High.
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_interp.h"
#include "tools/contour_sections.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double sphere_radius = 1.5, pixel_cm = 0.01;
constexpr int strength_medium = 3;

// The recording and the object's contours, made once.
void make_fan_recording()
{
    if (res)
        return;
    res = new resource_record();
    init_object_list(res->object->read());
    frame_buffer = new dynabuf;
    res->xscale->write(pixel_cm);
    res->yscale->write(pixel_cm);
    const point3 centre{3, 4, 0};
    for (int k = 0; k < 104; ++k) {
        const double roll = -22.6 + 0.44 * k;  // the axis is the world x axis, 2 cm above the image
        const point3 shift = mtx_transform_point(mtx_from_pose(0, 0, 0, 0, 0, roll), {0, 2, 0});
        auto pose = std::make_unique<pose_t>();
        pose->x = static_cast<float>(shift.x);
        pose->y = static_cast<float>(shift.y);
        pose->z = static_cast<float>(shift.z);
        pose->roll = static_cast<float>(roll);
        section_plane plane;
        plane.transform = mtx_from_pose_f(*pose);
        plane.x_scale = plane.y_scale = pixel_cm;
        frame_buffer->push_image(image_handle());
        frame_buffer->push_position(make_pose_handle(std::move(pose)));
        if (auto c = sphere_section(plane, centre, sphere_radius, 240))
            res->object->read()[0].add_contour(k, *c);
    }
    res->buf_frames->write(104);
}

void surface_of_100_sphere_contours(benchmark::State& state)
{
    make_fan_recording();
    const int resolution = static_cast<int>(state.range(0));
    double volume = 0;
    std::size_t triangles = 0;
    for (auto _ : state) {
        surface_interp s(resolution, strength_medium, 0, 0, true, 0, nullptr, surface_from_contours, -1);
        volume = s.volume;
        triangles = s.meshes.empty() ? 0 : s.meshes[0].triangles.size();
        benchmark::DoNotOptimize(volume);
    }
    state.counters["contours"] = static_cast<double>(res->object->read()[0].frames.size());
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["volume_cc"] = volume;
}
BENCHMARK(surface_of_100_sphere_contours)->ArgName("resolution")->Arg(4)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
