// Bone-density calibration over 50 CT slices of 512 x 512 with a five-rod phantom between
// two landmark pairs in the first and last slice. Aim: 20 ms or less on one core.
#include <benchmark/benchmark.h>

#include "import/bone_density_calibration.h"
#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/pose_handle.h"
#include "resources/resource_record.h"
#include "segmentation/landmarks.h"
#include "tools/record_session.h"

#include <wx/log.h>

#include <cmath>
#include <memory>

namespace {

constexpr int width = 512, height = 512, slices = 50;

void load_phantom_scan()
{
    res->buf_dicom->write(true);
    res->buf_width->write(width);
    res->buf_height->write(height);
    res->xscale->write(0.05);
    res->yscale->write(0.05);
    res->dicom_hum->write(1.0);
    res->dicom_hub->write(-1000.0);
    res->in_script->write(true);
    const double hu[5] = {290, 150, 85, 20, 20};
    const double along[5] = {0, 0.25, 0.5, 0.75, 1}, off[5] = {0, 3, 5, 3, 0};
    const double c0 = 100, r0 = 400, length = 200;  // 10 cm: a Mindways phantom
    for (int f = 0; f < slices; ++f) {
        auto samples = std::make_unique<std::uint16_t[]>(std::size_t(width * height));
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                double v = 40;
                for (int i = 0; i < 5; ++i)
                    if (std::hypot(c - (c0 + along[i] * length), r - (r0 + off[i] * length / 148)) < 14)
                        v = hu[i];
                samples[std::size_t(r * width + c)] = std::uint16_t(v + 1000);
            }
        frame_buffer->push_image(make_16bit_image_handle(std::move(samples), width * height, nullptr));
        // With a pose per frame all four landmarks count, so every slice between them is sampled.
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 0.1f * float(f), 0, 0, 0})));
    }
    res->buf_frames->write(slices);
    for (int f : {0, slices - 1})
        for (double c : {c0, c0 + length})
            res->landmarks->current_value()->add({c * 0.05, r0 * 0.05, double(f)}, "L", landmark_in_frame);
    base_res_t::make_pending_writes_happen();
}

void calibrate_fifty_slices(benchmark::State& state)
{
    static record_session session;
    static const bool loaded = (load_phantom_scan(), true);
    (void)loaded;
    wxLogNull quiet;
    for (auto _ : state)
        calibrate_bone_density();
    if (res->dicom_bmd_phantom->current_value() != "Mindways Liquid K2HPO4")
        state.SkipWithError("the phantom was not recognised");
}
BENCHMARK(calibrate_fifty_slices)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
