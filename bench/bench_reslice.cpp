// Reslices of a recording of 500 frames of 640 x 480 pixels with poses: an oblique 512 x 512
// thin plane in accurate mode, in fast mode, and subsampled by 4 while dragging; and a thick
// slab of 43 slices with its tilted slice stack.
#include "reslice/reslice_internals.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "tests/reslice/analytic_sweep.h"
#include "views/globcmap.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>

#include <cstdlib>
#include <memory>

namespace {

struct recording {
    recording()
    {
        char pattern[] = "/tmp/qv-bench-reslice-XXXXXX";
        folder = mkdtemp(pattern);
        open_settings_store(folder);
        res = new resource_record;
        frame_buffer = new dynabuf;
        global_cmap = new globcmap_t;
        options.frames = 500;
        options.width = 640;
        options.height = 480;
        options.distinct_images = 25;  // the same speed, a quicker set-up
        // A steady hand: frames 0.05 cm apart tilting by up to 0.1 degree. Tilt widens every
        // frame's slab (its far corners drift apart), so the speed falls as the tilt grows.
        options.jitter_degrees = 0.1;
        load_analytic_sweep(options);
    }

    // An engine on an oblique plane through the middle of the sweep.
    std::unique_ptr<reslice_internals> oblique_engine(bool accurate)
    {
        reslice_info& d = res->reslice->read()[0];
        const mtx T = mtx_multiply(mtx_from_pose_f(analytic_pose(options.frames / 2, options)), analytic_calibration());
        const point3 x{T.m[0][0], T.m[0][1], T.m[0][2]}, y{T.m[1][0], T.m[1][1], T.m[1][2]},
            z{T.m[2][0], T.m[2][1], T.m[2][2]};
        const point3 n = point3_unit(point3_add(point3_add(z, point3_scale(0.8, x)), point3_scale(0.4, y)));
        const point3 centre = mtx_transform_point(T, {6.4, 4.8, 0});
        const point3 up = point3_unit(point3_sub(y, point3_scale(point3_dot(y, n), n)));
        d.normal = to_array(n);
        d.plane_constant = -point3_dot(n, centre);
        d.centre = to_array(centre);
        d.up_point = to_array(point3_add(centre, up));
        d.interpolate = accurate;
        d.placed = true;
        return std::make_unique<reslice_internals>(0, 512, 512);
    }

    ~recording() { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }

    wxString folder;
    analytic_sweep_options options;
};

recording& shared_recording()
{
    static recording r;
    return r;
}

void run(benchmark::State& state, bool accurate, int subsampling)
{
    recording& r = shared_recording();
    std::unique_ptr<reslice_internals> engine = r.oblique_engine(accurate);
    global_cmap->set_reslice_subsampling(subsampling, 1);
    res->dynamic_update->write(subsampling > 1);
    for (auto _ : state) {
        engine->refresh();
        benchmark::DoNotOptimize(engine->image());
    }
    res->dynamic_update->write(false);
    state.counters["pixels/s"] = benchmark::Counter(512.0 * 512.0, benchmark::Counter::kIsIterationInvariantRate);
}

// 43 slices, as a half-thickness of 0.2 cm gives at 0.01 cm frame pixels; the recording's
// pixels are 0.02 cm, so the slab is 20.5 of them.
void thick_oblique_reslice_with_slice_stack(benchmark::State& state)
{
    recording& r = shared_recording();
    res->reslice->read()[0].thickness = 20.5 * r.options.pixel_cm;
    res->reslice->read()[0].keep_slices = true;
    std::unique_ptr<reslice_internals> engine = r.oblique_engine(false);
    for (auto _ : state) {
        engine->refresh();
        benchmark::DoNotOptimize(engine->image());
    }
    engine.reset();
    res->reslice->read()[0].thickness = 0;
    state.counters["slices/s"] = benchmark::Counter(43, benchmark::Counter::kIsIterationInvariantRate);
}

void accurate_oblique_reslice(benchmark::State& state) { run(state, true, 1); }
void fast_oblique_reslice(benchmark::State& state) { run(state, false, 1); }
void accurate_oblique_reslice_subsampled_4(benchmark::State& state) { run(state, true, 4); }
void fast_oblique_reslice_subsampled_4(benchmark::State& state) { run(state, false, 4); }

} // namespace

BENCHMARK(accurate_oblique_reslice)->Unit(benchmark::kMillisecond);
BENCHMARK(fast_oblique_reslice)->Unit(benchmark::kMillisecond);
BENCHMARK(accurate_oblique_reslice_subsampled_4)->Unit(benchmark::kMillisecond);
BENCHMARK(fast_oblique_reslice_subsampled_4)->Unit(benchmark::kMillisecond);
BENCHMARK(thick_oblique_reslice_with_slice_stack)->Unit(benchmark::kMillisecond);
