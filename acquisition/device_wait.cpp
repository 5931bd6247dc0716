/*
 * Blocks the caller through program_clock when one is set, otherwise through the standard thread
 * sleep.
 */
#include "acquisition/device_wait.h"

#include <chrono>
#include <thread>

#include "resources/timestamp.h"

void device_wait_ms(std::int32_t milliseconds)
{
    // A negative value would become a huge unsigned tick count.
    if (milliseconds <= 0)
        return;
    const std::uint64_t ticks = static_cast<std::uint64_t>(milliseconds) * timestamp::ticks_per_millisecond;
    if (program_clock)
        program_clock->sleep_for(ticks);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
