/*
 * Turns the clock's out-parameter read into a null-checked return value.
 */
#include "positions/program_clock_now.h"

#include "resources/timestamp.h"

std::uint64_t program_clock_now()
{
    std::uint64_t now = 0;
    if (program_clock)
        program_clock->hundred_ns_time(now);
    return now;
}
