// Start-up, the idle pump, the command line, closing and exit of the program.
#include "life_fixture.h"

#include "app/control_ids.h"
#include "app/gl_attributes.h"
#include "app/idle_pacer.h"
#include "app/program_parts.h"
#include "app/program_wide.h"
#include "gui_test_support.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "resources/timestamp.h"

#include <wx/evtloop.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using qv_test::life_fixture;

class program_life_test : public ::testing::Test, public life_fixture {};

// Counts its calls; registered on resources as a change procedure.
struct call_counter {
    int calls = 0;
    void count() { ++calls; }
};

TEST_F(program_life_test, start_up_builds_everything_in_order_behind_the_about_box)
{
    const wxString folder = make_folder("work");
    ASSERT_TRUE(start({"dir=" + folder}));
    const std::vector<std::string> expected = {"about",         "create colour map", "create image sources (quiet)",
                                               "create position sensors", "create pairer", "create probe motor",
                                               "name objects"};
    EXPECT_EQ(calls, expected);
    const std::vector<std::pair<int, wxString>> expected_progress = {
        {0, "Setting up internal resources ..."}, {10, "Searching for image sources ..."},
        {40, "Searching for position sensors ..."}, {70, "Searching for motor driver ..."},
        {90, "Creating windows ..."}, {100, ""}};
    EXPECT_EQ(progress, expected_progress);

    ASSERT_NE(main_frame_ptr, nullptr);
    EXPECT_EQ(main_frame_ptr->GetTitle(), "Quorvane 6.03");
    EXPECT_FALSE(base_res_t::persistence_is_suppressed());
    ASSERT_NE(res->vid_card_list->read(), nullptr);
    EXPECT_TRUE(res->vid_card_list->read()->empty());
    EXPECT_NE(gl_attributes, nullptr);
    EXPECT_NE(frame_buffer, nullptr);
    EXPECT_NE(program_clock, nullptr);
    EXPECT_NE(settings_store, nullptr);
    EXPECT_EQ(life.working_folder, folder);
    EXPECT_EQ(life.data_folder, folder);
    EXPECT_EQ(res->exec_dir->read(), wxFileName(life.program_path).GetPath());
    // Nothing listens to the idle event yet: the pump is not bound.
    EXPECT_FALSE(life.idle_is_bound());
    EXPECT_EQ(main_frame_ptr->menu_bar->FindItem(ID_GUI_CONFIG)->GetItemLabelText(), "Start protected mode");
}

// What a person sees of a modal box that start-up shows: whether the start-up progress box shows
// then (it stays on top of every window, so it would cover the box), and whether it shows again
// once the box has been answered, as it did before.
struct progress_box_seen {
    bool shown_before = false;  // as the box was asked for (after the last progress, it hides)
    bool shown_over_the_box = true;
    bool shown_after = false;
};

// The start-up progress box, found among the top windows by its title; null when there is none.
wxWindow* start_up_progress_box()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (window->GetLabel() == "Initialising Quorvane")
            return window;
    return nullptr;
}

bool progress_box_shows()
{
    const wxWindow* progress = start_up_progress_box();
    return progress != nullptr && progress->IsShown();
}

// Answers each modal box start-up shows, seeing whether the progress box shows over it. The
// tests let no modal box run its loop: this hook, registered before start-up, is asked after the
// program's own, as the toolkit is about to show the box.
class boxes_shown_and_answered : public wxModalDialogHook {
public:
    boxes_shown_and_answered() { Register(); }
    ~boxes_shown_and_answered() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        progress_box_seen seen;
        seen.shown_before = shown_before;
        seen.shown_over_the_box = progress_box_shows();
        // The box answered: every hook hears it close, as after a modal loop.
        wxModalDialogHook::CallExit(dialog);
        seen.shown_after = progress_box_shows();
        boxes.push_back(seen);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

    std::vector<progress_box_seen> boxes;
    bool shown_before = false;  // set by the caller as it asks for the box
};

void show_a_modal_warning()
{
    wxMessageDialog warning(nullptr, "The current ultrasound probe calibration was performed on ...", "Warning",
                            wxOK | wxICON_WARNING);
    warning.ShowModal();
}

