// The Record page in a real main frame: its labels follow their resources, refused changes put
// the controls back, the Record tool follows its rule, the automatic file names skip taken
// pairs, the gating threshold's spin rounds, the Record, Clear and Play tools reach the
// recorder, and a picture of the page is left in the build folder.
#include "frame_fixture.h"
#include "gui_test_support.h"

#include "app/control_ids.h"
#include "positions/gui/record_page.h"
#include "positions/vidpos_stat.h"
#include "acquisition/vid_stat.h"
#include "reslice/multi_sweeps.h"

#include "captured_log.h"

#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace {

// Each test gets a newly built main frame and drives it through helpers that imitate a user. The
// wx setters used here raise no command event, so a helper sets the control's value first and then
// passes the matching event straight to the handler. ProcessEvent runs the handler before it
// returns, so a test can read the resources in res and the page's controls on the next line. Tests
// also write to res directly, to see the page and the toolbar follow.
class record_page_test : public ::testing::Test, public qv_test::frame_fixture {
protected:
    void SetUp() override
    {
        // The list has to exist before the frame is built, because the callback passed to
        // build_frame writes this pointer. Index 0 is the grabber and index 1 the RF source, and
        // the tests write those indexes to vid_card.
        sources = new std::vector<vid_card_list_t>{{"Simulated frame grabber", 1}, {"Simulated RF", 3}};
        build_frame(1280, 900, [this] { res->vid_card_list->write(sources); });
        page = record_page::of(*frame);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use page
        // without checking it again.
        ASSERT_NE(page, nullptr);
    }

