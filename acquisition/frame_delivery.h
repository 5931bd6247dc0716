#pragma once
// Which of its due frames an image source hands over.
//
// While recording every frame captured since Record was pressed is data: each one is handed
// over, in order, however late the GUI thread comes for it. Frames captured before the press
// belong to the live view and are never handed over as the recording's. Once Record is
// released, the frames captured before the release are still the recording's: they are due at
// once, so that the stop can keep them. While only viewing, a source may pass over frames that
// are long due, so that the live display keeps up with the probe rather than replaying the past.
#include <cstddef>
#include <cstdint>
#include <limits>

struct frame_delivery {
    static constexpr std::uint64_t open_end = std::numeric_limits<std::uint64_t>::max();

    bool recording = false;
    std::uint64_t since = 0;        // recording: the press of Record on the clock the frames are stamped with
    std::uint64_t until = open_end;  // the release of Record, while the stop takes the frames before it

    static constexpr frame_delivery keep_current() { return {}; }
    static constexpr frame_delivery every_frame_since(std::uint64_t time) { return {true, time, open_end}; }
    static constexpr frame_delivery every_frame_between(std::uint64_t from, std::uint64_t to) { return {true, from, to}; }

    // Recording, and the frame stamped `time` was captured before Record was pressed.
    bool before_recording(std::uint64_t time) const { return recording && time < since; }
    // Recording, and the frame stamped `time` was captured after Record was released.
    bool after_recording(std::uint64_t time) const { return recording && time >= until; }
    // The frame stamped `time` is one of the recording's.
    bool of_recording(std::uint64_t time) const { return recording && time >= since && time < until; }
    // A queue giving up a frame stamped before this loses nothing of a recording.
    std::uint64_t losses_counted_from() const { return recording ? since : 0; }
    // Nor one stamped at or after this.
    std::uint64_t losses_counted_until() const { return recording ? until : open_end; }
    // The latest stamp due at `due_limit`: the frames of a released recording are due at once.
    std::uint64_t due(std::uint64_t due_limit) const
    {
        return recording && until != open_end && until - 1 > due_limit ? until - 1 : due_limit;
    }
};

// What a source still holds of the frames captured before a time: the frames it has not yet
// handed over, and whether it has captured any frame since (so that none before is to come);
// and the recording's frames its full queue gave up, as its lost-frames report said them.
struct frame_backlog {
    std::size_t frames = 0;
    bool caught_up = true;
    std::uint64_t lost = 0;
};

// Lets go of the frames at the head of a queue, oldest first, that were captured before the
// recording began: they came too late for the live view and are not the recording's.
template <class Queue>
void drop_frames_before_recording(Queue& frames, const frame_delivery& delivery)
{
    while (!frames.empty() && delivery.before_recording(frames.front().time))
        frames.pop_front();
}