// A modal box shown while the windows are built (a position sensor's question) and one shown
// while the template named on the command line is read (the calibration's Warning).
TEST_F(program_life_test, the_progress_box_covers_no_modal_box_of_start_up)
{
    program_parts& parts = installed_program_parts();
    boxes_shown_and_answered answers;
    parts.create_position_sensors = [&answers] {
        answers.shown_before = progress_box_shows();
        show_a_modal_warning();
    };
    parts.read_template_file = [&answers](const wxString&) {
        answers.shown_before = progress_box_shows();
        show_a_modal_warning();
        return true;
    };
    const wxString folder = make_folder("work");
    ASSERT_TRUE(start({"dir=" + folder, wxFileName(folder, "knee.qvt").GetFullPath()}));
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_TRUE(answers.boxes[0].shown_before);  // while the windows are built
    for (std::size_t box = 0; box < answers.boxes.size(); ++box) {
        EXPECT_FALSE(answers.boxes[box].shown_over_the_box) << "box " << box;
        EXPECT_EQ(answers.boxes[box].shown_after, answers.boxes[box].shown_before) << "box " << box;
    }
}

TEST_F(program_life_test, the_default_data_file_pair_is_the_first_free_one)
{
    const wxString folder = make_folder("data");
    touch(folder, "quorvane_data_1.qvi");
    touch(folder, "quorvane_data_2.qv");
    touch(folder, "quorvane_data_4.qv");
    ASSERT_TRUE(start({"dir=" + folder}));
    EXPECT_EQ(res->ascii_filename->read().GetFullPath(), wxFileName(folder, "quorvane_data_3.qv").GetFullPath());
    EXPECT_EQ(res->bin_im_filename->read(), "quorvane_data_3.qvi");
    EXPECT_EQ(main_frame_ptr->GetStatusBar()->GetStatusText(2),
              wxFileName(folder, "quorvane_data_3.qv").GetFullPath());
    EXPECT_EQ(first_free_data_file_number(make_folder("empty"), "quorvane_data"), 1);
}

TEST_F(program_life_test, without_dir_the_documents_folder_under_home_holds_the_data)
{
    const wxString documents = make_folder("Documents");
    ASSERT_TRUE(start());
    EXPECT_EQ(life.working_folder, home);
    EXPECT_EQ(life.data_folder, documents);
    EXPECT_EQ(res->template_filename->read().GetPath(), documents);
    EXPECT_EQ(res->script_filename->read().GetPath(), documents);
    EXPECT_EQ(res->debug_filename->read().GetPath(), documents);
    EXPECT_EQ(res->ascii_filename->read().GetFullPath(), wxFileName(documents, "quorvane_data_1.qv").GetFullPath());
}

TEST_F(program_life_test, a_dir_folder_is_used_without_a_documents_lookup)
{
    make_folder("Documents");
    const wxString folder = make_folder("elsewhere");
    make_folder(wxFileName(folder, "Documents").GetFullPath().Mid(home.length() + 1));
    ASSERT_TRUE(start({"dir=" + folder}));
    EXPECT_EQ(life.data_folder, folder);
}

TEST_F(program_life_test, the_idle_pump_runs_exactly_while_something_listens)
{
    ASSERT_TRUE(start({"dir=" + make_folder("w")}));
    call_counter first, second;
    pmf_functor<call_counter> first_proc(&first, &call_counter::count);
    pmf_functor<call_counter> second_proc(&second, &call_counter::count);

    res->idle_event->read(&first_proc);
    EXPECT_TRUE(life.idle_is_bound());
    res->idle_event->read(&second_proc);
    EXPECT_TRUE(life.idle_is_bound());

    wxIdleEvent idle;
    main_frame_ptr->GetEventHandler()->ProcessEvent(idle);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 2);

    res->idle_event->remove_proc(&first_proc);
    EXPECT_TRUE(life.idle_is_bound());
    res->idle_event->remove_proc(&second_proc);
    EXPECT_FALSE(life.idle_is_bound());
    wxIdleEvent later;
    main_frame_ptr->GetEventHandler()->ProcessEvent(later);
    EXPECT_EQ(first.calls, 2);
}

