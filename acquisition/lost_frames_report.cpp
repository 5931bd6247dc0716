#include "acquisition/lost_frames_report.h"

#include "resources/resource_record.h"

#include <wx/log.h>

namespace {

void show_on_status_line(std::uint64_t lost)
{
    res->alert_string->write_no_changeprocs(
        wxString::Format("Recording: %llu frames lost, the computer was too busy to take them from the image source",
                         static_cast<unsigned long long>(lost)));
    res->alert_colour->write_no_changeprocs(alert_warning);
    base_res_t::make_pending_writes_happen();
}

}  // namespace

void lost_frames_report::update(std::uint64_t lost, frame_delivery delivery)
{
    if (lost > seen_ && delivery.recording) {
        recording_lost_ += lost - seen_;
        show_on_status_line(recording_lost_);
    }
    seen_ = lost;
    if (!delivery.recording)
        finish();
}

void lost_frames_report::finish()
{
    if (recording_lost_ == 0)
        return;
    wxLogWarning("%llu frames of the recording were lost: the computer was too busy to take them from the image "
                 "source in time.",
                 static_cast<unsigned long long>(recording_lost_));
    recording_lost_ = 0;
}
