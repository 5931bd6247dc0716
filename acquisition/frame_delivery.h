#pragma once
// Which of its due frames an image source hands over.
//
// While recording every frame captured since Record was pressed is data: each one is handed
// over, in order, however late the GUI thread comes for it. Frames captured before the press
// belong to the live view and are never handed over as the recording's. While only viewing,
// a source may pass over frames that are long due, so that the live display keeps up with
// the probe rather than replaying the past.
#include <cstdint>

struct frame_delivery {
    bool recording = false;
    std::uint64_t since = 0;  // recording: the press of Record on the clock the frames are stamped with

    static constexpr frame_delivery keep_current() { return {}; }
    static constexpr frame_delivery every_frame_since(std::uint64_t time) { return {true, time}; }

    // Recording, and the frame stamped `time` was captured before Record was pressed.
    bool before_recording(std::uint64_t time) const { return recording && time < since; }
    // A queue giving up a frame stamped before this loses nothing of a recording.
    std::uint64_t losses_counted_from() const { return recording ? since : 0; }
};

// Lets go of the frames at the head of a queue, oldest first, that were captured before the
// recording began: they came too late for the live view and are not the recording's.
template <class Queue>
void drop_frames_before_recording(Queue& frames, const frame_delivery& delivery)
{
    while (!frames.empty() && delivery.before_recording(frames.front().time))
        frames.pop_front();
}
