// A recording in real time, as a clinician makes one, in the running program: the simulated
// grabber and a Fastrak paced at its line speed, live imaging on so that the review view
// paints the frames as they come, Record pressed on the toolbar, every core of the machine
// busy with other work (one busy process per core) and no real-time rights. How far the saved
// frames' poses lie from the path at their time. Aims: at 9600 baud a 95th percentile of at
// most 2 mm and no frame beyond 4 mm; at 115200 baud a 95th percentile of at most 1.5 mm.
// A second run has the tracker fall silent for 1 s: frames of that second saved with a pose
// are counted (the aim is none). Needs a display (run under Xvfb).
#include "bench_toolkit.h"
#include "recording_in_program.h"

#include <benchmark/benchmark.h>
#include <wx/log.h>

namespace {

void record_in_the_program(benchmark::State& state)
{
    static const bool toolkit = [] {
        start_toolkit_for_benchmark("bench_recording_real_time");
        // Nobody sits at the screen: messages go to the benchmark's output, not to message boxes.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }();
    (void)toolkit;
    real_time_recording_setup setup;
    setup.baud = static_cast<int>(state.range(0));
    setup.outage = state.range(1) != 0;
    setup.seconds = 6.0;
    real_time_recording_figures f;
    for (auto _ : state)
        f = run_recording_in_program(setup);
    if (!f.tracker_found) {
        state.SkipWithError("The simulated Fastrak was not found on its port.");
        return;
    }
    state.counters["median_mm"] = f.median_mm;
    state.counters["p95_mm"] = f.p95_mm;
    state.counters["max_mm"] = f.max_mm;
    state.counters["sample_p95_mm"] = f.sample_p95_mm;
    state.counters["sample_max_mm"] = f.sample_max_mm;
    state.counters["frames"] = static_cast<double>(f.frames);
    state.counters["frames_in_outage"] = static_cast<double>(f.frames_in_outage);
    state.counters["review_paints"] = static_cast<double>(f.review_paints);
    state.counters["frames_shown"] = static_cast<double>(f.live_frames_shown);
    state.counters["dialogs"] = f.dialogs;
    state.counters["no_real_time"] = f.real_time_refused ? 1.0 : 0.0;
    state.counters["saved"] = f.saved ? 1.0 : 0.0;
}

BENCHMARK(record_in_the_program)
    ->ArgNames({"baud", "outage"})
    ->Args({115200, 0})
    ->Args({9600, 0})
    ->Args({115200, 1})
    ->Args({9600, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
