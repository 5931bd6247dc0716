#pragma once
// What every image-source back end shares: publishing a frame, the delivery times and the
// source list. GUI thread only (the time helpers may be used anywhere).
#include "acquisition/frame_delivery.h"
#include "acquisition/image_source_types.h"
#include "acquisition/vid_stat.h"

#include <wx/string.h>

#include <cstdint>

inline constexpr std::uint64_t ticks_per_millisecond = 10'000;
inline constexpr std::uint64_t ticks_per_second = 10'000'000;

// Writes RES_VIDEO_RATE_COUNT_EVENT := record.time and RES_VIDEO_CAPTURE_EVENT := &record,
// then commits once, so every consumer has seen the frame when it returns. The caller fills
// the record first (frame, size, width, height, time, frame_no, motor fields, valid).
void publish_video_frame(vid_stat_t& record);

// Record is pressed at `time` (program clock): the frames captured from then on are the
// recording's. Called before RES_RECORDING_NOW is set; `time` 0 when recording stops.
void recording_starts_at(std::uint64_t time);
// Record is released at `time`: the frames captured before it are still the recording's, and
// due at once, until recording_starts_at(0) ends it.
void recording_stops_at(std::uint64_t time);
// While recording (RES_RECORDING_NOW) every frame captured since Record was pressed (and
// before it was released), else the current ones.
frame_delivery frame_delivery_now();

// The pairer found no pose for the frame stamped `time`: counted when it is the recording's.
void frame_withheld_for_want_of_a_pose(std::uint64_t time);
// The recording's frames withheld so since Record was pressed.
std::uint64_t recording_frames_without_pose();

// The latest time stamp that is due at `now` with a group delay in milliseconds: now minus
// the delay, or 0 while the clock has not yet run that long (never wraps around).
std::uint64_t due_limit(std::uint64_t now, std::int32_t group_delay_ms);

// Minimum spacing of accepted frames in ticks for a RES_VID_RATE value; 0 means no cap
// (zero and negative values).
std::uint64_t frame_rate_interval(std::int32_t frames_per_second);

// Appends {name, type} to the vector of RES_VID_CARD_LIST and writes the list back with a
// commit, so that its change procedures run. Called from a back end's construct().
void append_image_source(const wxString& name, std::int32_t type);

// The program clock's current time in ticks.
std::uint64_t program_time();
