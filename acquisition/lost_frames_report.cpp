/*
 * Turns an image source's running totals of lost frames into the loss of one recording. While
 * recording is on, each update adds the growth since the previous totals and refreshes the status
 * line. The first update with recording off, or finish(), logs the sum if there is one and resets
 * it.
 */
#include "acquisition/lost_frames_report.h"

#include "resources/resource_record.h"

#include <wx/log.h>

namespace {

// Why the frames went: the computer too busy to take them in time, or the frames held back
// for poses that did not come (a tracker fallen silent or late) until the queue was full.
wxString reasons(std::uint64_t lost, std::uint64_t withheld, const wxString& too_busy)
{
    const auto busy = static_cast<unsigned long long>(lost - withheld);
    const auto waiting = static_cast<unsigned long long>(withheld);
    const wxString for_poses = "withheld for want of a pose from the position sensor";
    if (withheld == 0)
        return too_busy;
    if (withheld == lost)
        return "they were " + for_poses;
    return wxString::Format("%llu were %s, and for %llu %s", waiting, for_poses, busy, too_busy);
}

void show_on_status_line(std::uint64_t lost, std::uint64_t withheld)
{
    res->alert_string->write_no_changeprocs(wxString::Format(
        "Recording: %llu frames lost, %s", static_cast<unsigned long long>(lost), reasons(lost, withheld, "the computer was too busy to take them from the image source")));
    res->alert_colour->write_no_changeprocs(alert_warning);
    base_res_t::make_pending_writes_happen();
}

}  // namespace

void lost_frames_report::update(std::uint64_t lost, std::uint64_t withheld, frame_delivery delivery)
{
    if (lost > seen_ && delivery.recording) {
        recording_lost_ += lost - seen_;
        // The guard keeps the unsigned difference from wrapping if withheld goes down.
        recording_withheld_ += withheld > seen_withheld_ ? withheld - seen_withheld_ : 0;
        show_on_status_line(recording_lost_, recording_withheld_);
    }
    // Kept up while only viewing too, so earlier losses are not charged to the next recording: 50
    // lost in viewing and a total of 53 while recording reports 3.
    seen_ = lost;
    seen_withheld_ = withheld;
    if (!delivery.recording)
        finish();
}

void lost_frames_report::finish()
{
    if (recording_lost_ == 0)
        return;
    wxLogWarning("%llu frames of the recording were lost: %s.", static_cast<unsigned long long>(recording_lost_),
                 reasons(recording_lost_, recording_withheld_,
                         "the computer was too busy to take them from the image source in time"));
    recording_lost_ = 0;
    recording_withheld_ = 0;
}
