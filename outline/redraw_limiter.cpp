/*
 * Measures the gap from the last redraw allowed under a positive rate; refusals leave that time
 * unchanged.
 */
#include "outline/redraw_limiter.h"

bool redraw_limiter::allow(std::uint64_t now, long rate)
{
    if (rate <= 0)
        return true;
    if (now <= last + static_cast<std::uint64_t>(10'000'000 / rate))
        return false;
    last = now;
    return true;
}
