// The configuration dialogs' image refresh: one MainFrame::ImageConfigChanged run after a single
// slider's write, with all sixteen dialogs built on the real main frame. Aim: 1 ms or less on
// one core. Needs a display (run under Xvfb).
#include "bench_toolkit.h"

#include "app/gl_attributes.h"
#include "app/main_frame.h"
#include "app/program_parts.h"
#include "resources/dynabuf.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <benchmark/benchmark.h>


namespace {

// The toolkit and one main frame, made once for the whole run.
MainFrame* main_frame_for_benchmarks()
{
    static MainFrame* frame = [] () -> MainFrame* {
        start_toolkit_for_benchmark("bench_config_refresh");
        install_stand_in_program_parts();
        res = new resource_record;
        gl_attributes = make_gl_attributes();
        frame_buffer = new dynabuf;
        program_clock = new timestamp(std::make_unique<manual_tick_source>(1'000'000'000));
        return new MainFrame("quorvane", 0, 0, 1280, 900);
    }();
    return frame;
}

void image_config_refresh_after_one_slider(benchmark::State& state)
{
    main_frame_for_benchmarks();
    long threshold = 0;
    for (auto _ : state) {
        threshold = (threshold + 1) % 256;
        // The write commits and runs the refresh of every dialog once.
        res->vid_chroma_thresh->write(threshold);
    }
}
BENCHMARK(image_config_refresh_after_one_slider)->Unit(benchmark::kMicrosecond);

} // namespace
