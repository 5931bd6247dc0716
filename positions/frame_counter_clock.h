#pragma once
// frame_counter_clock: the measurement time of a reply from a device that numbers its frames
// (the Polaris, at its frame rate). Every exchange bounds when frame 0 was measured on the
// program's clock: the frame a reply carries was measured before the reply began, and the
// next frame was not yet measured when the request reached the device. The bounds of all
// exchanges are intersected, so the estimate tightens as requests fall at different phases
// of the device's frames; bounds that cannot hold together (a counter that restarted, clocks
// that drifted apart) start it afresh.
#include <cstdint>
#include <optional>

class frame_counter_clock {
public:
    // `period`: 100-ns ticks between the device's frames.
    explicit frame_counter_clock(std::uint64_t period) : period_(period) {}

    // The measurement time of frame `frame` (as the device counts, wrapping at 2^32) whose
    // request left at `sent` and whose reply began at `began`, both less the device's latency.
    // Nothing until the counter has been seen to advance: a counter that stands still tells
    // no time.
    std::optional<std::uint64_t> measured(std::uint32_t frame, std::int64_t sent, std::int64_t began);

private:
    void start_afresh(std::uint32_t frame);

    std::uint64_t period_;
    bool started_ = false;
    bool advanced_ = false;
    std::uint32_t last_frame_ = 0;
    // The frame count since the first reply, unwrapped.
    std::int64_t count_ = 0;
    // Bounds of the program time of count 0: earliest (exclusive) and latest.
    std::int64_t earliest_ = 0;
    std::int64_t latest_ = 0;
};
