#pragma once
// A source of 100-ns ticks for the program clock.
#include <cstdint>

// Implementations are read from any thread: capture back ends and trackers stamp their
// samples on their own threads.
class tick_source {
public:
    virtual ~tick_source() = default;

    // The current time in 100-ns ticks from the source's own origin.
    virtual std::uint64_t now() const = 0;

    // Returns once the source has reached `ticks`; at once when it already has.
    virtual void sleep_until(std::uint64_t ticks) = 0;
};
