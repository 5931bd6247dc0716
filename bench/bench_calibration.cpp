// Probe calibration: line detection on one phantom frame (768 x 576 with 20 stripes, 1024 wide
// with 100 stripes; aims 1 ms and 5 ms), a plane solve of 100 lines (aim 1 s) and point-target
// detection on one 768 x 576 frame (aim 10 ms). Pointer calibration: the refit of the tip over
// 1800 pivoting readings, a minute of readings at 30 Hz (aim 10 ms).
#include "calibration/calib_internals.h"
#include "calibration/plane_solve.h"
#include "calibration/pointer_tip.h"
#include "calibration/rotation_zyx.h"
#include "plane_phantom.h"
#include "point_target_phantom.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// A bright band crossing the frame at a slope, over a darker background.
image_handle band_frame(int width, int height)
{
    auto pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const double edge = 200.0 + 0.1 * c;
            pixels[static_cast<std::size_t>(r) * width + c] = r >= edge && r < edge + 25.0 ? 200 : 30 + (r * 7 + c * 3) % 11;
        }
    return make_image_handle(std::move(pixels), width * height);
}

void detect_line(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    res = new resource_record();
    res->buf_width->write(width);
    res->buf_height->write(576);
    res->cal_stripes->write(state.range(1));
    {
        calib_internals object;
        const image_handle frame = band_frame(width, 576);
        for (auto _ : state) {
            object.detect_line(frame, pose_handle(), 0);
            benchmark::DoNotOptimize(object.latest_status().decision);
        }
    }
    delete res;
    res = nullptr;
}
BENCHMARK(detect_line)->Args({768, 20})->Args({1024, 100})->Unit(benchmark::kMicrosecond);

void solve_hundred_lines(benchmark::State& state)
{
    res = new resource_record();
    program_clock = new timestamp();
    res->buf_width->write(640);
    const plane_phantom phantom;
    const auto lines = phantom.lines(100, water_sound_speed(res->cal_temperature->read()) / 1540.0, 0.5);
    for (auto _ : state) {
        plane_solve solver;
        benchmark::DoNotOptimize(solver.run_plane_solve(lines, phantom.sx, phantom.sy));
    }
    delete program_clock;
    program_clock = nullptr;
    delete res;
    res = nullptr;
}
BENCHMARK(solve_hundred_lines)->Unit(benchmark::kMillisecond);

void detect_point(benchmark::State& state)
{
    res = new resource_record();
    {
        calib_internals object;
        const image_handle frame = tip_frame(768, 576, 384.0, 250.0, 15.0, 3);
        for (auto _ : state) {
            object.detect_point(frame, pose_handle(), point3{});
            benchmark::DoNotOptimize(object.latest_point().x);
        }
    }
    delete res;
    res = nullptr;
}
BENCHMARK(detect_point)->Unit(benchmark::kMillisecond);

void refit_pointer_tip(benchmark::State& state)
{
    // A tremor of a tenth of a millimetre.
    const std::vector<mtx> readings = pivot_phantom().readings(1800, 0.01);
    for (auto _ : state) {
        const pointer_tip_fit fit = fit_pointer_tip(readings);
        benchmark::DoNotOptimize(fit.tip.z);
    }
}
BENCHMARK(refit_pointer_tip)->Unit(benchmark::kMillisecond);

} // namespace
