// A label mask of 100 frames of 768 x 576 with three objects, each a surface built from its
// contours (a tube of ellipses through all frames), through the program's own surface
// services. Aim: 1 s or less.
#include <benchmark/benchmark.h>

#include <wx/filename.h>

#include "bench_contours.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/label_mask.h"
#include "surfaces/surface_cut_planes.h"
#include "surfaces/surface_interp.h"
#include "tools/record_session.h"

namespace {

constexpr int width = 768;
constexpr int height = 576;
constexpr int frames = 100;
constexpr int objects = 3;

// Parallel frames 0.05 cm apart, as a label mask needs, each object drawn on every frame.
void record_three_tubes()
{
    for (int f = 0; f < frames; ++f) {
        frame_buffer->push_image(make_16bit_image_handle(std::make_unique<std::uint16_t[]>(width * height),
                                                         width * height,
                                                         std::make_unique<std::uint8_t[]>(width * height)));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 0.05f * f, 0, 0, 0})));
    }
    res->xscale->write(0.02);
    res->yscale->write(0.02);
    res->buf_width->write(width);
    res->buf_height->write(height);
    res->buf_frames->write(frames);
    contour_object* list = res->object->current_value();
    for (int j = 0; j < objects; ++j)
        for (int f = 0; f < frames; ++f)
            list[j].add_contour(f, ellipse(200 + 180 * j, 290, 60 + f % 7, 90));
}

void label_mask_of_100_frames_from_contour_surfaces(benchmark::State& state)
{
    record_session session;
    record_three_tubes();
    install_surface_services();
    for (int j = 0; j < objects; ++j) {
        auto* surface = new surface_interp(2, 3, 0, 0, true, j, nullptr, surface_from_contours, -1);
        if (!surface->built()) {
            state.SkipWithError("no surface was built from the contours");
            return;
        }
        res->surface(j)->write(surface);
    }
    const wxString path = wxFileName::CreateTempFileName("qv_mask");
    for (auto _ : state)
        if (!save_surface_mask(path, -1, true))
            state.SkipWithError("the mask was not written");
    state.counters["MB written"] = double(wxFileName::GetSize(path).ToDouble()) / 1e6;
    wxRemoveFile(path);
}
BENCHMARK(label_mask_of_100_frames_from_contour_surfaces)->Unit(benchmark::kMillisecond);

} // namespace
