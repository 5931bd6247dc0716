// The main frame's change procedures: menus, tools, slider and status text follow the
// resources; recorded frames play back at the pace of their time stamps; the frame rate is
// reported while imaging; edited text fields take effect when they lose the focus.
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "app/program_wide.h"
#include "resources/dynabuf.h"
#include "resources/playback_clock.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The value of RES_VIDEO_RATE_COUNT_EVENT when the current counting window began.
std::uint64_t frame_rate_window_start = 0;

// Gives each field of the status line whose text is wider than an equal share the width of its
// text, the others sharing the rest, so that a long message shows whole.
void fit_status_fields(wxStatusBar* status, int frame_width)
{
    const int fields = status->GetFieldsCount();
    const int share = std::max(status->GetSize().x, frame_width) / fields;
    // A field draws its text within a margin, inside the borders between fields.
    const int margins = 4 * status->GetBorderX() + status->GetTextExtent("MM").x;
    std::vector<int> widths(static_cast<std::size_t>(fields), -1);
    for (int k = 0; k < fields; ++k) {
        const wxString text = status->GetStatusText(k);
        const int needed = text.empty() ? 0 : status->GetTextExtent(text).x + margins;
        if (needed > share)
            widths[static_cast<std::size_t>(k)] = needed;
    }
    status->SetStatusWidths(fields, widths.data());
}

} // namespace

void MainFrame::update_file_commands(int frames, bool recording)
{
    const bool idle_without_data = frames == 0 && !recording;
    const bool idle_with_data = frames > 0 && !recording;
    for (int id : {ID_FILE_OPEN, ID_FILE_OPEN_DIR, ID_FILE_OPEN_TEMPLATE})
        file_menu->Enable(id, idle_without_data);
    for (int id : {ID_FILE_EDIT_COMMENT, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS})
        file_menu->Enable(id, idle_with_data);
    toolbar->EnableTool(ID_TOOL_CLEAR, frames > 0);
    toolbar->EnableTool(ID_TOOL_PLAY, idle_with_data);
}

void MainFrame::update_exports(int frames, bool recording)
{
    const bool idle_with_data = frames > 0 && !recording;
    const int frames_in_volume = res->frames_in_vol->read();
    const bool volumes = (frames_in_volume > 1 && frames / frames_in_volume > 2) || res->flap_pairedscan->read() > 1;
    file_menu->Enable(ID_FILE_EXPORT_FRAMES, idle_with_data);
    file_menu->Enable(ID_FILE_EXPORT_VOLUMES, idle_with_data && volumes);
    file_menu->Enable(ID_FILE_EXPORT_VOXELS,
                      idle_with_data && res->pos_rec->read() && res->current_visual_page->read() != 0);
    file_menu->Enable(ID_FILE_GRAB_CENTRE, centre_window->IsShown());
    file_menu->Enable(ID_FILE_GRAB_RIGHT, corner_window->IsShown());
}

void MainFrame::update_live_tool()
{
    const auto* sources = res->vid_card_list->read();
    const bool any_source = sources && !sources->empty();
    toolbar->EnableTool(ID_TOOL_LIVE, any_source || res->pointer_source->read() != 0);
}

void MainFrame::update_slider_range(int frames)
{
    if (frames <= res->buf_current_frame->read()) {
        const int last = frames < 1 ? 0 : frames - 1;
        frame_slider->SetValue(last);
        res->buf_current_frame->write(last);
    }
    frame_slider->SetPageSize(1);
    // Without frames the slider keeps the range of a fresh start: the toolkit refuses 0 .. -1.
    frame_slider->SetRange(0, std::max(frames - 1, 0));
}

void MainFrame::update_controls()
{
    const int frames = res->buf_frames->read();
    const bool recording = res->recording_now->read();
    const bool frames_changed = res->buf_frames->has_changed();
    const bool recording_changed = res->recording_now->has_changed();
    // Whether the current frame was chosen in this very pass, before this procedure moves it.
    const bool frame_chosen = res->buf_current_frame->has_changed();

    if (frames_changed || recording_changed)
        update_file_commands(frames, recording);
    if (frames_changed || recording_changed || res->pos_rec->has_changed() || res->current_visual_page->has_changed())
        update_exports(frames, recording);
    if (res->alert_string->has_changed()) {
        SetStatusText(res->alert_string->read(), 1);
        if (wxStatusBar* status = GetStatusBar())
            fit_status_fields(status, GetClientSize().x);
    }
    if (res->vid_card_list->has_changed() || res->pointer_source->has_changed())
        update_live_tool();
    if (frames_changed)
        update_slider_range(frames);
    const int current = res->buf_current_frame->read();
    if (current != frame_slider->GetValue())
        frame_slider->SetValue(current);
    if (res->idle_event->has_changed() && toolbar->GetToolState(ID_TOOL_PLAY) && !frame_chosen)
        step_playback();
}

void MainFrame::step_playback()
{
    const int current = res->buf_current_frame->read();
    const int frames = res->buf_frames->read();
    if (current >= frames - 1) {
        toolbar->ToggleTool(ID_TOOL_PLAY, false);
        wxCommandEvent released(wxEVT_MENU, ID_TOOL_PLAY);
        released.SetInt(0);
        OnPlayRecording(released);
        return;
    }
    std::uint64_t now = 0;
    program_clock->hundred_ns_time(now);
    const std::uint64_t next_stamp = frame_buffer->timestamp(current + 1);
    const playback_step step = next_playback_step(now, playback_offset, next_stamp);
    playback_offset = step.origin;
    if (step.show_next) {
        res->video_rate_count_event->write(next_stamp);
        res->buf_current_frame->write(current + 1);
    }
}

void MainFrame::update_frame_rate()
{
    const std::uint64_t stamp = res->video_rate_count_event->read();
    if (frame_rate_count == 0)
        frame_rate_window_start = stamp;
    const wxLongLong now = wall_clock_ms();
    if (now > frame_rate_next_report) {
        frame_rate_next_report += frame_rate_interval;
        const std::uint64_t span = stamp - frame_rate_window_start;
        // Nothing to report from an empty or zero-length window: the label keeps its rate.
        if (frame_rate_count > 0 && span > 0) {
            const double rate = frame_rate_count * 10'000'000.0 / static_cast<double>(span);
            frame_count_label->SetLabel(frame_count_text(rate, static_cast<int>(frame_buffer->timestamps.size())));
        }
        frame_rate_count = 0;
        frame_rate_window_start = stamp;
    }
    ++frame_rate_count;
}

void MainFrame::OnTextKillFocus(wxFocusEvent& event)
{
    auto* text = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    if (text && text->IsModified()) {
        wxCommandEvent enter(wxEVT_TEXT_ENTER, event.GetId());
        enter.SetInt(0);
        enter.SetString(text->GetValue());
        text->GetEventHandler()->ProcessEvent(enter);
        // Sent once per edit: the next focus loss without a new edit sends nothing. A
        // multi-line editor keeps its edited state, which tells its page to offer a save.
        if (!text->IsMultiLine())
            text->DiscardEdits();
    }
    event.Skip();
}
