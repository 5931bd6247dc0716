// One 768x576 frame through the frame grabber, per pixel format: stamping and conversion on
// the streaming side, queueing, extraction on the GUI side, and publication through
// RES_VIDEO_CAPTURE_EVENT to one consumer. Aim: under 1 ms per frame on one core.
#include "acquisition/dsi_ring_buffer.h"
#include "acquisition/frame_publication.h"
#include "acquisition/grabber_cb.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <atomic>
#include <vector>

namespace {

constexpr int width = 768, height = 576;
constexpr std::uint64_t period = 400'000;

// A sample of the format with a moving grey ramp and some colour.
std::vector<std::uint8_t> make_sample(int format)
{
    std::vector<std::uint8_t> sample(capture_frame_bytes(format, width, height));
    for (std::size_t i = 0; i < sample.size(); ++i)
        sample[i] = static_cast<std::uint8_t>(i * 7 + (i >> 10));
    return sample;
}

// The consumer touches the frame, as a view would.
class frame_reader final : public base_functor {
public:
    void operator()() override
    {
        const vid_stat_t* record = res->video_capture_event->read();
        checksum += record->frame.image()[record->size - 1];
    }
    std::uint64_t checksum = 0;
};

void frame_through_the_grabber(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    const bool doppler = state.range(1) != 0;
    wxInitializer toolkit;
    program_clock = new timestamp(std::make_unique<manual_tick_source>(0));
    res = new resource_record();

    std::atomic<std::uint64_t> now{0};
    DSIRingBuffer ring([&] { return now.load(); }, 0);
    ring.set_format(format);
    ring.set_source_size(width, height);
    ring.set_crop(width, height, 0, 0);
    ring.set_flow_settings({doppler, 24, 20});
    GrabberCB grabber(ring);
    grabber.set_grabbing(true);
    const std::vector<std::uint8_t> sample = make_sample(format);
    vid_stat_t latest;
    frame_reader consumer;
    res->video_capture_event->add_proc(&consumer);

    std::uint64_t n = 0;
    for (auto _ : state) {
        grabber.sample(static_cast<double>(n * period) / ticks_per_second, sample.data(), sample.size());
        now = n * period;
        std::optional<dsi_frame> frame = ring.extract_frame();
        if (!frame) {
            state.SkipWithError("no frame delivered");
            break;
        }
        move_into_frame_record(*frame, latest);
        publish_video_frame(latest);
        ++n;
    }
    benchmark::DoNotOptimize(consumer.checksum);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(sample.size()));

    res->video_capture_event->remove_proc(&consumer);
    latest.frame.release();
    delete res;
    res = nullptr;
    delete program_clock;
    program_clock = nullptr;
}

}  // namespace

BENCHMARK(frame_through_the_grabber)
    ->ArgNames({"format", "doppler"})
    ->ArgsProduct({{capture_format_yuy2, capture_format_yuyv, capture_format_uyvy, capture_format_i420,
                    capture_format_rgb24},
                   {0, 1}})
    ->Unit(benchmark::kMicrosecond);
