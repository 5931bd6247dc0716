/*
 * Measures the time from a start call to a stop call and reports it as an image rate; calls in
 * other modes change nothing.
 */
#include "strain/strain_rate_timer.h"

#include "resources/timestamp.h"

#include <utility>

namespace elastography {

std::uint64_t program_time()
{
    // Stays 0 when there is no program clock.
    std::uint64_t now = 0;
    if (program_clock)
        program_clock->hundred_ns_time(now);
    return now;
}

strain_rate_timer::strain_rate_timer(std::function<std::uint64_t()> clock) : clock_(std::move(clock)) {}

wxString strain_rate_timer::lap(const char*, int mode)
{
    const std::uint64_t now = clock_();
    if (mode == start_mode)
        start_ = now;
    if (mode != stop_mode)
        return {};
    const float elapsed = static_cast<float>(now - start_);
    if (elapsed <= 0)
        return {};  // no measurable time: a rate would be infinite
    // 1e7 ticks make a second, so 500000 ticks are 0.05 s and give 20.00 Hz.
    return wxString::Format("Strain images calculated at %.2f Hz", 1.0 / (elapsed / 1e7));
}

}  // namespace elastography
