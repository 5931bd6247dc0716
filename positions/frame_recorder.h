#pragma once
// What a recording does to the frame buffer and its sweeps with each frame, and what Clear
// and a manual stop leave of it: the toolbar-free core of the Record, Clear and stop steps.
#include "resources/dynabuf.h"

#include <cstdint>
#include <functional>

struct multi_sweeps;
struct vid_stat_t;
struct vidpos_stat_t;

struct recording_settings {
    bool motor = false;     // RES_FLAPPING
    bool tracker = false;   // RES_POSITION_SOURCE names one
    long flap_mode = 2;     // RES_FLAP_MODE
    long steps = 50;        // RES_FLAP_STEPS: frames per motor sweep
    long volumes = 5;       // RES_FLAP_VOLUMES: 0 unlimited
    long rate = 0;          // RES_VID_RATE
};

recording_settings read_recording_settings();

// Bytes of memory the system can still give without swapping; -1 when unknown.
std::int64_t available_memory_bytes();

enum class record_step {
    ignored,    // the frame was not appended
    appended,   // the recording goes on
    stopped,    // appended, and the recording stops by itself
};

class frame_recorder {
public:
    frame_recorder(dynabuf& buffer, multi_sweeps& sweeps) : buffer_(buffer), sweeps_(sweeps) {}

    // A paired frame while recording with positions; a closed motor sweep sets `sweep_closed`.
    record_step record_pair(const vidpos_stat_t& pair, const recording_settings& settings, bool& sweep_closed);
    // A raw frame while recording without positions.
    record_step record_image(const vid_stat_t& frame, const recording_settings& settings);
    // A manual stop of a motor recording keeps whole motor groups only.
    void trim_motor_groups(const recording_settings& settings);
    // Clear while recording: drops the sweep in progress, else the last sweep, else
    // everything (with the motor, all but the group in progress). True when nothing is left.
    bool clear_while_recording(const recording_settings& settings, bool positions);

    long count() const { return static_cast<long>(buffer_.images.size()); }

    // A recording stops, keeping its frames, once the memory left would fall below this.
    static constexpr std::int64_t memory_reserve = std::int64_t(256) << 20;
    // Where the memory left is read (tests give their own).
    std::function<std::int64_t()> memory_available = available_memory_bytes;

private:
    // True (after saying so) when keeping one more frame like `frame` would leave too little
    // memory for the rest of the program.
    bool memory_runs_out(const image_handle& frame) const;
    // Frames of one motor group: a sweep, or with mode 1 all the volumes of one paired scan.
    static long motor_group(const recording_settings& settings);
    bool stops_by_itself(const recording_settings& settings) const;
    void keep_first(long frames);
    void drop_first(long frames);
    void keep_latest_thousand();

    dynabuf& buffer_;
    multi_sweeps& sweeps_;
};
