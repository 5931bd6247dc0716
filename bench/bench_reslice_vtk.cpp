// The reslice engine beside VTK's vtkImageReslice, one thread each, in the same run: the engine
// reslices the 500 recorded frames of 640 x 480 directly; the peer reslices a volume stacked
// from the same frames at their spacing (its build is not timed), on the same oblique 512 x 512
// plane at the same pixel size. Accurate mode faces trilinear, fast mode nearest neighbour.
// Each iteration times both on the thread's CPU clock, alternating; the fastest of each and
// their ratio are reported (aim: ratio at most 1).
#include "reslice_bench_recording.h"

#include <benchmark/benchmark.h>
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

using reslice_bench::recording;
using reslice_bench::shared_recording;

double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The frames stacked in order, x along rows, y down the frame, z across frames.
void stack_frames(const analytic_sweep_options& options, vtkImageData* volume)
{
    volume->SetDimensions(options.width, options.height, options.frames);
    volume->SetSpacing(options.pixel_cm, options.pixel_cm, options.spacing_cm);
    volume->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
    const std::size_t frame_bytes = static_cast<std::size_t>(options.width) * options.height;
    for (int f = 0; f < options.frames; ++f) {
        const image_handle frame = frame_buffer->imagecp(f);
        std::memcpy(volume->GetScalarPointer(0, 0, f), frame.image(), frame_bytes);
    }
}

// The plane the engine's benchmark uses, in the volume: through the middle, its normal
// across the frames tilted by 0.8 along x and 0.4 along y, its y axis the frame's y made
// perpendicular to the normal.
void place_oblique_plane(const analytic_sweep_options& options, vtkImageReslice* reslice)
{
    const double length = std::sqrt(0.8 * 0.8 + 0.4 * 0.4 + 1.0);
    const double n[3] = {0.8 / length, 0.4 / length, 1.0 / length};
    double up[3] = {-n[1] * n[0], 1.0 - n[1] * n[1], -n[1] * n[2]};
    const double up_length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    for (double& c : up)
        c /= up_length;
    const double across[3] = {up[1] * n[2] - up[2] * n[1], up[2] * n[0] - up[0] * n[2], up[0] * n[1] - up[1] * n[0]};
    const double centre[3] = {(options.width - 1) * options.pixel_cm / 2, (options.height - 1) * options.pixel_cm / 2,
                              (options.frames - 1) * options.spacing_cm / 2};
    vtkNew<vtkMatrix4x4> axes;
    for (int r = 0; r < 3; ++r) {
        axes->SetElement(r, 0, across[r]);
        axes->SetElement(r, 1, up[r]);
        axes->SetElement(r, 2, n[r]);
        axes->SetElement(r, 3, centre[r]);
    }
    reslice->SetResliceAxes(axes);
    reslice->SetOutputDimensionality(2);
    const double pixel = res->xscale->read();
    reslice->SetOutputSpacing(pixel, pixel, pixel);
    reslice->SetOutputOrigin(-256 * pixel, -256 * pixel, 0);
    reslice->SetOutputExtent(0, 511, 0, 511, 0, 0);
}

void beside_vtk(benchmark::State& state, bool accurate)
{
    recording& r = shared_recording();
    std::unique_ptr<reslice_internals> engine = r.oblique_engine(accurate);
    global_cmap->set_reslice_subsampling(1, 1);

    vtkNew<vtkImageData> volume;
    stack_frames(r.options, volume);
    vtkNew<vtkImageReslice> reslice;
    reslice->SetInputData(volume);
    place_oblique_plane(r.options, reslice);
    reslice->SetEnableSMP(false);
    reslice->SetNumberOfThreads(1);
    if (accurate)
        reslice->SetInterpolationModeToLinear();
    else
        reslice->SetInterpolationModeToNearestNeighbor();

    double ours = std::numeric_limits<double>::infinity(), peer = ours;
    for (auto _ : state) {
        const double t0 = thread_seconds();
        engine->refresh();
        benchmark::DoNotOptimize(engine->image());
        const double t1 = thread_seconds();
        reslice->Modified();
        reslice->Update();
        benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
        const double t2 = thread_seconds();
        ours = std::min(ours, t1 - t0);
        peer = std::min(peer, t2 - t1);
    }
    state.counters["ours ms"] = ours * 1e3;
    state.counters["VTK ms"] = peer * 1e3;
    state.counters["ratio"] = ours / peer;
}

void accurate_reslice_beside_vtk_trilinear(benchmark::State& state) { beside_vtk(state, true); }
void fast_reslice_beside_vtk_nearest(benchmark::State& state) { beside_vtk(state, false); }

} // namespace

BENCHMARK(accurate_reslice_beside_vtk_trilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(fast_reslice_beside_vtk_nearest)->Unit(benchmark::kMillisecond);
