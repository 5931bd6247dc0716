// The frame's change procedures: control states, the slider, playback at the recorded pace,
// the frame-rate report, and text fields that take effect when they lose the focus.
#include "frame_fixture.h"

#include "app/control_ids.h"

#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace {

// Drives a built main frame through its shared resources: a test writes a value or sends a
// hand-made event, and then reads back menus, toolbar, slider, labels or other resources. Playback
// tests load frames first, press Play, then alternate between moving clock_source and calling
// idle(), so nothing really waits. The frame-rate tests use a second clock, wall_ms, to make a
// report due, while the time stamps they write decide the rate.
constexpr std::uint64_t ms = 10'000;  // 100-ns ticks per millisecond

class change_procs_test : public ::testing::Test, public qv_test::frame_fixture {
protected:
    void SetUp() override { build_frame(); }
    bool menu_enabled(int id) { return frame->menu_bar->IsEnabled(id); }
    bool tool_enabled(int id) { return frame->toolbar->GetToolEnabled(id); }
    // The tool is put down by hand first, because a made-up menu event does not touch the toolbar,
    // and playing() reads the tool's state.
    void press_play()
    {
        frame->toolbar->ToggleTool(ID_TOOL_PLAY, true);
        wxCommandEvent pressed(wxEVT_MENU, ID_TOOL_PLAY);
        pressed.SetInt(1);
        frame->GetEventHandler()->ProcessEvent(pressed);
    }
    void idle() { res->idle_event->write(); }
    bool playing() { return frame->toolbar->GetToolState(ID_TOOL_PLAY); }
};

TEST_F(change_procs_test, file_commands_and_record_tools_follow_frames_and_recording)
{
    struct state_case {
        int frames;
        bool recording;
        bool open;      // Open, Open directory, Open template
        bool data;      // Close, Save, Save as, Edit comment, Export frames
        bool clear;
        bool play;
    };
    const state_case cases[] = {
        {0, false, true, false, false, false},
        {5, false, false, true, true, true},
        {5, true, false, false, true, false},
        {0, true, false, false, false, false},
    };
    for (const state_case& c : cases) {
        // Set silently, so the frame count written next is the one change that updates the
        // controls, with both values already in place.
        res->recording_now->write_no_changeprocs(c.recording);
        res->buf_frames->write(c.frames);
        for (int id : {ID_FILE_OPEN, ID_FILE_OPEN_DIR, ID_FILE_OPEN_TEMPLATE})
            EXPECT_EQ(menu_enabled(id), c.open) << c.frames << c.recording << id;
        for (int id : {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_EDIT_COMMENT, ID_FILE_EXPORT_FRAMES})
            EXPECT_EQ(menu_enabled(id), c.data) << c.frames << c.recording << id;
        EXPECT_EQ(tool_enabled(ID_TOOL_CLEAR), c.clear);
        EXPECT_EQ(tool_enabled(ID_TOOL_PLAY), c.play);
    }
}

TEST_F(change_procs_test, export_volumes_needs_more_than_two_volumes_or_a_paired_scan)
{
    struct volume_case {
        int frames_in_volume;
        int paired_scan;
        bool enabled;
    };
    // The count ends at 30 frames in each case. Ten per volume make three volumes, which is
    // enough; fifteen make two, which is enough only with the paired scan set. A volume of one
    // frame stays disabled although 30 / 1 is 30, and a paired scan of 1 does not change that.
    const volume_case cases[] = {{10, 0, true}, {15, 0, false}, {15, 2, true}, {1, 0, false}, {1, 1, false}};
    for (const volume_case& c : cases) {
        res->frames_in_vol->write(c.frames_in_volume);
        res->flap_pairedscan->write(c.paired_scan);
        // Going through 0 makes the write of 30 a real change, made after both volume settings are
        // in place.
        res->buf_frames->write(0);
        res->buf_frames->write(30);
        EXPECT_EQ(menu_enabled(ID_FILE_EXPORT_VOLUMES), c.enabled) << c.frames_in_volume << " " << c.paired_scan;
    }
}

TEST_F(change_procs_test, export_voxels_needs_positions_and_a_view_page)
{
    res->pos_rec->write(true);
    res->buf_frames->write(5);
    EXPECT_FALSE(menu_enabled(ID_FILE_EXPORT_VOXELS));
    res->current_visual_page->write(2);
    EXPECT_TRUE(menu_enabled(ID_FILE_EXPORT_VOXELS));
    res->pos_rec->write(false);
    EXPECT_FALSE(menu_enabled(ID_FILE_EXPORT_VOXELS));
}

