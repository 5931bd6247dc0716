#pragma once
// The program clock: the one source of time stamps for frames, poses, recordings,
// playback and time-outs. A time stamp counts 100-ns ticks from the clock's own origin;
// only differences and order mean anything, compared and subtracted as unsigned values.
#include "resources/tick_source.h"

#include <cstdint>
#include <memory>

class timestamp {
public:
    static constexpr std::uint64_t ticks_per_second = 10'000'000;
    static constexpr std::uint64_t ticks_per_millisecond = 10'000;

    // The system's monotonic clock.
    timestamp();
    // Any source; a null source gives a clock-less object whose readings report the failure.
    explicit timestamp(std::unique_ptr<tick_source> source);

    // Writes the current time into `out`; without a clock logs the failure and leaves `out` as it was.
    void hundred_ns_time(std::uint64_t& out) const;

    // Busy waits of device code go through these, so that a manual clock turns them into an advance.
    void sleep_until(std::uint64_t ticks) const;
    void sleep_for(std::uint64_t ticks) const;

private:
    std::unique_ptr<tick_source> source_;
};

// The one program clock, made at start-up and deleted at exit.
extern timestamp* program_clock;
