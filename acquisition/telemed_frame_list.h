#pragma once
// The Telemed frames waiting for delivery, oldest first. The list is bounded like the
// frame grabber's ring: a full list drops its oldest frame to make room, and counts it lost
// unless a recording is on and the frame was captured before Record was pressed.
#include "acquisition/frame_delivery.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

struct telemed_frame {
    std::unique_ptr<std::uint8_t[]> buffer;   // W x H bytes
    std::uint64_t time = 0;                    // program-clock ticks
};

class telemed_frame_list {
public:
    static constexpr std::size_t max_frames = 100;

    void append(telemed_frame frame);
    // The frame due at `target`: keeping current, the newest, after freeing the older due
    // ones (a due frame keeps its successor when that is not due); while recording, the
    // oldest captured since Record was pressed, the older ones freed. Nothing when the oldest
    // frame is not due yet.
    std::optional<telemed_frame> take_due(std::uint64_t target,
                                          frame_delivery delivery = frame_delivery::keep_current());
    // Told at the press of Record, before the next take: a full list that gives up a frame
    // captured before the press loses nothing of the recording.
    void set_delivery(const frame_delivery& delivery) { losses_counted_from_ = delivery.losses_counted_from(); }
    void clear() { frames_.clear(); }

    bool empty() const { return frames_.empty(); }
    std::size_t size() const { return frames_.size(); }
    std::uint64_t oldest_time() const { return frames_.front().time; }
    // Frames a full list dropped since it was built.
    std::uint64_t frames_lost() const { return frames_lost_; }

private:
    std::deque<telemed_frame> frames_;
    std::uint64_t frames_lost_ = 0;
    std::uint64_t losses_counted_from_ = 0;
};