TEST_F(change_procs_test, slider_range_and_current_frame_follow_the_frame_count)
{
    EXPECT_EQ(res->buf_current_frame->read(), 0);
    res->buf_current_frame->write(3);
    res->buf_frames->write(10);
    EXPECT_EQ(res->buf_current_frame->read(), 3);
    EXPECT_EQ(frame->frame_slider->GetMax(), 9);
    res->buf_current_frame->write(7);
    EXPECT_EQ(frame->frame_slider->GetValue(), 7);
    // Frame 7 no longer exists when five are left, so the current frame falls back to the last
    // one, 5 - 1 = 4. With no frames it becomes 0, not -1.
    res->buf_frames->write(5);
    EXPECT_EQ(res->buf_current_frame->read(), 4);
    EXPECT_EQ(frame->frame_slider->GetValue(), 4);
    res->buf_frames->write(0);
    EXPECT_EQ(res->buf_current_frame->read(), 0);
}

TEST_F(change_procs_test, alert_text_and_live_tool)
{
    res->alert_string->write("Tracker lost");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Tracker lost");
    EXPECT_FALSE(tool_enabled(ID_TOOL_LIVE));
    auto* sources = new std::vector<vid_card_list_t>{{"Frame grabber", 1}};
    auto* empty = res->vid_card_list->read();
    res->vid_card_list->write(sources);
    EXPECT_TRUE(tool_enabled(ID_TOOL_LIVE));
    // The resource is handed a plain pointer, so the old list goes back before the test deletes
    // its own; otherwise the frame could read freed memory.
    res->vid_card_list->write(empty);
    delete sources;
    EXPECT_FALSE(tool_enabled(ID_TOOL_LIVE));
}

