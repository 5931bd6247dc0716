// A recording in real time, as a clinician makes one, in the running program: the simulated
// grabber and a Fastrak paced at its line speed, live imaging on so that the review view
// paints the frames as they come, Record pressed on the toolbar, every core of the machine
// busy with other work (one busy process per core) and no real-time rights. How far the saved
// frames' poses lie from the path at their time. Aims: at 9600 baud a 95th percentile of at
// most 2 mm and no frame beyond 4 mm; at 115200 baud a 95th percentile of at most 1.5 mm; at
// least 95 % of the grabber's frames saved (saved_fraction), counted by the grabber's own stamps
// from the press of Record to its release, so that frames lost at either end count too; every
// frame not saved counted by the program as without a pose (without_pose). A second run has the
// tracker fall silent for 1 s: frames of that second saved with a pose are counted (the aim is
// none), and the grabber's frames of the stretch the silence left without samples are not
// expected to be saved. Needs a display (run under Xvfb).
#include "bench_toolkit.h"
#include "recording_in_program.h"

#include <benchmark/benchmark.h>
#include <wx/log.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <type_traits>

#include <sys/wait.h>
#include <unistd.h>

namespace {

static_assert(std::is_trivially_copyable_v<real_time_recording_figures>);

// The recording in a process of its own that starts the toolkit and the program once, as a
// user's does: a program started again in the same process saved fewer frames (133-144 of
// about 153 in the second and third of three runs, 152-153 in the first).
std::optional<real_time_recording_figures> record_in_a_process_of_its_own(const real_time_recording_setup& setup)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        std::fprintf(stderr, "No pipe to the recording's process: %s\n", std::strerror(errno));
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        start_toolkit_for_benchmark("bench_recording_real_time");
        // Nobody sits at the screen: messages go to the benchmark's output, not to message boxes.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        const real_time_recording_figures figures = run_recording_in_program(setup);
        const bool sent = ::write(ends[1], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
        ::_exit(sent ? 0 : 1);
    }
    ::close(ends[1]);
    real_time_recording_figures figures;
    ssize_t got = 0;
    if (child > 0)
        got = ::read(ends[0], &figures, sizeof figures);
    ::close(ends[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    if (child < 0 || got != static_cast<ssize_t>(sizeof figures) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "The recording's process gave no figures.\n");
        return std::nullopt;
    }
    return figures;
}

void record_in_the_program(benchmark::State& state)
{
    real_time_recording_setup setup;
    setup.baud = static_cast<int>(state.range(0));
    setup.outage = state.range(1) != 0;
    setup.seconds = 6.0;
    std::optional<real_time_recording_figures> recorded;
    for (auto _ : state)
        recorded = record_in_a_process_of_its_own(setup);
    if (!recorded || !recorded->tracker_found) {
        state.SkipWithError(recorded ? "The simulated Fastrak was not found on its port." : "The recording failed.");
        return;
    }
    const real_time_recording_figures& f = *recorded;
    state.counters["median_mm"] = f.median_mm;
    state.counters["p95_mm"] = f.p95_mm;
    state.counters["max_mm"] = f.max_mm;
    state.counters["sample_p95_mm"] = f.sample_p95_mm;
    state.counters["sample_max_mm"] = f.sample_max_mm;
    state.counters["frames"] = static_cast<double>(f.frames);
    state.counters["grabbed_frames"] = static_cast<double>(f.grabbed_frames);
    state.counters["saved_fraction"] = saved_fraction(f);
    state.counters["handed_over"] = static_cast<double>(f.grabbed_frames_handed_over);
    state.counters["grabber_sent"] = static_cast<double>(f.sent_while_recording);
    state.counters["sent_saved"] = static_cast<double>(f.sent_saved);
    state.counters["without_pose"] = static_cast<double>(f.counted_without_pose);
    state.counters["not_taken"] = static_cast<double>(f.counted_not_taken);
    state.counters["lost"] = static_cast<double>(f.counted_lost);
    state.counters["unsampled_ms"] = f.unsampled_ms;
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
