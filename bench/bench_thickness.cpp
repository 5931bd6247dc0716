// One cortical thickness measurement on a tube phantom of 0.5 mm pixels (N 75) with the blur
// and the cortical density fitted, aim 1 ms or less on one core; the same on 0.1 mm pixels
// (N 360) reported beside it.
#include <benchmark/benchmark.h>

#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/pose_handle.h"
#include "resources/resource_record.h"
#include "thickness/imported_volume.h"
#include "thickness/thickness.h"
#include "tools/record_session.h"

#include <cmath>
#include <memory>

namespace {

constexpr double outer_radius = 1.0, cortex = 0.25, fwhm = 0.1;  // cm

// Five slices of a tube along z: tissue 0 HU, cortex 1600, marrow 100, blurred radially.
void load_tube(double pixel)
{
    frame_buffer->erase_frames(0, 0);
    const int size = int(std::lround(3.0 / pixel));
    // A Gaussian's full width at half maximum is 2.3548 sigma, so 0.1 cm gives a sigma of about
    // 0.042 cm.
    const double sigma = fwhm / 2.3548, centre = size * pixel / 2;
    // A Gaussian-blurred edge: near 1 well inside radius `at`, 0.5 on it and near 0 well outside.
    const auto step = [&](double r, double at) { return 0.5 * (1 + std::erf((at - r) / (std::sqrt(2.0) * sigma))); };
    for (int z = 0; z < 5; ++z) {
        auto samples = std::make_unique<std::uint16_t[]>(std::size_t(size) * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double r = std::hypot((x + 0.5) * pixel - centre, (y + 0.5) * pixel - centre);
                // Two edges add up to three densities: outside both steps are 0, giving 0; in the
                // cortex only the first is 1, giving 1600; in the marrow both are 1, giving 1600 -
                // 1500 = 100.
                const double hu = 1600 * step(r, outer_radius) + (100 - 1600) * step(r, outer_radius - cortex);
                // The samples are unsigned, so values are stored 1024 higher; the slope of 1 and
                // intercept of -1024 written below undo this.
                samples[std::size_t(y) * size + x] = std::uint16_t(std::lround(hu + 1024));
            }
        frame_buffer->push_image(make_16bit_image_handle(std::move(samples), size * size, nullptr));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 0.1f * float(z), 0, 0, 0})));
    }
    res->buf_width->write(size);
    res->buf_height->write(size);
    res->buf_frames->write(5);
    res->xscale->write(pixel);
    res->yscale->write(pixel);
    res->buf_dicom->write(true);
    res->dicom_hum->write(1.0);
    res->dicom_hub->write(-1024.0);
    res->thickness_outer_layer->write(false);
    base_res_t::make_pending_writes_happen();
    install_imported_volume_query([] { return imported_volume_facts{true, 0.1, 0}; });
}

void measure_on_tube(benchmark::State& state, double pixel)
{
    // Static, so it is built on the first call, before load_tube uses res and frame_buffer, and is
    // shared by later calls.
    static record_session session;
    load_tube(pixel);
    // In pixels: at 0.05 cm the centre is 30 and `along` is 14.14, so the start (44.14, 44.14)
    // lies on the outer surface at 45 degrees, and the direction passed below is the radial one
    // there.
    const double centre = 1.5 / pixel, along = outer_radius / pixel / std::sqrt(2.0);
    thickness t;
    for (auto _ : state)
        t.measure(2, {centre + along, centre + along, 0}, {std::sqrt(0.5), std::sqrt(0.5), 0}, true, false, false, 1e10);
    state.counters["N"] = t.n_samples;
    // From cm to mm; the phantom's cortex of 0.25 cm should read about 2.5.
    state.counters["thickness_mm"] = (t.positions.second_edge - t.positions.first_edge) * 10;
    // Looks at the last measurement only, as t is reused by every pass.
    if (!t.fit_ok)
        state.SkipWithError("the measurement failed");
}

void measurement_n75(benchmark::State& state)
{
    measure_on_tube(state, 0.05);
}
void measurement_n360(benchmark::State& state)
{
    measure_on_tube(state, 0.01);
}
BENCHMARK(measurement_n75)->Unit(benchmark::kMicrosecond);
BENCHMARK(measurement_n360)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