TEST_F(change_procs_test, playback_follows_the_recorded_time_stamps)
{
    const std::uint64_t start = 5'000'000'000;
    load_frames({start, start + 40 * ms, start + 80 * ms, start + 80 * ms + 10'000 * ms, start + 10'120 * ms});
    // The clock starts 400 s away from the recorded stamps: only the time elapsed since Play may
    // count, not the absolute values.
    clock_source->set(9'000'000'000);
    press_play();
    ASSERT_TRUE(res->idle_event->read_worrylist_length(nullptr) > 0);

    idle();
    EXPECT_EQ(res->buf_current_frame->read(), 0) << "frame 1 is not due yet";
    clock_source->advance(40 * ms + 1);
    idle();
    EXPECT_EQ(res->buf_current_frame->read(), 1);
    EXPECT_EQ(res->video_rate_count_event->read(), start + 40 * ms);
    idle();
    EXPECT_EQ(res->buf_current_frame->read(), 1) << "one frame per due time";
    clock_source->advance(40 * ms);
    idle();
    EXPECT_EQ(res->buf_current_frame->read(), 2);

    // A gap of 10 s between recorded frames is shortened to 2 s.
    idle();
    // Frame 3 was recorded 10,000 ms after frame 2. After 1,999 ms it is still held back; 2 ms
    // more pass the limit of 2,000 ms.
    clock_source->advance(1'999 * ms);
    idle();
    EXPECT_EQ(res->buf_current_frame->read(), 2);
    clock_source->advance(2 * ms);
    idle();
    EXPECT_EQ(res->buf_current_frame->read(), 3);
    // After the shortened gap the recorded pace holds again: frame 4 is 10,120 - 10,080 = 40 ms
    // behind frame 3.
    clock_source->advance(41 * ms);
    idle();
    EXPECT_EQ(res->buf_current_frame->read(), 4);

    // At the last frame playback stops and leaves the idle event.
    idle();
    EXPECT_FALSE(playing());
    EXPECT_EQ(res->idle_event->read_worrylist_length(nullptr), 0);
    EXPECT_EQ(res->buf_current_frame->read(), 4);
}

TEST_F(change_procs_test, playback_waits_when_the_slider_moves_forwards)
{
    const std::uint64_t start = 1'000'000'000;
    // Frames 3 and 4 are 30,000 - 120 = 29,880 ms apart, so reaching frame 4 after 2,001 ms shows
    // that the limit also holds after a jump.
    load_frames({start, start + 40 * ms, start + 80 * ms, start + 120 * ms, start + 30'000 * ms, start + 30'040 * ms});
    press_play();
    // The user jumps ahead: the next frame is far in the recorded future, but waits at most 2 s.
    res->buf_current_frame->write(3);
    idle();
    EXPECT_EQ(res->buf_current_frame->read(), 3);
    clock_source->advance(2'001 * ms);
    idle();
    EXPECT_EQ(res->buf_current_frame->read(), 4);
}

TEST_F(change_procs_test, pressing_play_on_the_last_frame_stops_at_the_first_idle_event)
{
    load_frames({100, 200, 300});
    res->buf_current_frame->write(2);
    press_play();
    idle();
    EXPECT_FALSE(playing());
    EXPECT_EQ(res->buf_current_frame->read(), 2);
}

TEST_F(change_procs_test, frame_rate_is_reported_once_per_interval)
{
    load_frames({0, 1, 2});
    frame->frame_rate_next_report = wall_ms + 1000;
    // Thirty frames 40 ms apart within the first second.
    for (int i = 0; i < 30; ++i)
        res->video_rate_count_event->write(1'000'000 + i * 40 * ms);
    EXPECT_EQ(frame->frame_count_label->GetLabel(), "0 frames recorded.");
    // The wall clock only makes the report due. The rate comes from the stamps: 30 steps of 40 ms
    // take 1,200 ms, which is 25 frames per second.
    wall_ms += 1001;
    res->video_rate_count_event->write(1'000'000 + 30 * 40 * ms);
    EXPECT_EQ(frame->frame_count_label->GetLabel(), "3 frames at 25 per second.");
    // The frame that sets off the report is counted in the next interval, so the count restarts at
    // 1, not 0.
    EXPECT_EQ(frame->frame_rate_count, 1);
}

TEST_F(change_procs_test, a_report_without_counted_frames_keeps_the_last_rate)
{
    load_frames({0});
    // Stores rate 12 and count 1 and only returns the text, so the label keeps its old wording.
    // Later calls with -1 for both read the stored values back.
    frame->frame_count_text(12, 1);
    // The first frame arrives long after the report was due: nothing counted, no time span.
    wall_ms += 5000;
    res->video_rate_count_event->write(777);
    EXPECT_EQ(frame->frame_count_label->GetLabel(), "0 frames recorded.");
    EXPECT_EQ(frame->frame_count_text(-1, -1), "1 frames at 12 per second.");
    // Two frames with the same stamp: a zero time span is skipped too.
    frame->frame_rate_next_report = wall_ms + 1000;
    res->video_rate_count_event->write(777);
    wall_ms += 2000;
    res->video_rate_count_event->write(777);
    EXPECT_EQ(frame->frame_count_text(-1, -1), "1 frames at 12 per second.");
}

TEST_F(change_procs_test, an_edited_field_sends_its_text_once_when_it_loses_the_focus)
{
    auto* text = new wxTextCtrl(frame->task_notebook->GetPage(1), ID_RECORD_FILE_STUB, "scan",
                                wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    text->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnTextKillFocus, frame);
    wxString received;
    frame->Bind(wxEVT_TEXT_ENTER, [&](wxCommandEvent& e) {
        received = e.GetString();
        // Skipping passes the event on to the handling that stores the file stub; without it
        // filename_stub would not change.
        e.Skip();
    }, ID_RECORD_FILE_STUB);

    const auto lose_focus = [&] {
        wxFocusEvent focus(wxEVT_KILL_FOCUS, text->GetId());
        focus.SetEventObject(text);
        received.clear();
        text->GetEventHandler()->ProcessEvent(focus);
    };
    lose_focus();
    EXPECT_EQ(received, "") << "an untouched field sends nothing";
    text->ChangeValue("scan_b");
    // ChangeValue sends no event and leaves the field unmodified, so the modified flag is set by
    // hand, as typing would do.
    text->MarkDirty();
    lose_focus();
    EXPECT_EQ(received, "scan_b");
    EXPECT_EQ(res->filename_stub->read(), "scan_b") << "the Record page takes the new stub";
    lose_focus();
    EXPECT_EQ(received, "") << "the same edit is not sent twice";
}

} // namespace
