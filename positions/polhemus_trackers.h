#pragma once
// The Polhemus magnetic trackers on the serial port: the Fastrak and the Liberty/Patriot.
// One sensor, the probe; no reference, no pointer.
#include "positions/serial_tracker.h"
#include "resources/pose_t.h"

#include <memory>
#include <vector>

// Detection on the open port at its configured speed; null when the tracker did not answer
// as that model. A found tracker has been set to binary output in centimetres, and has
// answered one request for a record with the records of its active stations: every reply
// must hold those stations, in that order.
std::unique_ptr<serial_tracker> detect_fastrak(serial_t& port);
std::unique_ptr<serial_tracker> detect_liberty(serial_t& port);

// The six little-endian floats at `bytes`: x, y, z (cm), azimuth, elevation, roll (degrees).
pose_t polhemus_pose(const unsigned char* bytes);

// Record layouts: one record per active station in a reply.
struct polhemus_record_layout {
    unsigned size;
    unsigned pose_offset;
    // True when the record's header and end are what this tracker sends.
    bool (*framing_ok)(const unsigned char* record);
    // The station number its station byte holds.
    int (*station)(const unsigned char* record);
};

extern const polhemus_record_layout fastrak_layout;
extern const polhemus_record_layout liberty_layout;

// The farthest from its source a Polhemus tracker measures, in centimetres: ten feet.
inline constexpr double polhemus_reach_cm = 304.8;

// The record of the lowest-numbered station of a reply that is exactly one well-formed record
// for each of `stations`, in that order, whose poses all lie within the tracker's range
// (polhemus_reach_cm, azimuth and roll ±180°, elevation ±90°); null when the reply is not that.
// Anything else is a reply cut short, or one run together with another's records.
const unsigned char* polhemus_station_record(const polhemus_record_layout& layout, const unsigned char* reply,
                                             unsigned length, const std::vector<int>& stations);
