/*
 * Appends incoming frames to a buffer it does not own, tells the caller after each one whether to
 * go on, and cuts the buffer back on a stop or a clear. With the motor on, the frame count itself
 * is the state: its remainder by the steps says which frame of a sweep is due. Sweep marks are
 * frame indexes kept in a separate object, so buffer and marks have to be trimmed in step. The
 * settings come with every call and are not stored here.
 */
#include "positions/frame_recorder.h"

#include "acquisition/vid_stat.h"
#include "positions/vidpos_stat.h"
#include "reslice/multi_sweeps.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

constexpr long buffered_frames = 1000;
// Special values of the rate setting. A buffered recording returns before the stop rules are
// asked, so only low memory makes it stop by itself.
constexpr long single_shot = -3;
constexpr long buffered = -5;

}  // namespace

recording_settings read_recording_settings()
{
    recording_settings settings;
    settings.motor = res->flapping->read();
    settings.tracker = res->position_source->read() != sensor_none;
    settings.flap_mode = res->flap_mode->read();
    settings.steps = res->flap_steps->read();
    settings.volumes = res->flap_volumes->read();
    settings.rate = res->vid_rate->read();
    return settings;
}

std::int64_t available_memory_bytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::int64_t kilobytes = 0;
    std::string unit;
    // Reads a name, a number and a unit at a time and ends at the first triple that does not
    // parse; a file that cannot be opened therefore gives -1.
    while (meminfo >> key >> kilobytes >> unit)
        if (key == "MemAvailable:")
            return kilobytes * 1024;
    return -1;
}

bool frame_recorder::memory_runs_out(const image_handle& frame) const
{
    const std::int64_t frame_bytes = std::int64_t(frame.image_size()) + 2 * std::int64_t(frame.rf_size());
    const std::int64_t available = memory_available ? memory_available() : -1;
    // An unknown amount never stops a recording. Otherwise, with 300 MiB left and a frame of 50
    // MiB, 250 MiB would remain, below the reserve of 256, and the recording stops.
    if (available < 0 || available - frame_bytes >= memory_reserve)
        return false;
    wxLogWarning("Recording stopped: the computer is running out of memory. The %ld frames recorded are kept.",
                 count());
    return true;
}

// With 50 steps and 5 volumes a group is 250 frames in mode 1 and 50 otherwise. It is at least 1,
// so callers may divide by it.
long frame_recorder::motor_group(const recording_settings& settings)
{
    // Unlimited volumes make no paired-scan group: the sweep is the group then.
    const long steps = std::max(1L, settings.steps);
    return settings.flap_mode == 1 && settings.volumes > 0 ? steps * settings.volumes : steps;
}

void frame_recorder::keep_first(long frames)
{
    // Keeping none empties the buffer as well.
    buffer_.erase_frames(static_cast<std::int32_t>(frames), 0);
}

void frame_recorder::drop_first(long frames)
{
    // Frames removed at the front shift the indexes of those behind, so the marks are adjusted
    // along with the buffer.
    sweeps_.remove_frames_before(static_cast<std::int32_t>(frames));
    buffer_.erase_frames(0, static_cast<std::int32_t>(frames));
}

void frame_recorder::keep_latest_thousand()
{
    if (count() > buffered_frames)
        drop_first(count() - buffered_frames);
}

