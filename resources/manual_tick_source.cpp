/*
 * Keeps the time in one atomic number, so threads can share the clock without a lock.
 */
#include "resources/manual_tick_source.h"

manual_tick_source::manual_tick_source(std::uint64_t start) : ticks_(start) {}

std::uint64_t manual_tick_source::now() const
{
    return ticks_.load();
}

void manual_tick_source::sleep_until(std::uint64_t ticks)
{
    std::uint64_t current = ticks_.load();
    // A failed exchange reloads current, so a later time set by another thread is kept.
    while (current < ticks && !ticks_.compare_exchange_weak(current, ticks)) {
    }
}

void manual_tick_source::set(std::uint64_t ticks)
{
    ticks_.store(ticks);
}

void manual_tick_source::advance(std::uint64_t ticks)
{
    ticks_.fetch_add(ticks);
}
