// The configuration dialogs' image refresh: one MainFrame::ImageConfigChanged run after a single
// slider's write, with all sixteen dialogs built on the real main frame. Aim: 1 ms or less on
// one core. Needs a display (run under Xvfb).
#include "bench_main_frame.h"

#include "resources/resource_record.h"

#include <benchmark/benchmark.h>


namespace {

void image_config_refresh_after_one_slider(benchmark::State& state)
{
    main_frame_for_benchmark("bench_config_refresh");
    long threshold = 0;
    for (auto _ : state) {
        threshold = (threshold + 1) % 256;
        // The write commits and runs the refresh of every dialog once.
        res->vid_chroma_thresh->write(threshold);
    }
}
BENCHMARK(image_config_refresh_after_one_slider)->Unit(benchmark::kMicrosecond);

} // namespace
