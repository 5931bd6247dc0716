// Strain between motor volumes of 32 frames of 128 vectors x 1000 samples at default settings:
// one volume pair from analysis to the resampled strain volume (aim: at most 2 s on one core),
// reported in tracking-grid points a second, and beside it a whole call over three volumes
// that paints the last volume's frames and a whole call at the default persistence of 20,
// which combines 20 pairs of 21 volumes.
#include "bench/strain_bench_session.h"
#include "strain/motor_elastogram.h"
#include "tools/rf_phantom_recording.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int frames_in_volume = 32;

// A record, a frame buffer and a motor recording for the length of one benchmark.
class motor_recording_fixture {
public:
    explicit motor_recording_fixture(int volumes)
    {
        rf_phantom_recording r;
        r.phantom.vectors = 128;
        r.phantom.samples = 1000;
        r.phantom.disc_radius = 0.4;
        r.frames = frames_in_volume * volumes;
        r.frames_in_volume = frames_in_volume;
        r.frame_spacing_cm = 0.05;
        install_rf_phantom_probe(r.phantom);
        make_rf_phantom_recording(r);
        res->rf_display->write(3);
    }
    ~motor_recording_fixture() { install_probe_reader({}); }

private:
    strain_bench_session session_;
};

void one_volume_pair(benchmark::State& state)
{
    motor_recording_fixture recording(2);
    const strain_settings s = read_strain_settings();
    const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
    const std::optional<motor_volume_geometry> g = derive_motor_volume_geometry(
        {2 * frames_in_volume, frames_in_volume, width, height,
         motor_frame_spacing(frames_in_volume, width, height, s.rf_scale)},
        s, rf_probe);
    if (!g) {
        state.SkipWithError("no geometry");
        return;
    }
    elastography::strain_rate_timer timer([] { return std::uint64_t{0}; });
    for (auto _ : state) {
        elastography::motor_progress progress("", g->progress_maximum());
        benchmark::DoNotOptimize(elastography::compute_motor_strain(*g, s, progress, timer));
    }
    state.counters["grid points/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(g->grid_points()), benchmark::Counter::kIsRate);
}
BENCHMARK(one_volume_pair)->Unit(benchmark::kMillisecond)->Iterations(3);

void whole_call_over_three_volumes(benchmark::State& state)
{
    motor_recording_fixture recording(3);
    for (auto _ : state) {
        elastography::reset_motor_completed_frames();
        elastography::generate_3d_elastogram();
    }
    const image_handle last = frame_buffer->imagecp(3 * frames_in_volume - 1);
    if (!last || last.rf_stamp() != static_cast<std::int32_t>(res->rf_redraw->raise_count_value()))
        state.SkipWithError("the last frame was not painted");
}
BENCHMARK(whole_call_over_three_volumes)->Unit(benchmark::kMillisecond)->Iterations(2);

void whole_default_call_persistence_20(benchmark::State& state)
{
    motor_recording_fixture recording(21);
    if (res->strain_persistence->read() != 20) {
        state.SkipWithError("the persistence is not the default");
        return;
    }
    for (auto _ : state) {
        elastography::reset_motor_completed_frames();
        elastography::generate_3d_elastogram();
    }
    state.counters["volume pairs"] = 20;
}
BENCHMARK(whole_default_call_persistence_20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