// While something listens, the pump keeps going with nothing else to wake the loop, yet the GUI
// thread rests between passes: asking for the next pass at the end of each would run it flat
// out, thousands of passes a second.
TEST_F(program_life_test, the_idle_pump_rests_between_passes_and_keeps_going)
{
    ASSERT_TRUE(start({"dir=" + make_folder("r")}));
    call_counter raised;
    pmf_functor<call_counter> proc(&raised, &call_counter::count);
    res->idle_event->read(&proc);
    wxGUIEventLoop loop;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    const wxLongLong started = wxGetLocalTimeMillis();
    end.StartOnce(500);
    loop.Run();
    const long elapsed_ms = (wxGetLocalTimeMillis() - started).ToLong();
    res->idle_event->remove_proc(&proc);
    const int passes = raised.calls / 2;  // each pass raises the idle event twice
    EXPECT_GE(passes, 5) << "in " << elapsed_ms << " ms";
    EXPECT_LE(passes, 2 * elapsed_ms / idle_pacer::pass_ms + 20) << "in " << elapsed_ms << " ms";
}

// What the main loop did while it ran for `ms`: the program's passes and the toolkit's idle
// events that reached the main window. `beside`, when given, runs on a thread of its own
// meanwhile, until its flag turns false. The toolkit's own fading of the scroll bars'
// indicators after the show ends first.
struct loop_watch {
    int passes = 0;
    int toolkit_idle_events = 0;
};

loop_watch watch_the_loop(int ms, const std::function<void(const std::atomic<bool>& going)>& beside = {})
{
    call_counter raised;
    pmf_functor<call_counter> proc(&raised, &call_counter::count);
    res->idle_event->read(&proc);
    qv_test::run_loop_for(1500);
    loop_watch watch;
    const auto count_idle = [&watch](wxIdleEvent& event) {
        ++watch.toolkit_idle_events;
        event.Skip();
    };
    raised.calls = 0;
    main_frame_ptr->Bind(wxEVT_IDLE, count_idle);
    std::atomic<bool> going{true};
    std::thread beside_thread;
    if (beside)
        beside_thread = std::thread([&beside, &going] { beside(going); });
    qv_test::run_loop_for(ms);
    going = false;
    if (beside_thread.joinable())
        beside_thread.join();
    main_frame_ptr->Unbind(wxEVT_IDLE, count_idle);
    res->idle_event->remove_proc(&proc);
    watch.passes = raised.calls / 2;  // each pass raises the idle event twice
    return watch;
}

// The pacer's passes come without the toolkit's idle event, whose walk over every window cost the
// GUI thread more than painting the live frames: only the loop's start and end bring one.
TEST_F(program_life_test, the_paced_passes_leave_the_windows_alone)
{
    ASSERT_TRUE(start({"dir=" + make_folder("t")}));
    const loop_watch watch = watch_the_loop(500);
    EXPECT_GE(watch.passes, 5);
    EXPECT_LE(watch.toolkit_idle_events, 3) << "in " << watch.passes << " passes";
}

