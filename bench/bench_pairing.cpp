// Pairing one frame against a full pose history: the lookup, the interpolation and, in the
// gated mode, the reference-point transforms. Aim: under 1 microsecond per frame.
#include "acquisition/vid_stat.h"
#include "positions/live_pos.h"
#include "positions/pose_queue.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cmath>
#include <memory>

namespace {

// One tick is therefore 100 ns.
constexpr std::uint64_t sample_period = 200'000;  // 20 ms
constexpr int samples = pose_history::size;

class no_consumer final : public base_functor {
public:
    void operator()() override {}
};

void pair_one_frame(benchmark::State& state)
{
    wxInitializer toolkit;
    program_clock = new timestamp(std::make_unique<manual_tick_source>(0));
    res = new resource_record();
    res->vid_rate->write(static_cast<long>(state.range(0)));
    no_consumer consumer;
    {
        // The inner block ends the pairer's life before res and program_clock are deleted below,
        // and the consumer is taken off the event before it goes out of scope.
        live_pos pairer;
        res->live_pos_capture_event->add_proc(&consumer);
        pos_stat_t sample;
        for (int i = 1; i <= samples; ++i) {
            pose_t pose;
            pose.x = static_cast<float>(std::sin(i * 0.01) * 5.0);
            // Wraps the angle into the range from -180 up to 180: sample 514 gives 179.8 and
            // sample 515 gives -179.5.
            pose.azimuth = static_cast<float>(std::fmod(i * 0.7, 360.0) - 180.0);
            sample.time = static_cast<std::uint64_t>(i) * sample_period;
            sample.pose = make_pose_handle(std::make_unique<pose_t>(pose));
            published_pose_queue().push(pose_sensor::probe, sample);
            res->position_capture_event->write(&sample);
        }
        vid_stat_t frame;
        std::uint64_t n = 0;
        // With n = 0 the frame time is 477,777, between sample 2 at 400,000 and sample 3 at
        // 600,000. The remainder is at most samples - 5, so even the latest frame time falls
        // between samples - 3 and samples - 2 and has a pushed sample on either side.
        for (auto _ : state) {
            // Frame times spread over the whole history, between samples.
            frame.time = sample_period * 2 + (n * 7919 % (samples - 4)) * sample_period + 77'777;
            benchmark::DoNotOptimize(pairer.process_frame(frame));
            ++n;
        }
        res->live_pos_capture_event->remove_proc(&consumer);
    }
    delete res;
    res = nullptr;
    delete program_clock;
    program_clock = nullptr;
}

}  // namespace

BENCHMARK(pair_one_frame)->ArgName("rate")->Arg(0)->Arg(-1)->Unit(benchmark::kNanosecond);
