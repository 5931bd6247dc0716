/*
 * Reads the steady clock in 100-ns ticks and sleeps for the ticks left until a target.
 */
#include "resources/monotonic_tick_source.h"

#include <chrono>
#include <thread>

namespace {

using hundred_ns = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

} // namespace

std::uint64_t monotonic_tick_source::now() const
{
    const auto since_origin = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<hundred_ns>(since_origin).count());
}

void monotonic_tick_source::sleep_until(std::uint64_t ticks)
{
    const std::uint64_t current = now();
    // A past target would wrap the unsigned subtraction below. At tick 100, a target of 130 sleeps
    // 30 ticks, or 3 microseconds.
    if (ticks <= current) {
        return;
    }
    std::this_thread::sleep_for(hundred_ns(static_cast<std::int64_t>(ticks - current)));
}
