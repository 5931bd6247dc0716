/*
 * Starts the program in a temporary home with a simulated tracker and grabber, works its toolbar
 * as a user would, and closes it again. `run_recording_in_program` prepares the environment, clock
 * and line before start-up; `record` then finds the tracker, turns live imaging on, presses and
 * releases Record, and measures the result. Waiting goes through `run_program_for`, which keeps
 * the program's events flowing. A step that fails early leaves the remaining figures at their
 * defaults.
 */
#include "recording_in_program.h"

#include "busy_gui_thread.h"
#include "loaded_machine.h"
#include "published_poses.h"
#include "timed_line_writes.h"

#include "acquisition/image_source_type.h"
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "app/program_life.h"
#include "app/program_parts.h"
#include "app/program_wiring.h"
#include "platform/simulated_capture_device.h"
#include "positions/gui/record_page.h"
#include "positions/position_source_types.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "views/review_canvas.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

constexpr std::uint64_t ticks_per_second = 10'000'000;

// Nobody sits at the benchmark's screen: a dialog the program opens is logged and cancelled.
class dialogs_cancelled : public wxModalDialogHook {
public:
    // The hook is in force for as long as this object lives, and covers every modal dialog opened
    // through the toolkit in that time.
    dialogs_cancelled() { Register(); }
    ~dialogs_cancelled() override { Unregister(); }
    int opened = 0;

protected:
    // Any result but `wxID_NONE` keeps the dialog from being shown and becomes the result of its
    // `ShowModal`. Only the first title is printed, but each dialog is counted.
    int Enter(wxDialog* dialog) override
    {
        // Not through the log: the program's log target would show it in another dialog.
        if (opened++ == 0)
            std::fprintf(stderr, "The program opened the dialog \"%s\".\n", dialog->GetTitle().utf8_string().c_str());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// The program's environment for the run: a fresh home folder, and the simulated grabber.
class fresh_home {
public:
    fresh_home()
    {
        if (const char* home = std::getenv("HOME"))
            home_before = home;
        folder = wxFileName::CreateTempFileName("qv_recording_home");
        // `CreateTempFileName` creates a file to reserve the name, and it has to go before a
        // folder can take that name.
        wxRemoveFile(folder);
        made = wxFileName::Mkdir(folder);
        ::setenv("HOME", folder.utf8_str(), 1);
        ::setenv("QUORVANE_SIMULATE", "capture", 1);
    }
    ~fresh_home()
    {
        ::unsetenv("QUORVANE_SIMULATE");
        if (!home_before.empty())
            ::setenv("HOME", home_before.c_str(), 1);
        // Deletes the folder with all the program wrote there, but only if this object made it.
        if (made)
            wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    // A copy's destructor would put the environment back and delete the folder while the original
    // was still in use.
    fresh_home(const fresh_home&) = delete;
    fresh_home& operator=(const fresh_home&) = delete;

    wxString folder;
    bool made = false;

private:
    std::string home_before;
};

// The review view's paints, and the live frames they showed.
class paint_count {
public:
    // A window of another class gives a null `view`, and then nothing is bound or counted. The
    // binding holds this object's address, so the object must go before the view does; in `record`
    // it is a local, gone before the program is closed.
    explicit paint_count(wxWindow* view) : view(dynamic_cast<review_canvas*>(view))
    {
        if (this->view)
            this->view->Bind(wxEVT_PAINT, &paint_count::painting, this);
    }
    ~paint_count()
    {
        if (view)
            view->Unbind(wxEVT_PAINT, &paint_count::painting, this);
    }
    paint_count(const paint_count&) = delete;
    paint_count& operator=(const paint_count&) = delete;

    bool counting = false;
    std::size_t paints = 0;
    // A set of time stamps, so a frame painted three times counts as one frame shown but as three
    // paints.
    std::set<std::uint64_t> frames_shown;

private:
    void painting(wxPaintEvent& event)
    {
        if (counting) {
            ++paints;
            const review_state& shown = view->state();
            if (shown.have_image && shown.shown_time != 0)
                frames_shown.insert(shown.shown_time);
        }
        // Passes the event on to the view's own paint handler; without this the view would not
        // draw.
        event.Skip();
    }
    review_canvas* view;
};

// Runs the program's event loop for `ticks` of the machine's clock, calling `at` every few
// milliseconds with the time.
void run_program_for(std::uint64_t ticks, const std::function<std::uint64_t()>& clock,
                     const std::function<void(std::uint64_t)>& at = {})
{
    wxGUIEventLoop loop;
    wxTimer timer;
    const std::uint64_t began = clock();
    // The end is judged by the clock and not by counting timer events, since a busy GUI thread
    // delays those. The run therefore ends at the first event past `ticks`, somewhat late, and
    // `at` is called on that last event too.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const std::uint64_t now = clock();
        if (at)
            at(now);
        if (now - began >= ticks)
            loop.Exit();
    });
    timer.Start(20);
    loop.Run();
    timer.Stop();
}

void press_tool(MainFrame* frame, int id, bool down)
{
    // `ToggleTool` changes the button without sending an event, so the command is sent by hand.
    // The button is toggled first, so a handler that reads the toolbar finds the new state.
    frame->toolbar->ToggleTool(id, down);
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetInt(down ? 1 : 0);
    command.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(command);
}

// The simulated grabber as the image source, as the image configuration dialog chooses it.
bool choose_the_grabber()
{
    const std::vector<vid_card_list_t>& sources = *res->vid_card_list->read();
    const auto grabber = std::find_if(sources.begin(), sources.end(), [](const vid_card_list_t& source) {
        return source.type == image_source_direct_show;
    });
    if (grabber == sources.end())
        return false;
    const long index = grabber - sources.begin();
    // The setting holds the position in the list of sources, and is written only when it would
    // change.
    if (res->vid_card->read() != index)
        res->vid_card->write(index);
    return true;
}

// The tracker's port and kind as the position-source dialog sets them; the layer probes anew.
bool set_the_tracker(const simulated_tracker_line& line, int baud, const std::function<std::uint64_t()>& clock)
{
    res->temp_calib->write(static_cast<long>(kit_device_latency / 10'000));
    res->serial_speed->write(baud);
    res->pos_detect->write(pos_detect_fastrak);
    res->serial_port->write(wxString(line.port_path()));
    const std::uint64_t asked = clock();
    // The event loop has to run for the program to get on with its search, so the wait goes in
    // steps of 50 ms, for at most about 5 s.
    while (res->position_source->read() != sensor_fastrak && clock() - asked < 5 * ticks_per_second)
        run_program_for(ticks_per_second / 20, clock);
    return res->position_source->read() == sensor_fastrak;
}

void record(const real_time_recording_setup& setup, simulated_tracker_line& line, const probe_path& path,
            const device_measurements& measured, const std::function<std::uint64_t()>& clock, const wxString& folder,
            real_time_recording_figures& figures)
{
    // The caller has checked that the main frame exists.
    MainFrame* frame = main_frame_ptr;
    figures.tracker_found = set_the_tracker(line, setup.baud, clock);
    if (!figures.tracker_found || !choose_the_grabber())
        return;
    res->cal_date->write("12 Dec 2026");
    res->vid_rate->write(0);  // full speed
    press_tool(frame, ID_TOOL_LIVE, true);
    busy_processes others(setup.busy_cores);
    paint_count review(frame->review_window);
    // Half a second of live imaging under load before anything is counted.
    run_program_for(ticks_per_second / 2, clock);

    // Both collectors are made just before the press, so that they hold nothing from the live
    // imaging before it.
    published_poses published;
    delivered_frames delivered;
    review.counting = true;
    // The clock is read on both sides of the press, and again around the release. The program's
    // own times must fall within these two intervals for `recording_timed_by_the_presses`.
    const std::uint64_t pressing = clock();
    press_tool(frame, ID_TOOL_RECORD, true);
    const std::uint64_t pressed = clock();
    const auto recording_ticks = static_cast<std::uint64_t>(setup.seconds * static_cast<double>(ticks_per_second));
    line_outage outage(line, setup.outage, clock() + recording_ticks / 2);
    const std::uint64_t close_at = clock() + recording_ticks / 2;
    // Zero means that the line has not been closed, which lets the callback close it once only.
    // The time is taken before the closing, so the stop it causes cannot be earlier.
    std::uint64_t releasing = 0;
    run_program_for(recording_ticks, clock, [&](std::uint64_t now) {
        outage.step(now);
        if (setup.line_closed && releasing == 0 && now >= close_at) {
            releasing = clock();
            line.close();
        }
    });
    // With the line closed, the program is left to end the recording itself, and Record is not
    // pressed again.
    if (!setup.line_closed) {
        releasing = clock();
        press_tool(frame, ID_TOOL_RECORD, false);
    }
    // A stop the tracker's loss made ends on an idle pass of its own.
    for (const std::uint64_t waiting = clock(); res->recording_now->read() && clock() - waiting < 5 * ticks_per_second;)
        run_program_for(ticks_per_second / 20, clock);
    const std::uint64_t released = clock();
    review.counting = false;
    if (!setup.review_picture.empty())
        if (auto* view = dynamic_cast<review_canvas*>(frame->review_window))
            view->dump_window(setup.review_picture, wxBITMAP_TYPE_PNG);
    // Pressed only if still down, as the tool may already be up by now.
    if (frame->toolbar->GetToolState(ID_TOOL_LIVE))
        press_tool(frame, ID_TOOL_LIVE, false);
    // Read after the wait for the recording's end, so that its closing time and counts are in.
    const recording_outcome outcome = record_page::of(*frame)->recorder().last_recording();
    figures.recording_timed_by_the_presses = !res->recording_now->read() && outcome.from >= pressing &&
                                             outcome.from <= pressed && outcome.until >= releasing &&
                                             outcome.until <= released;
    figures.counted_without_pose = outcome.without_pose;
    figures.counted_not_taken = outcome.not_taken;
    figures.counted_lost = outcome.lost;
    sent_frames sent{{}, outcome.from, outcome.until};
    // Without a simulated grabber the stamps stay empty.
    if (const std::shared_ptr<simulated_capture_system> grabber = requested_simulated_capture())
        sent.stamps = grabber->device(0).sent_stamps();
    figures.review_paints = review.paints;
    figures.live_frames_shown = review.frames_shown.size();
    // Comes last but still inside the running program, whose frame buffer the data set is written
    // from and read back into.
    measure_saved_recording(folder, path, published, outage, measured, delivered, sent, figures);
}

void close_the_program(program_life& life)
{
    if (main_frame_ptr) {
        // `ProcessEvent` handles the close before it returns. It is marked as one the frame may
        // veto, like a user's own.
        wxCloseEvent close(wxEVT_CLOSE_WINDOW, main_frame_ptr->GetId());
        close.SetCanVeto(true);
        close.SetEventObject(main_frame_ptr);
        main_frame_ptr->GetEventHandler()->ProcessEvent(close);
    }
    // The toolkit deletes closed top-level windows in idle time, so a few rounds of events and
    // idle passes let that happen before `exit`.
    for (int i = 0; i < 5; ++i) {
        wxYield();
        wxTheApp->ProcessIdle();
    }
    if (res)
        life.exit();
}

}  // namespace

real_time_recording_figures run_recording_in_program(const real_time_recording_setup& setup)
{
    real_time_recording_figures figures;
    fresh_home home;
    if (!home.made)
        return figures;
    // A clock of the run's own, since the line needs one before the program starts and after it
    // has closed. Its readings are compared with the program's times, so both must count from the
    // same origin.
    const timestamp machine_clock;
    const std::function<std::uint64_t()> clock = [&machine_clock] {
        std::uint64_t now = 0;
        machine_clock.hundred_ns_time(now);
        return now;
    };
    const probe_path path = circle_path_from(clock());
    device_measurements measured;
    // The simulated device is hardware of its own: it keeps its rights; the program gives them up.
    const std::unique_ptr<simulated_tracker_line> line = kit_tracker_line(setup, measured.noting(path), clock);
    timed_line_writes line_writes(*line, clock);
    without_real_time_rights ordinary_user(setup.no_real_time);
    // Asked after the rights are given up, so it tells whether that took effect.
    figures.real_time_refused = real_time_refused();

    // In place before start-up, so that dialogs opened there are cancelled as well.
    dialogs_cancelled dialogs;
    install_built_program_parts();
    program_life life;
    life.show_about = [] {};
    life.frame_area = wxRect(0, 0, 1280, 1024);
    life.program_path = QV_PROGRAM_PATH;
    wxString program_name = "quorvane";
    if (life.start(wxArrayString(1, &program_name)) && main_frame_ptr) {
        run_program_for(ticks_per_second / 2, clock);
        record(setup, *line, path, measured, clock, home.folder, figures);
    }
    // Also done after a failed start, and before the locals go: the line, the clock and the home
    // folder outlast the program.
    close_the_program(life);
    // Read after closing, so that dialogs opened on the way out are counted too.
    figures.dialogs = dialogs.opened;
    return figures;
}
