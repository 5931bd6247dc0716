// Image-based correction of one pair of 768 x 576 frames of a textured sweep with jittered
// poses: the frame-to-frame correlation (automatic correction keeps up with 30 frames/s when
// it takes at most 5 ms), and the probe-pressure step of redrawing and row matching (aim 30 ms).
// Also the sweep-end fit of a sweep of 500 frames, which runs once as each sweep closes.
#include "reslice/image_correlation.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "tests/reslice/textured_sweep.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

struct recording {
    recording()
    {
        char pattern[] = "/tmp/qv-bench-correction-XXXXXX";
        folder = mkdtemp(pattern);
        open_settings_store(folder);
        res = new resource_record;
        frame_buffer = new dynabuf;
        textured_sweep_options options;
        options.frames = 2;
        options.width = 768;
        options.height = 576;
        options.jitter_cm = 0.03;
        options.compression = {0.0, 0.01};
        load_textured_sweep(options);
    }
    ~recording() { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }

    // A job holding both frames as its previous and newest records.
    std::unique_ptr<image_correlation> pair_job(bool pressure) const
    {
        auto job = std::make_unique<image_correlation>(false, pressure);
        for (int k = 0; k < 2; ++k) {
            correction_record record;
            record.frame = k;
            record.image = frame_buffer->imagecp(k);
            const pose_t pose = *frame_buffer->positioncp(k).pose();
            record.recorded_transform = mtx_multiply(mtx_from_pose_f(pose), job->calibration);
            record.corrected_transform = record.recorded_transform;
            record.row_shifts = std::make_unique<float[]>(576);
            job->work_records.push_back(std::move(record));
        }
        job->previous = 0;
        job->current = 1;
        return job;
    }

    wxString folder;
};

recording& shared_recording()
{
    static recording r;
    return r;
}

void correlation_of_one_pair(benchmark::State& state)
{
    const auto job = shared_recording().pair_job(false);
    for (auto _ : state)
        job->correlate();
}

void pressure_step_of_one_pair(benchmark::State& state)
{
    const auto job = shared_recording().pair_job(true);
    job->correlate();
    for (auto _ : state) {
        const std::unique_ptr<std::uint8_t[]> redrawn = job->resample_previous();
        job->estimate_deformation(redrawn.get());
    }
}

// 500 frames 0.1 mm apart whose recorded placements jitter by up to 0.3 mm in their planes.
void sweep_end_fit_of_500_frames(benchmark::State& state)
{
    shared_recording();
    image_correlation job(false, false);
    const mtx first = mtx_multiply(mtx_from_pose_f(*frame_buffer->positioncp(0).pose()), job.calibration);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(-0.03, 0.03);
    std::vector<mtx> corrected;
    for (int k = 0; k < 500; ++k) {
        correction_record record;
        record.frame = k;
        record.corrected_transform = first;
        for (int j = 0; j < 3; ++j)
            record.corrected_transform.m[3][j] += k * 0.01 * first.m[2][j];
        record.recorded_transform =
            mtx_multiply(mtx_translation(jitter(random), jitter(random), 0), record.corrected_transform);
        corrected.push_back(record.corrected_transform);
        job.work_records.push_back(std::move(record));
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t k = 0; k < corrected.size(); ++k)
            job.work_records[k].corrected_transform = corrected[k];
        state.ResumeTiming();
        double movement = 0;
        job.adjust_positions(&movement, &movement);
        benchmark::DoNotOptimize(movement);
    }
}

} // namespace

BENCHMARK(correlation_of_one_pair)->Unit(benchmark::kMillisecond);
BENCHMARK(pressure_step_of_one_pair)->Unit(benchmark::kMillisecond);
BENCHMARK(sweep_end_fit_of_500_frames)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
