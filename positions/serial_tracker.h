#pragma once
// A tracker found on the serial port: how to ask it for the next sample and how to read
// its reply. Detection makes one (Polhemus, Ascension and, later, Polaris protocols); the
// position-sensor layer owns it while the tracker is in use.
#include "positions/pos_stat.h"
#include "positions/position_source_types.h"

#include <cstdint>
#include <vector>

class serial_t;

// Where a decoder leaves what it read.
struct tracker_samples {
    pos_stat_t& probe;
    pos_stat_t& pointer;
    // Someone listens to the probe's or the pointer's capture event.
    bool probe_listened = false;
    bool pointer_listened = false;
    // Set by the decoder: the reply gave a sample of this sensor to publish.
    bool probe_wanted = false;
    bool pointer_wanted = false;
    // Set by the decoder: the bytes could not be read as a reply at all (noise, a wrong
    // speed, a broken record).
    bool garbled = false;
    // Set by the decoder of a device that numbers its frames: the frame the reply carries
    // (-1 none).
    std::int64_t frame = -1;
};

// Sensors of a tracker with several: indices of the probe's sensor, the reference the probe
// is measured against and the pointer (-1 none), and whether the pointer is the dedicated
// pointer device.
struct tracker_tools {
    int probe = -1;
    int reference = -1;
    int pointer = -1;
    bool dedicated_pointer = false;
};

inline constexpr int tracker_reply_incomplete = 2;

class serial_tracker {
public:
    virtual ~serial_tracker() = default;

    virtual sensor_t kind() const = 0;
    virtual sensor_volume_t volume() const = 0;
    virtual tracker_tools tools() const { return {0, -1, -1, false}; }
    // Position range in inches of a Bird; 0 for the others.
    virtual float bird_range() const { return 0.0f; }
    // The device's own measurement period in 100-ns ticks, as its maker documents it: a reply
    // carries the latest frame, measured up to one period before the request reached the
    // device. 0 for a device that numbers its frames.
    virtual std::uint64_t internal_period() const { return 0; }
    // Frames a second of the models a device that numbers its frames may be; none for others.
    virtual std::vector<double> frame_rates() const { return {}; }

    // Sends the request for the next sample.
    virtual void ask_for_position(serial_t& port) = 0;
    // Decodes the reply of `length` bytes at the start of the port's buffer. Returns 0 when
    // decoded, 1 when unusable (the port was resynchronised; send the next request), -1
    // when the tracker must not be asked again until polling restarts, and
    // tracker_reply_incomplete when the bytes were put back to wait for the rest.
    virtual int decode(serial_t& port, unsigned length, tracker_samples& out) = 0;
};
