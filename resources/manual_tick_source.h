#pragma once
// A clock that moves only when told to: tests set and advance it, and waiting on it
// advances it at once, so code that waits for a time-out runs without real delays.
#include "resources/tick_source.h"

#include <atomic>

class manual_tick_source final : public tick_source {
public:
    explicit manual_tick_source(std::uint64_t start = 0);

    std::uint64_t now() const override;
    // Moves the clock forward to `ticks` (never backward).
    void sleep_until(std::uint64_t ticks) override;

    void set(std::uint64_t ticks);
    void advance(std::uint64_t ticks);

private:
    std::atomic<std::uint64_t> ticks_;
};
