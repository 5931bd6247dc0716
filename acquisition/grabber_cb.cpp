#include "acquisition/grabber_cb.h"

void GrabberCB::sample(double stream_time, const std::uint8_t* data, std::size_t length)
{
    if (!grabbing_ || data == nullptr || stream_time < 0)
        return;
    const std::uint64_t t = static_cast<std::uint64_t>(stream_time * 10'000'000.0) + stream_start_;
    const std::uint64_t interval = interval_;
    // next_due advances from its own value, and only for stored frames, so after a pause a few
    // samples pass back to back until it catches up.
    if (interval == 0 || t >= next_due_) {
        if (ring_.insert_frame(t, data, length))
            next_due_ += interval;
    }
}

void GrabberCB::set_rate_cap(long frames_per_second, std::uint64_t now)
{
    if (frames_per_second < 1) {
        interval_ = 0;
        return;
    }
    const auto interval = static_cast<std::uint64_t>(10'000'000.0 / static_cast<double>(frames_per_second));
    interval_ = interval;
    next_due_ = now + interval;
}