record_step frame_recorder::record_pair(const vidpos_stat_t& pair, const recording_settings& settings,
                                        bool& sweep_closed)
{
    sweep_closed = false;
    if (!pair.gate || pair.frame == nullptr || !pair.probe_pose)
        return record_step::ignored;
    const long steps = std::max(1L, settings.steps);
    if (settings.motor) {
        // Outside a sweep an unfinished one is cut off: at 120 frames and 50 steps, 100 remain.
        if (!pair.in_sweep && count() % steps > 0)
            keep_first(steps * (count() / steps));
        // Frame numbers within a sweep run 0, -1, -2 and so on. With 103 frames held, only number
        // -3 is taken, so a missed frame cannot shift the later ones into wrong places.
        if (-static_cast<long>(pair.frame->frame_no) != count() % steps)
            return record_step::ignored;
    }
    // Image, position and timestamp are pushed together, so one index finds all three.
    buffer_.push_image(pair.frame->frame);
    buffer_.push_position(pair.probe_pose);
    buffer_.push_timestamp(pair.frame->time);

    // Tested after the push: the 50th frame closes a sweep whose last index is 49. This precedes
    // the memory check, so a sweep is marked even if its last frame stops the recording.
    if (settings.motor && settings.tracker && count() % steps == 0) {
        sweeps_.add_sweep(static_cast<std::int32_t>(count() - 1));
        sweep_closed = true;
    }
    if (memory_runs_out(pair.frame->frame))
        return record_step::stopped;
    // With 50 steps and 5 volumes, the oldest sweep goes at 300 frames, leaving 250; in mode 1 the
    // older paired scan goes at 500, so whole scans remain.
    if (settings.rate == buffered) {
        if (!settings.motor)
            keep_latest_thousand();
        else if (settings.volumes > 0 && settings.flap_mode != 1 && count() == steps * (settings.volumes + 1))
            drop_first(steps);
        else if (settings.volumes > 0 && settings.flap_mode == 1 && count() == 2 * steps * settings.volumes)
            drop_first(steps * settings.volumes);
        return record_step::appended;
    }
    return stops_by_itself(settings) ? record_step::stopped : record_step::appended;
}

// Asked after an append, so the count is at least 1 and a zero remainder means a full group.
bool frame_recorder::stops_by_itself(const recording_settings& settings) const
{
    const long steps = std::max(1L, settings.steps);
    if (settings.rate == single_shot && settings.motor && settings.flap_mode < 3) {
        if (settings.flap_mode == 1)
            return settings.volumes >= 1 && count() % (steps * settings.volumes) == 0;
        return count() % steps == 0;
    }
    if (settings.motor && settings.volumes > 0)
        return count() == steps * settings.volumes;
    // Reached with the motor only when volumes are unlimited, and such a recording goes on.
    return settings.rate == single_shot && !settings.motor;
}

record_step frame_recorder::record_image(const vid_stat_t& frame, const recording_settings& settings)
{
    buffer_.push_image(frame.frame);
    buffer_.push_timestamp(frame.time);
    if (memory_runs_out(frame.frame))
        return record_step::stopped;
    if (settings.rate == buffered)
        keep_latest_thousand();
    return settings.rate == single_shot ? record_step::stopped : record_step::appended;
}

void frame_recorder::trim_motor_groups(const recording_settings& settings)
{
    const long group = motor_group(settings);
    // Rounds down to whole groups: 270 frames with a group of 250 become 250, while 120 become
    // none.
    if (count() % group > 0)
        keep_first(count() / group * group);
}

bool frame_recorder::clear_while_recording(const recording_settings& settings, bool positions)
{
    if (!sweeps_.sweeps.empty() && !settings.motor) {
        const long last = sweeps_.sweeps.back().last_frame;
        // Frames behind the last mark are the sweep in progress: with a mark at 99 and 130 frames,
        // the first 100 stay.
        if (last < count() - 1) {
            keep_first(last + 1);
        } else if (sweeps_.count(count()) <= 1) {
            buffer_.erase_frames(0, 0);
            sweeps_.clear();
        } else {
            // Nothing is in progress, so the last sweep goes: marks at 99 and 199 leave 100 frames
            // and the mark at 99.
            keep_first(sweeps_.sweeps[sweeps_.sweeps.size() - 2].last_frame + 1);
            sweeps_.sweeps.pop_back();
            sweeps_.invalidate_boundaries();
        }
    } else if (settings.motor && positions) {
        const long group = motor_group(settings);
        // 270 frames with a group of 250 leave the 20 newest. A count of one group or less is left
        // alone.
        if (count() > group)
            drop_first(count() - count() % group);
    } else {
        buffer_.erase_frames(0, 0);
    }
    return count() == 0;
}