    void choose(wxChoice* choice, int item)
    {
        // The selection is set before the event goes out, as with a real click, so a handler that
        // refuses the change has something to put back.
        choice->SetSelection(item);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(item);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    void choose(wxRadioBox* box, int item)
    {
        box->SetSelection(item);
        wxCommandEvent event(wxEVT_RADIOBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(item);
        box->GetEventHandler()->ProcessEvent(event);
    }
    void spin_to(int value)
    {
        // One spin step stands for 0.01 in vid_move_thresh, so a value of 7 asks for 0.07.
        page->gating_threshold->SetValue(value);
        wxSpinEvent event(wxEVT_SPINCTRL, ID_RECORD_GATING_THRESHOLD);
        event.SetEventObject(page->gating_threshold);
        event.SetPosition(value);
        page->gating_threshold->GetEventHandler()->ProcessEvent(event);
    }
    void enter_stub(const wxString& text)
    {
        // ChangeValue, unlike SetValue, sends no text event, so the Enter event below is what
        // submits the stub.
        page->file_stub->ChangeValue(text);
        wxCommandEvent event(wxEVT_TEXT_ENTER, ID_RECORD_FILE_STUB);
        event.SetEventObject(page->file_stub);
        event.SetString(text);
        page->file_stub->GetEventHandler()->ProcessEvent(event);
    }
    void tool(int id, bool down)
    {
        // A real click flips a check tool before its event arrives, so the state is set first. The
        // event goes to the frame, and its int carries the new state.
        frame->toolbar->ToggleTool(id, down);
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(down ? 1 : 0);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    long code_shown(wxChoice* choice)
    {
        return static_cast<long>(reinterpret_cast<std::intptr_t>(
            choice->GetClientData(static_cast<unsigned>(choice->GetSelection()))));
    }
    bool record_enabled() { return frame->toolbar->GetToolEnabled(ID_TOOL_RECORD); }

    // Kept so that a test can change the list in place and write the same pointer again.
    std::vector<vid_card_list_t>* sources = nullptr;  // the record owns it
    record_page* page = nullptr;
};

// These start values are the baseline for other tests: a refused spin, for example, must return to
// 3, and a refused stub to "quorvane_data".
TEST_F(record_page_test, is_the_record_task_page_with_its_controls_filled_from_the_resources)
{
    EXPECT_EQ(frame->task_notebook->GetPageText(1), "Record");
    EXPECT_EQ(frame->task_notebook->GetPage(1), page);
    EXPECT_EQ(page->file_stub->GetValue(), "quorvane_data");
    EXPECT_EQ(page->use_positions->GetStringSelection(), "Yes");
    EXPECT_EQ(page->video_rate->GetStringSelection(), "Gated");
    EXPECT_EQ(page->gating_threshold->GetValue(), 3);
    EXPECT_EQ(page->display_limit->GetStringSelection(), "Full speed");
    EXPECT_EQ(page->image_format->GetSelection(), 0);
    EXPECT_EQ(page->data_format->GetSelection(), 0);
    EXPECT_EQ(page->position_sensor->GetLabel(), "No position sensor available");
    EXPECT_EQ(page->image_source->GetLabel(), "Using Simulated frame grabber");
}

TEST_F(record_page_test, labels_follow_their_resources)
{
    struct label_case {
        const char* name;
        std::function<void()> change;
        // A pointer to member lets the table name a label without a page object; page->*c.label
        // picks the real one in the loop.
        wxStaticText* record_page::*label;
        const char* text;
    };
    // The rows run in order on one frame and their writes add up. The last row sets the sensor
    // back to 0, which the check after the loop relies on.
    const label_case cases[] = {
        {"no calibration", [] { res->cal_date->write(""); }, &record_page::calibration_date, "No valid probe calibration"},
        {"calibrated", [] { res->cal_date->write("12 Dec 2026"); }, &record_page::calibration_date,
         "Probe calibrated on 12 Dec 2026"},
        {"probe", [] { res->cal_probe->write("C5-2"); }, &record_page::probe_name, "Selected probe: C5-2"},
        {"depth", [] { res->cal_depth->write(4.5); }, &record_page::calibrated_depth, "Calibrated depth: 4.50"},
        {"second source", [] { res->vid_card->write(1); }, &record_page::image_source, "Using Simulated RF"},
        {"no such source", [] { res->vid_card->write(5); }, &record_page::image_source, "No image source available"},
        {"fastrak", [] { res->position_source->write(static_cast<sensor_t>(1)); }, &record_page::position_sensor,
         "Detected Fastrak position sensor"},
        {"bird", [] { res->position_source->write(static_cast<sensor_t>(2)); }, &record_page::position_sensor,
         "Detected Bird or Star position sensor"},
        {"polaris", [] { res->position_source->write(static_cast<sensor_t>(3)); }, &record_page::position_sensor,
         "Detected Polaris position sensor"},
        {"liberty", [] { res->position_source->write(static_cast<sensor_t>(4)); }, &record_page::position_sensor,
         "Detected Liberty/Patriot position sensor"},
        {"optitrack", [] { res->position_source->write(static_cast<sensor_t>(6)); }, &record_page::position_sensor,
         "Detected Optitrack position sensor"},
        {"none", [] { res->position_source->write(static_cast<sensor_t>(0)); }, &record_page::position_sensor, "No position sensor available"},
    };
    for (const label_case& c : cases) {
        c.change();
        EXPECT_EQ((page->*c.label)->GetLabel(), c.text) << c.name;
    }
    // Created after the loop, so that the error looked for comes from the unknown code 5 and not
    // from a table row.
    captured_log log;
    res->position_source->write(static_cast<sensor_t>(5));
    EXPECT_EQ(page->position_sensor->GetLabel(), "No position sensor available") << "the label stays";
    EXPECT_TRUE(log.contains(wxLOG_Error, "Strange position source read from res->position_source in RecordChanged"));
}

TEST_F(record_page_test, the_record_tool_follows_its_rule)
{
    struct rule_case {
        const char* name;
        bool disabled;
        bool any_source;
        long card;
        bool rf;
        bool positions;
        long tracker;
        const char* date;
        bool motor;
        bool enabled;
    };
    // Recording must not be disabled and a source must exist; RF needs an RF source; and with
    // positions on, there must be either a motor or both a tracker and a calibration date. So
    // tracker 1 with an empty date fails, but the same row with the motor passes.
    const rule_case cases[] = {
        {"tracker and calibration", false, true, 0, false, true, 1, "today", false, true},
        {"tracker without calibration", false, true, 0, false, true, 1, "", false, false},
        {"motor without calibration", false, true, 0, false, true, 1, "", true, true},
        {"motor without tracker", false, true, 0, false, true, 0, "", true, true},
        {"no tracker, no motor", false, true, 0, false, true, 0, "today", false, false},
        {"images only", false, true, 0, false, false, 0, "", false, true},
        {"recording disabled", true, true, 0, false, false, 0, "", false, false},
        {"no image source", false, false, 0, false, false, 0, "", false, false},
        {"RF from a grabber", false, true, 0, true, false, 0, "", false, false},
        {"RF from an RF source", false, true, 1, true, false, 0, "", false, true},
    };
    for (const rule_case& c : cases) {
        // The "no image source" row empties the shared list, so the RF row after it has to fill it
        // again before card 0 means the grabber.
        if (c.any_source && sources->empty())
            *sources = {{"Simulated frame grabber", 1}, {"Simulated RF", 3}};
        if (!c.any_source)
            sources->clear();
        // Each row writes all of its inputs, so nothing carries over from the row before. The tool
        // is checked after the last write, because in between the resources mix two rows.
        res->vid_card_list->write(sources);
        res->disable_recording->write(c.disabled);
        res->vid_card->write(c.card);
        res->buf_rf->write(c.rf);
        res->pos_rec->write(c.positions);
        res->position_source->write(static_cast<sensor_t>(c.tracker));
        res->cal_date->write(c.date);
        res->flapping->write(c.motor);
        EXPECT_EQ(record_enabled(), c.enabled) << c.name;
    }
}

TEST_F(record_page_test, the_data_format_choice_sets_rf_and_falls_back_to_the_image_display)
{
    // Without positions, tracker and calibration drop out of the Record rule, so the disabled tool
    // below can be put down to RF alone.
    res->pos_rec->write(false);
    // Both display settings start away from the values expected later, 1 and false, so the
    // fallback shows up as a change.
    res->rf_display->write(4);
    res->rf_dual_display->write(true);
    choose(page->data_format, 1);
    EXPECT_TRUE(res->buf_rf->read());
    EXPECT_FALSE(record_enabled()) << "the grabber gives no RF";
    choose(page->data_format, 0);
    EXPECT_FALSE(res->buf_rf->read());
    EXPECT_EQ(res->rf_display->read(), 1);
    EXPECT_FALSE(res->rf_dual_display->read());
    choose(page->image_format, 1);
    EXPECT_TRUE(res->buf_doppler->read());
    choose(page->display_limit, 3);
    EXPECT_EQ(res->display_rate->read(), 15);
}

TEST_F(record_page_test, gated_rates_need_positions_and_held_frames_put_the_controls_back)
{
    res->pos_rec->write(true);
    choose(page->video_rate, 2);
    EXPECT_EQ(res->vid_rate->read(), -4);
    // No control is touched here: the write to pos_rec alone has to move the rate from -4 to 0.
    res->pos_rec->write(false);
    EXPECT_EQ(res->vid_rate->read(), 0) << "gated recording without positions falls back to full speed";
    EXPECT_EQ(page->video_rate->GetStringSelection(), "Full speed");
    choose(page->video_rate, 1);
    EXPECT_EQ(res->vid_rate->read(), 0);
    EXPECT_EQ(page->video_rate->GetStringSelection(), "Full speed") << "the choice is put back";
    // Item 3 is accepted without positions, so it is not one of the gated rates. Its code, -5, is
    // what the refused change further down must leave in place.
    choose(page->video_rate, 3);
    EXPECT_EQ(res->vid_rate->read(), -5);

    // A count above zero means frames are held, which locks the settings those frames were
    // recorded with.
    res->buf_frames->write(10);
    // The list type is spelled out because the controls have different classes, and a plain braced
    // list would give no common type to deduce.
    for (wxWindow* control : std::initializer_list<wxWindow*>{page->image_format, page->data_format, page->file_stub,
                                                               page->use_positions})
        EXPECT_FALSE(control->IsEnabled());
    // The control is disabled, but an event handed directly to its handler still arrives, so this
    // tests the handler's own refusal. Item 0 is "Yes", and the page must return to "No".
    choose(page->use_positions, 0);
    EXPECT_FALSE(res->pos_rec->read());
    EXPECT_EQ(page->use_positions->GetStringSelection(), "No");
    choose(page->video_rate, 0);
    EXPECT_EQ(res->vid_rate->read(), -5);
    EXPECT_EQ(page->video_rate->GetStringSelection(), "Buffered");
    // 9 would mean 0.09; the threshold stays at 0.03 and the control goes back to 3.
    spin_to(9);
    EXPECT_DOUBLE_EQ(res->vid_move_thresh->read(), 0.03);
    EXPECT_EQ(page->gating_threshold->GetValue(), 3);
    res->buf_frames->write(0);
    EXPECT_TRUE(page->use_positions->IsEnabled());
}

TEST_F(record_page_test, a_recording_keeps_its_positions_choice_and_its_file_stub)
{
    res->recording_now->write(true);
    // Item 1 is "No", so this tries to switch positions off in the middle of a recording.
    choose(page->use_positions, 1);
    EXPECT_TRUE(res->pos_rec->read()) << "a recording never claims poses it has not got";
    EXPECT_EQ(page->use_positions->GetStringSelection(), "Yes");
    enter_stub("other");
    EXPECT_EQ(res->filename_stub->read(), "quorvane_data");
    EXPECT_EQ(page->file_stub->GetValue(), "quorvane_data");
    res->recording_now->write(false);
}

TEST_F(record_page_test, the_gating_spin_rounds_to_tenths_of_a_millimetre)
{
    spin_to(7);
    EXPECT_DOUBLE_EQ(res->vid_move_thresh->read(), 0.07);
    // 0.125 is 12.5 steps, and the control shows 13: the half is rounded up, not cut off to 12.
    res->vid_move_thresh->write(0.125);
    EXPECT_EQ(page->gating_threshold->GetValue(), 13);
    res->vid_move_thresh->write(0.5);
    EXPECT_EQ(page->gating_threshold->GetValue(), 50);
}

TEST_F(record_page_test, a_new_stub_names_the_next_free_pair_of_files)
{
    // CreateTempFileName also creates the file to reserve its name, so the file is removed before
    // a folder can take that name.
    wxString folder = wxFileName::CreateTempFileName("qv_record_page");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    // The temporary wxFFile closes at the end of the statement, so the file is on disk before the
    // page looks for taken names.
    const auto touch = [&](const char* name) { wxFFile(wxFileName(folder, name).GetFullPath(), "w").Write("#"); };
    // One stub has just a data file and the other just an image file. Either half makes number 1
    // taken for the pair, so both stubs move on to 2, while "fresh" gets 1.
    touch("scan_1.qv");
    touch("stub_1.qvi");
    // Only the folder of this path matters: new names are placed beside it, and old.qv itself is
    // never created.
    res->ascii_filename->write(wxFileName(folder, "old.qv"));
    struct name_case {
        const char* stub;
        const char* data;
        const char* image;
    };
    for (const name_case& c : {name_case{"scan", "scan_2.qv", "scan_2.qvi"}, name_case{"stub", "stub_2.qv", "stub_2.qvi"},
                               name_case{"fresh", "fresh_1.qv", "fresh_1.qvi"}}) {
        enter_stub(c.stub);
        EXPECT_EQ(res->filename_stub->read(), c.stub);
        EXPECT_EQ(res->ascii_filename->read().GetFullName(), c.data);
        EXPECT_EQ(res->ascii_filename->read().GetPath(), folder);
        // The image name is stored without its folder, whereas ascii_filename holds the whole
        // path.
        EXPECT_EQ(res->bin_im_filename->read(), c.image);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(2), wxFileName(folder, c.data).GetFullPath());
    }
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

TEST_F(record_page_test, the_tools_reach_the_recorder)
{
    // With positions off and the rate at full speed, no tracker or gating can hold frames back, so
    // 25 events must give 25 frames.
    res->pos_rec->write(false);
    res->vid_rate->write(0);
    ASSERT_TRUE(record_enabled());
    tool(ID_TOOL_RECORD, true);
    EXPECT_TRUE(res->recording_now->read());
    vid_stat_t record;
    for (int n = 0; n < 25; ++n) {
        // Stamps start at 1,000,000,000 and rise by 400,000, so frame 1 is due 400,000 after frame
        // 0. The playback checks below depend on this spacing.
        record.time = 1'000'000'000 + n * 400'000ULL;
        res->video_capture_event->write(&record);
    }
    tool(ID_TOOL_RECORD, false);
    EXPECT_FALSE(res->recording_now->read());
    EXPECT_EQ(res->buf_frames->read(), 25);
    EXPECT_EQ(frame->frame_count_label->GetLabel(), "25 frames recorded.");
    EXPECT_TRUE(frame->toolbar->GetToolEnabled(ID_TOOL_PLAY));

    // Moves away from frame 0 so that the rewind is visible; the frame count must survive it.
    res->buf_current_frame->write(12);
    tool(ID_TOOL_CLEAR, false);
    EXPECT_EQ(res->buf_current_frame->read(), 0) << "Clear when idle rewinds";
    EXPECT_EQ(res->buf_frames->read(), 25);
    tool(ID_TOOL_PLAY, true);
    // Converted to signed because the offset is clock time minus the first frame's stamp, which is
    // negative if the clock reads less than the stamp.
    const std::int64_t now = static_cast<std::int64_t>(clock_source->now());
    EXPECT_EQ(frame->playback_offset, now - 1'000'000'000);
    // Playback time becomes 1,000,400,001, just past frame 1's stamp and well before frame 2's at
    // 1,000,800,000, so the idle event has to show frame 1.
    clock_source->advance(400'001);
    res->idle_event->write();
    EXPECT_EQ(res->buf_current_frame->read(), 1) << "the next frame is shown at its recorded pace";

    // Out of memory: the source stops recording and live imaging.
    tool(ID_TOOL_PLAY, false);
    tool(ID_TOOL_RECORD, true);
    // This write must both release the Record tool and end the recording, since the test sends no
    // tool event of its own.
    res->stop_imaging->write();
    EXPECT_FALSE(frame->toolbar->GetToolState(ID_TOOL_RECORD));
    EXPECT_FALSE(res->recording_now->read());
}

TEST_F(record_page_test, leaves_a_picture_of_itself)
{
    res->cal_date->write("12 Dec 2026");
    res->position_source->write(static_cast<sensor_t>(1));
    // A picture needs a window that has really been drawn, so the frame is shown and the Record
    // page brought to the front first.
    show_frame();
    frame->task_notebook->SetSelection(1);
    qv_test::flush_events();
    // The first flush handles events already queued, the pause gives the window system time to
    // answer, and the second flush handles what arrived meanwhile.
    wxMilliSleep(200);
    qv_test::flush_events();
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, "record_page.png").GetFullPath();
    ASSERT_TRUE(qv_test::save_window_picture(page, path));
    EXPECT_TRUE(wxFileName::FileExists(path));
}

} // namespace
