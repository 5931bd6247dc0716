// A manual clock that counts the looks other threads take at it: a thread that waits for a time
// on it looks at it each time round its wait, so the count tells the test how far such a thread
// has got at the present time, however slowly the machine runs it.
#pragma once

#include "resources/manual_tick_source.h"
#include "resources/tick_source.h"

#include <atomic>
#include <thread>

class looked_at_clock final : public tick_source {
public:
    explicit looked_at_clock(std::uint64_t start) : manual_(start), own_thread_(std::this_thread::get_id()) {}

    std::uint64_t now() const override
    {
        if (std::this_thread::get_id() != own_thread_)
            looks_.fetch_add(1);
        return manual_.now();
    }
    void sleep_until(std::uint64_t ticks) override { manual_.sleep_until(ticks); }

    // The clock itself, which the test moves; looks through it are not counted.
    manual_tick_source& manual() { return manual_; }
    // Looks taken so far by threads other than the one that made the clock.
    std::uint64_t looks() const { return looks_.load(); }

private:
    manual_tick_source manual_;
    std::thread::id own_thread_;
    mutable std::atomic<std::uint64_t> looks_{0};
};
