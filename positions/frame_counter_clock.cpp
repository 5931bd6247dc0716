#include "positions/frame_counter_clock.h"

#include <algorithm>
#include <limits>

void frame_counter_clock::start_afresh(std::uint32_t frame)
{
    started_ = true;
    advanced_ = false;
    last_frame_ = frame;
    count_ = 0;
    earliest_ = std::numeric_limits<std::int64_t>::min();
    latest_ = std::numeric_limits<std::int64_t>::max();
}

std::optional<std::uint64_t> frame_counter_clock::measured(std::uint32_t frame, std::int64_t sent, std::int64_t began)
{
    if (!started_)
        start_afresh(frame);
    // Unsigned difference: the counter wraps at 2^32.
    const auto step = static_cast<std::int32_t>(frame - last_frame_);
    count_ += step;
    last_frame_ = frame;
    advanced_ = advanced_ || step != 0;

    const auto period = static_cast<std::int64_t>(period_);
    const std::int64_t earliest = sent - (count_ + 1) * period;
    const std::int64_t latest = began - count_ * period;
    if (step < 0 || std::max(earliest_, earliest) > std::min(latest_, latest)) {
        start_afresh(frame);
        earliest_ = sent - period;
        latest_ = began;
        return std::nullopt;
    }
    earliest_ = std::max(earliest_, earliest);
    latest_ = std::min(latest_, latest);
    if (!advanced_)
        return std::nullopt;
    const std::int64_t origin = earliest_ + (latest_ - earliest_) / 2;
    return static_cast<std::uint64_t>(origin + count_ * period);
}
