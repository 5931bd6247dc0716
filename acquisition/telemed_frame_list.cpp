/*
 * Bounds the queue on entry and picks the due frame on exit, both by the delivery mode last told.
 */
#include "acquisition/telemed_frame_list.h"

void telemed_frame_list::append(telemed_frame frame)
{
    if (frames_.size() >= max_frames) {
        if (frames_.front().time >= losses_counted_from_)
            ++frames_lost_;
        frames_.pop_front();
    }
    frames_.push_back(std::move(frame));
}

std::optional<telemed_frame> telemed_frame_list::take_due(std::uint64_t target, frame_delivery delivery)
{
    set_delivery(delivery);
    drop_frames_before_recording(frames_, delivery);
    if (frames_.empty() || frames_.front().time > target)
        return std::nullopt;
    // With frames at 10, 20 and 30 and a target of 25, the frame at 10 is freed and 20 is
    // returned.
    while (!delivery.recording && frames_.size() > 1 && frames_[1].time <= target && frames_.front().time < target)
        frames_.pop_front();
    telemed_frame due = std::move(frames_.front());
    frames_.pop_front();
    return due;
}
