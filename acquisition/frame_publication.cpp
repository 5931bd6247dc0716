/*
 * Hands finished frames to the rest of the program through shared resources and decides which
 * frames count as a recording's. The press and release times are kept here, and frame_delivery_now
 * combines them with the recording flag into the window that a frame's stamp is tested against.
 * The remaining functions turn rates and delays into clock ticks and add entries to the source
 * list.
 */
#include "acquisition/frame_publication.h"

#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <wx/log.h>

void publish_video_frame(vid_stat_t& record)
{
    res->video_rate_count_event->write_no_changeprocs(record.time);
    res->video_capture_event->write_no_changeprocs(&record);
    base_res_t::make_pending_writes_happen();
}

namespace {

// GUI thread only, like the recording's switch itself.
std::uint64_t recording_start = 0;
std::uint64_t recording_stop = frame_delivery::open_end;
std::uint64_t frames_without_pose = 0;

}  // namespace

void recording_starts_at(std::uint64_t time)
{
    recording_start = time;
    // Reopens the end, or the release time of the previous recording would shut out the new one's
    // frames.
    recording_stop = frame_delivery::open_end;
    // The closing call with 0 keeps the count, so it can still be read after the recording.
    if (time != 0)
        frames_without_pose = 0;
}

void recording_stops_at(std::uint64_t time)
{
    recording_stop = time;
}

frame_delivery frame_delivery_now()
{
    if (!res->recording_now->read())
        return frame_delivery::keep_current();
    return frame_delivery::every_frame_between(recording_start, recording_stop);
}

void frame_withheld_for_want_of_a_pose(std::uint64_t time)
{
    if (frame_delivery_now().of_recording(time))
        ++frames_without_pose;
}

std::uint64_t recording_frames_without_pose()
{
    return frames_without_pose;
}

std::uint64_t due_limit(std::uint64_t now, std::int32_t group_delay_ms)
{
    // A negative delay counts as none, as the unsigned cast would make it huge. 20 ms gives
    // 200,000 ticks.
    const std::uint64_t delay = group_delay_ms > 0 ? static_cast<std::uint64_t>(group_delay_ms) * ticks_per_millisecond : 0;
    return now > delay ? now - delay : 0;
}

std::uint64_t frame_rate_interval(std::int32_t frames_per_second)
{
    if (frames_per_second < 1)
        return 0;
    // The fraction is dropped: 30 frames per second gives 333,333 ticks.
    return static_cast<std::uint64_t>(10'000'000.0 / static_cast<double>(frames_per_second));
}

void append_image_source(const wxString& name, std::int32_t type)
{
    std::vector<vid_card_list_t>* list = res->vid_card_list->read();
    if (list == nullptr) {
        wxLogError("append_image_source: the list of image sources does not exist; %s is not listed.", name);
        return;
    }
    list->push_back(vid_card_list_t{name, type});
    res->vid_card_list->write(list);
}

std::uint64_t program_time()
{
    std::uint64_t now = 0;
    if (program_clock != nullptr)
        program_clock->hundred_ns_time(now);
    return now;
}
