#pragma once
// The pace of playback: recorded frames are shown at their recorded intervals, with pauses
// in the recording shortened to at most 2 s. All in signed 100-ns ticks, so that a time
// stamp later than the clock never wraps around.
#include <cstdint>

class dynabuf;

// The clock time that corresponds to recorded time 0 when playback (or a rewind) starts at
// `frame`: `now` minus that frame's time stamp, or `now` when the buffer holds none for it.
std::int64_t playback_origin(std::uint64_t now, const dynabuf& buffer, long frame);

struct playback_step {
    std::int64_t origin;  // possibly moved forward over a long pause
    bool show_next;       // the playback clock has reached the next frame's time stamp
};

playback_step next_playback_step(std::uint64_t now, std::int64_t origin, std::uint64_t next_stamp);
