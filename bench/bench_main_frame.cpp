#include "bench_main_frame.h"

#include "bench_toolkit.h"

#include "app/gl_attributes.h"
#include "app/main_frame.h"
#include "app/program_parts.h"
#include "stand_in_program_parts.h"
#include "resources/dynabuf.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

MainFrame* main_frame_for_benchmark(const char* benchmark_name)
{
    static MainFrame* frame = [benchmark_name]() -> MainFrame* {
        start_toolkit_for_benchmark(benchmark_name);
        install_stand_in_program_parts();
        res = new resource_record;
        gl_attributes = make_gl_attributes();
        frame_buffer = new dynabuf;
        program_clock = new timestamp(std::make_unique<manual_tick_source>(1'000'000'000));
        return new MainFrame("quorvane", 0, 0, 1280, 900);
    }();
    return frame;
}
