// Handlers of the Record page and the Record and Play tools: bound in the main frame's event table now, filled in when
// that subsystem is built. Until then each one only reports that it was reached.
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "app/unbuilt_handlers.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <wx/event.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/spinctrl.h>

void MainFrame::OnClearRecording(wxCommandEvent&)
{
    note_unbuilt_handler("OnClearRecording");
}

void MainFrame::OnRecord(wxCommandEvent&)
{
    note_unbuilt_handler("OnRecord");
}

void MainFrame::OnRecordDataFormat(wxCommandEvent&)
{
    note_unbuilt_handler("OnRecordDataFormat");
}

void MainFrame::OnRecordDisplayLimit(wxCommandEvent&)
{
    note_unbuilt_handler("OnRecordDisplayLimit");
}

void MainFrame::OnRecordFileStub(wxCommandEvent&)
{
    note_unbuilt_handler("OnRecordFileStub");
}

void MainFrame::OnRecordGatingThreshold(wxSpinEvent&)
{
    note_unbuilt_handler("OnRecordGatingThreshold");
}

void MainFrame::OnRecordImageFormat(wxCommandEvent&)
{
    note_unbuilt_handler("OnRecordImageFormat");
}

void MainFrame::OnRecordUsePositions(wxCommandEvent&)
{
    note_unbuilt_handler("OnRecordUsePositions");
}

void MainFrame::OnRecordVideoRate(wxCommandEvent&)
{
    note_unbuilt_handler("OnRecordVideoRate");
}

// Play pressed: the frame's control procedure joins the idle event and steps the frames at the
// pace of their time stamps. Released: it leaves the idle event again.
void MainFrame::OnPlayRecording(wxCommandEvent& event)
{
    if (event.GetInt() != 0) {
        res->idle_event->read(controls_listener);
        std::uint64_t now = 0;
        program_clock->hundred_ns_time(now);
        const int current = res->buf_current_frame->read();
        const bool stamped = current >= 0 && current < static_cast<int>(frame_buffer->timestamps.size());
        playback_offset = static_cast<std::int64_t>(now - (stamped ? frame_buffer->timestamp(current) : 0));
        frame_rate_count = 0;
        frame_rate_next_report = wall_clock_ms() + frame_rate_interval;
        set_tool_image(ID_TOOL_PLAY, slot_pause);
    } else {
        res->idle_event->remove_proc(controls_listener);
        frame_count_label->SetLabel(frame_count_text(0, -1));
        set_tool_image(ID_TOOL_PLAY, slot_play);
    }
}