// A tracker's reader thread wakes the loop for each reading, about 120 times a second: each
// wake-up brings the program's pass, not the toolkit's idle event and its walk over every window.
TEST_F(program_life_test, a_readers_wake_ups_bring_passes_without_walking_the_windows)
{
    ASSERT_TRUE(start({"dir=" + make_folder("k")}));
    std::atomic<int> wake_ups{0};
    const loop_watch watch = watch_the_loop(500, [this, &wake_ups](const std::atomic<bool>& going) {
        while (going) {
            life.wake_idle_pass();
            ++wake_ups;
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    });
    EXPECT_GE(wake_ups, 10);
    EXPECT_LE(watch.toolkit_idle_events, 3) << "for " << wake_ups << " wake-ups";
}

// A wake-up brings the pass at once, not at the clock's next tick; wake-ups that come before it
// runs bring that one pass. (The toolkit's own idle events, which the loop may run as well, each
// bring a pass of their own.)
TEST_F(program_life_test, wake_ups_bring_one_pass_at_once)
{
    ASSERT_TRUE(start({"dir=" + make_folder("o")}));
    call_counter raised;
    pmf_functor<call_counter> proc(&raised, &call_counter::count);
    res->idle_event->read(&proc);
    int toolkit_idle_events = 0;
    const auto count_idle = [&toolkit_idle_events](wxIdleEvent& event) {
        ++toolkit_idle_events;
        event.Skip();
    };
    main_frame_ptr->Bind(wxEVT_IDLE, count_idle);
    qv_test::run_loop_for(200);
    int prompt_rounds = 0;
    for (int round = 0; round < 20; ++round) {
        // Right after a pass, so that the clock's tick is not yet due.
        raised.calls = 0;
        while (raised.calls == 0)
            g_main_context_iteration(nullptr, TRUE);
        raised.calls = 0;
        toolkit_idle_events = 0;
        std::thread reader([this] {
            for (int i = 0; i < 100; ++i)
                life.wake_idle_pass();
        });
        reader.join();
        const wxLongLong woken = wxGetUTCTimeUSec();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        const wxLongLong taken_us = wxGetUTCTimeUSec() - woken;
        // A loaded machine may hold the thread past the tick: only a prompt round tells.
        if (taken_us >= idle_pacer::pass_ms * 1000 / 2)
            continue;
        ++prompt_rounds;
        EXPECT_EQ(raised.calls / 2, 1 + toolkit_idle_events) << "passes; round " << round;
    }
    main_frame_ptr->Unbind(wxEVT_IDLE, count_idle);
    res->idle_event->remove_proc(&proc);
    EXPECT_GT(prompt_rounds, 0);
}

TEST(get_exec_dir, finds_the_folder_of_the_program)
{
    const wxString folder = wxFileName::CreateTempFileName("qv_exec");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    const wxString program = wxFileName(folder, "qvprog").GetFullPath();
    { wxFFile(program, "w"); }
    EXPECT_EQ(get_exec_dir(program, "/elsewhere"), folder) << "an absolute path gives its folder";
    EXPECT_EQ(get_exec_dir("qvprog", folder), folder) << "relative to the current directory";
    EXPECT_EQ(get_exec_dir("qvprog", folder + "/"), folder);
    const wxString path = wxGetenv("PATH");
    wxSetEnv("PATH", "/nonexistent:" + folder);
    EXPECT_EQ(get_exec_dir("qvprog", "/"), folder) << "found along PATH";
    EXPECT_EQ(get_exec_dir("no_such_program_here", "/"), "");
    wxSetEnv("PATH", path);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

struct command_line_case {
    std::vector<wxString> arguments;
    std::vector<std::string> opened;  // the hook calls after start-up's own
    bool closes;
};

void PrintTo(const command_line_case& c, std::ostream* out)
{
    *out << "quorvane";
    for (const wxString& a : c.arguments)
        *out << " " << a.utf8_string();
}

class command_line_test : public ::testing::TestWithParam<command_line_case>, public life_fixture {};

TEST_P(command_line_test, only_the_last_argument_is_opened_or_run)
{
    const command_line_case& c = GetParam();
    ASSERT_TRUE(start(c.arguments));
    const std::vector<std::string> opened(calls.begin() + 7, calls.end());
    std::vector<std::string> expected = c.opened;
    if (c.closes) {
        for (const char* call : {"delete pairer", "delete position sensors", "delete image sources"})
            expected.push_back(call);
    }
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(qv_test::closing_pending(), c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    rules, command_line_test,
    ::testing::Values(
        command_line_case{{}, {}, false},
        command_line_case{{"/d/scan.QVI"}, {"read data /d/scan.QV"}, false},
        command_line_case{{"/d/scan.qvi"}, {"read data /d/scan.qv"}, false},
        command_line_case{{"/d/scan.Qvi"}, {"open image /d/scan.Qvi"}, false},
        command_line_case{{"/d/scan.qv"}, {"read data /d/scan.qv"}, false},
        command_line_case{{"/d/knee.qvt"}, {"read template /d/knee.qvt"}, false},
        command_line_case{{"/d/knee.QVT"}, {"read template /d/knee.QVT"}, false},
        command_line_case{{"/d/run.txt"}, {"run script /d/run.txt log /d/qv_debug.txt"}, true},
        command_line_case{{"/d/run.TXT"}, {"run script /d/run.TXT log /d/qv_debug.TXT"}, true},
        command_line_case{{"-s", "/d/run.txt"}, {"run script /d/run.txt log /d/qv_debug.txt"}, false},
        command_line_case{{"-sc", "/d/run.bat"}, {"run script /d/run.bat log /d/qv_debug.bat"}, true},
        command_line_case{{"-S", "/d/run.txt"}, {"open image /d/run.txt"}, false},
        command_line_case{{"dir=/tmp", "/d/run.txt"}, {"open image /d/run.txt"}, false},
        // Every other file goes to the import, which opens the medical images among them.
        command_line_case{{"/d/ct.nii.gz"}, {"open image /d/ct.nii.gz"}, false},
        command_line_case{{"dir=/tmp", "/d/IM0001"}, {"open image /d/IM0001"}, false},
        command_line_case{{"dir=/tmp"}, {}, false},
        command_line_case{{"-s", "/d/scan.qv"},
                          {"read data /d/scan.qv", "run script /d/scan.qv log /d/qv_debug.qv"}, false}));

TEST_F(program_life_test, exit_tears_down_in_order_and_leaves_no_dangling_global)
{
    const wxString folder = make_folder("w");
    ASSERT_TRUE(start({"dir=" + folder}));
    main_frame_ptr->Destroy();
    qv_test::flush_events();
    EXPECT_EQ(main_frame_ptr, nullptr);
    calls.clear();
    EXPECT_EQ(life.exit(), 0);
    finished = true;
    const std::vector<std::string> expected = {"clear probe data", "free work arrays", "delete probe motor",
                                               "delete colour map"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(frame_buffer, nullptr);
    EXPECT_EQ(program_clock, nullptr);
    EXPECT_EQ(settings_store, nullptr);
    EXPECT_EQ(gl_attributes, nullptr);
    EXPECT_EQ(app_locale, nullptr);

    wxFileConfig ini(wxEmptyString, wxEmptyString, wxFileName(folder, "quorvane.ini").GetFullPath());
    EXPECT_EQ(ini.GetNumberOfEntries(false), 101u);
}

// Answers the unsaved-changes question and keeps its text.
class answer_question : public wxExpectModalBase<wxMessageDialog, answer_question> {
public:
    answer_question(int answer, wxString* text) : answer(answer), text(text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *text = dialog->GetMessage();
        return answer;
    }

private:
    int answer;
    wxString* text;
};

class closing_test : public ::testing::Test, public life_fixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start({"dir=" + make_folder("w")}));
        calls.clear();
    }
    void make_unsaved_data_changes()
    {
        res->buf_frames->write(12);
        res->xscale->write(0.02);   // calibration parameters
        res->buf_width->write(640); // image parameters
    }
};

TEST_F(closing_test, without_frames_nothing_is_asked)
{
    res->xscale->write(0.5);
    close_frame();
    EXPECT_TRUE(qv_test::closing_pending());
    const std::vector<std::string> expected = {"delete pairer", "delete position sensors", "delete image sources"};
    EXPECT_EQ(calls, expected);
}

TEST_F(closing_test, cancel_keeps_the_program_as_it_was)
{
    make_unsaved_data_changes();
    wxString question;
    wxTEST_DIALOG(close_frame(), answer_question(wxID_CANCEL, &question));
    EXPECT_FALSE(qv_test::closing_pending());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(question.utf8_string(), "There are unsaved changes for:\n\n - Image or position data\n - Image parameters\n - Calibration parameters\n"
                        "\nSave them to " + res->ascii_filename->read().GetFullPath().utf8_string() + " before closing?");
}

TEST_F(closing_test, discard_closes_after_stopping_playback)
{
    make_unsaved_data_changes();
    frame_buffer->push_timestamp(0);
    main_frame_ptr->toolbar->ToggleTool(ID_TOOL_PLAY, true);
    wxCommandEvent play(wxEVT_MENU, ID_TOOL_PLAY);
    play.SetInt(1);
    main_frame_ptr->GetEventHandler()->ProcessEvent(play);
    ASSERT_TRUE(life.idle_is_bound());

    wxString question;
    wxTEST_DIALOG(close_frame(), answer_question(wxID_NO, &question));
    EXPECT_TRUE(qv_test::closing_pending());
    EXPECT_FALSE(life.idle_is_bound());
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(closing_test, no_resource_keeps_a_listener_of_the_closed_window)
{
    close_frame();
    qv_test::flush_events();
    ASSERT_EQ(main_frame_ptr, nullptr);
    for (base_res_t* r = base_res_t::first_resource(); r; r = r->next_resource())
        EXPECT_EQ(r->read_worrylist_length(nullptr), 0) << r->name_text();
}

TEST_F(closing_test, a_settings_file_that_cannot_be_written_is_a_warning)
{
    // The store's file lies under a plain file, so it can never be created.
    touch(home, "blocker");
    open_settings_store(wxFileName(home, "blocker").GetFullPath() + "/sub");
    res->icon_size->write(2);
    qv_test::captured_log log;
    close_frame();
    EXPECT_TRUE(qv_test::closing_pending());
    EXPECT_TRUE(log.has(wxLOG_Warning, "The settings could not be written"));
    for (const auto& [level, text] : log.records)
        EXPECT_NE(level, wxLOG_Error) << text;
    close_settings_store();
}

} // namespace
