// Every ending the program can see, whatever is on the screen: the real program, on an X server
// of the test's own, holds unsaved frames (a data set a start-up script opened and changed, or
// frames the simulated grabber recorded) when SIGTERM or SIGHUP (how the desktop session's end
// and the system's shutdown reach a program here), SIGINT (Ctrl+C in its terminal), SIGQUIT
// (Ctrl+\) or the X server's death comes, with a box open or not. Within 10 s it ends with
// its exit code through its own exit routine, never a crash, and the frames are in a new pair
// that the data-set reader opens whole and that stderr names.
#include "running_program.h"
#include "virtual_display.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include <sys/stat.h>

#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using qv_test::find_window;
using qv_test::request_close;
using qv_test::wait_for_exit;
using qv_test::wait_for_window;

enum class ending { sigterm, sighup, sigint, sigquit, display_killed };
enum class state {
    no_box,
    unsaved_question,
    about_box,
    save_chooser,
    open_chooser,
    configuration_dialog,
    progress_box,
    recording,
    live_imaging
};

struct ending_case {
    ending way;
    state when;
};

const char* ending_name(ending e)
{
    switch (e) {
    case ending::sigterm: return "SIGTERM";
    case ending::sighup: return "SIGHUP";
    case ending::sigint: return "SIGINT";
    case ending::sigquit: return "SIGQUIT";
    case ending::display_killed: return "display_killed";
    }
    return "";
}

const char* state_name(state s)
{
    switch (s) {
    case state::no_box: return "no_box";
    case state::unsaved_question: return "unsaved_question";
    case state::about_box: return "about_box";
    case state::save_chooser: return "save_chooser";
    case state::open_chooser: return "open_chooser";
    case state::configuration_dialog: return "configuration_dialog";
    case state::progress_box: return "progress_box";
    case state::recording: return "recording";
    case state::live_imaging: return "live_imaging";
    }
    return "";
}

int signal_of(ending e)
{
    switch (e) {
    case ending::sigterm: return SIGTERM;
    case ending::sighup: return SIGHUP;
    case ending::sigint: return SIGINT;
    case ending::sigquit: return SIGQUIT;
    case ending::display_killed: break;
    }
    return 0;
}

bool records_live(state s)
{
    return s == state::recording || s == state::live_imaging;
}

constexpr int phantom_frames = 7;
constexpr int phantom_width = 64;
constexpr int phantom_height = 48;

std::string file_text(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string command_output(const std::string& command, int& status)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return text;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    status = pclose(pipe);
    return text;
}

// Whether the file exists within 30 s.
bool file_appears(const wxString& path)
{
    for (auto end = std::chrono::steady_clock::now() + 30s;
         !wxFileName::FileExists(path) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    return wxFileName::FileExists(path);
}

class program_endings : public qv_test::running_program, public ::testing::WithParamInterface<ending_case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.started()) << "Xvfb did not start";
        // The program, xdotool and the test's own X calls all use the test's server.
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("QUORVANE_SIMULATE", "capture", 1);
        running_program::SetUp();
    }

    std::vector<std::string> extra_arguments() override
    {
        wxString text;
        if (records_live(GetParam().when)) {
            // Recording without poses needs only the grabber.
            text = "param RES_POS_REC 0\n";
        } else {
            const std::string command = std::string(QV_MAKE_PHANTOM) + " --frames " + std::to_string(phantom_frames) +
                                        " --size " + std::to_string(phantom_width) + "x" +
                                        std::to_string(phantom_height) + " '" + phantom().utf8_string() +
                                        "' >/dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0) << "the generator failed";
            text = "func FILE_OPEN " + phantom() + "\nparam RES_XSCALE 0.0125\n";
            // A long run keeps its progress box up; the picture it saves first tells that the
            // data set is open and changed by then.
            if (GetParam().when == state::progress_box)
                text = "results_dir " + folder + "\n" + text + "func SAVE_REVIEW changed\n" +
                       "repeat 1000000\nfunc ROTATE_3D left\nend\n";
        }
        const wxString script = wxFileName(folder, "run.txt").GetFullPath();
        wxFFile(script, "w").Write(text);
        return {"-s", script.utf8_string()};
    }

    wxString phantom() const { return wxFileName(folder, "phantom.qv").GetFullPath(); }

    // A file of the folder that the start-up script writes: its output once it has run.
    void wait_for_file(const wxString& name, const char* what)
    {
        ASSERT_TRUE(file_appears(wxFileName(folder, name).GetFullPath())) << what << "\n" << program_errors();
    }

    void wait_for_the_script() { wait_for_file("qv_debug.txt", "the start-up script did not run"); }

    // A tool of the toolbar, by its place: Live, Record, Delete, Play.
    void click_tool(int index)
    {
        const std::string id = std::to_string(main_window);
        const int x = tool_x + index * tool_step;
        const std::string command = "xdotool mousemove --window " + id + " " + std::to_string(x) + " " +
                                    std::to_string(tool_y) + " click 1";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    void open_box(const std::string& keys, const std::string& title)
    {
        press_key_on(main_window, keys);
        ASSERT_NE(wait_for_window(title, 20s), 0u) << "no window " << title << "\n" << program_errors();
    }

    void bring_about(state s)
    {
        switch (s) {
        case state::no_box:
            return;
        case state::unsaved_question:
            request_close(main_window);
            ASSERT_NE(wait_for_window("^Unsaved changes$", 20s), 0u) << program_errors();
            return;
        case state::about_box:
            return open_box("shift+F1", "^About Quorvane$");
        case state::save_chooser:
            return open_box("ctrl+a", "^Save file as$");
        case state::open_chooser:
            return open_script_chooser();
        case state::configuration_dialog:
            return open_box("alt+c p", "osition");
        case state::progress_box:
            // The box shows before the script's first line: the ending comes once it holds changes.
            ASSERT_NE(wait_for_window("^Running script$", 30s), 0u) << program_errors();
            ASSERT_NO_FATAL_FAILURE(wait_for_file("changed000.png", "the script did not get to its picture"));
            ASSERT_NE(find_window("^Running script$"), 0u) << "the script ended early\n" << program_errors();
            return;
        case state::recording:
        case state::live_imaging:
            record_for_a_while(s == state::live_imaging);
            return;
        }
    }

    // File > Open is disabled while frames are held; the Scripts page's Load opens a file
    // chooser then. The page is chosen from the Task menu, its Load button clicked; again while
    // no chooser shows, as a user would: on a loaded machine the click can come before the page.
    void open_script_chooser()
    {
        const std::string click = "xdotool mousemove --window " + std::to_string(main_window) + " " +
                                  std::to_string(load_x) + " " + std::to_string(load_y) + " click 1";
        for (int attempt = 0; attempt < 4; ++attempt) {
            press_key_on(main_window, "alt+t c");
            EXPECT_EQ(std::system(click.c_str()), 0);
            if (wait_for_window("^Choose script file$", 5s) != 0u)
                return;
        }
        FAIL() << "no file chooser\n" << program_errors();
    }

    // Live on, then Record on until frames are held and for a second more; with `stop`, Record
    // off again while live imaging goes on. Each step waits for what the toolbar shows of it, as
    // a user would look: on a loaded machine a click takes effect late.
    void record_for_a_while(bool stop)
    {
        const std::string delete_tool_disabled = tool_look(delete_tool);
        const std::string play_tool_disabled = tool_look(play_tool);
        click_tool(live_tool);
        std::this_thread::sleep_for(1s);
        click_tool(record_tool);
        ASSERT_TRUE(tool_look_changes(delete_tool, delete_tool_disabled)) << "no frame was recorded\n"
                                                                         << program_errors();
        std::this_thread::sleep_for(1s);
        if (stop) {
            click_tool(record_tool);
            ASSERT_TRUE(tool_look_changes(play_tool, play_tool_disabled)) << "the recording did not stop\n"
                                                                         << program_errors();
        }
    }

    // The pixels of a tool of the toolbar.
    std::string tool_look(int index)
    {
        const int left = tool_x + index * tool_step - tool_half_size;
        int status = 0;
        return command_output("import -window " + std::to_string(main_window) + " -crop " +
                                  std::to_string(2 * tool_half_size) + "x" + std::to_string(2 * tool_half_size) + "+" +
                                  std::to_string(left) + "+" + std::to_string(tool_y - tool_half_size) +
                                  " rgb:- 2>/dev/null",
                              status);
    }

    // Whether the tool's look differs from `before` within 30 s: it was enabled or disabled.
    bool tool_look_changes(int index, const std::string& before)
    {
        for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
            const std::string now = tool_look(index);
            if (!now.empty() && now != before)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    void end_the_program(ending e)
    {
        if (e == ending::display_killed)
            display.kill_server();
        else
            ::kill(child, signal_of(e));
    }

    // The one "<name>_unsaved_<N>.qv" of the folder, or empty.
    wxString unsaved_pair() const
    {
        wxArrayString found;
        wxDir::GetAllFiles(folder, &found, "*_unsaved_*.qv", wxDIR_FILES);
        return found.size() == 1 ? found[0] : wxString();
    }

    qv_test::virtual_display display;
    static constexpr int tool_x = 22;
    static constexpr int tool_y = 46;
    static constexpr int tool_step = 37;
    static constexpr int tool_half_size = 12;
    static constexpr int live_tool = 0;
    static constexpr int record_tool = 1;
    static constexpr int delete_tool = 2;
    static constexpr int play_tool = 3;
    // The Scripts page's Load button.
    static constexpr int load_x = 57;
    static constexpr int load_y = 145;
};

TEST_P(program_endings, end_within_ten_seconds_and_keep_the_frames_in_a_pair_that_opens_whole)
{
    const ending_case c = GetParam();
    if (!records_live(c.when) && c.when != state::progress_box) {
        ASSERT_NO_FATAL_FAILURE(wait_for_the_script());
    }
    ASSERT_NO_FATAL_FAILURE(bring_about(c.when));

    end_the_program(c.way);
    const auto ended_at = std::chrono::steady_clock::now();
    const int status = wait_for_exit(child, 10s);
    child = 0;
    ASSERT_NE(status, -1) << "still running 10 s after " << ending_name(c.way) << "\n" << program_errors();
    EXPECT_EQ(status, c.way == ending::display_killed ? 1 : 0) << program_errors();
    // Its window closed, the program ends through its own exit routine, not its watchdog's.
    EXPECT_EQ(program_errors().find("did not end within"), std::string::npos) << program_errors();
    std::cerr << "ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended_at)
                     .count()
              << " ms\n";

    const wxString pair = unsaved_pair();
    ASSERT_FALSE(pair.empty()) << "no unsaved pair, or more than one\n" << program_errors();
    EXPECT_NE(program_errors().find("were saved as " + pair.utf8_string()), std::string::npos) << program_errors();

    int summary_status = 0;
    const std::string summary = command_output(std::string(QV_SUMMARY) + " '" + pair.utf8_string() + "' 2>&1", summary_status);
    ASSERT_EQ(summary_status, 0) << summary;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(summary, found, std::regex("Frames: +([0-9]+), 8-bit images, ([0-9]+) x ([0-9]+)")))
        << summary;
    const long frames = std::stol(found[1]);
    const long width = std::stol(found[2]);
    const long height = std::stol(found[3]);
    if (records_live(c.when)) {
        EXPECT_GT(frames, 0) << summary;
    } else {
        EXPECT_EQ(frames, phantom_frames) << summary;
        EXPECT_NE(file_text(pair).find("RES_XSCALE 0.012500\n"), std::string::npos);
    }
    EXPECT_EQ(file_text(pair + "i").size(), static_cast<std::size_t>(frames * width * height));
}

// An unattended run (-sc) that a signal cuts short reports it: its caller reads the exit code as
// the run's result, and the changes the run held are kept all the same.
class unattended_run_ending : public qv_test::running_program {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.started()) << "Xvfb did not start";
        setenv("DISPLAY", display.name().c_str(), 1);
        running_program::SetUp();
    }

    std::vector<std::string> extra_arguments() override
    {
        const wxString phantom = wxFileName(folder, "phantom.qv").GetFullPath();
        const std::string command = std::string(QV_MAKE_PHANTOM) + " --frames " + std::to_string(phantom_frames) +
                                    " '" + phantom.utf8_string() + "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "the generator failed";
        const wxString script = wxFileName(folder, "run.txt").GetFullPath();
        wxFFile(script, "w").Write("results_dir " + folder + "\nfunc FILE_OPEN " + phantom +
                                   "\nparam RES_XSCALE 0.0125\nfunc SAVE_REVIEW changed\n"
                                   "repeat 1000000\nfunc ROTATE_3D left\nend\n");
        return {"-sc", script.utf8_string()};
    }

    qv_test::virtual_display display;
};

TEST_F(unattended_run_ending, a_run_cut_short_by_a_signal_ends_with_the_failed_runs_exit_code)
{
    ASSERT_TRUE(file_appears(wxFileName(folder, "changed000.png").GetFullPath()))
        << "the script did not get to its picture\n" << program_errors();

    ::kill(child, SIGTERM);
    const int status = wait_for_exit(child, 10s);
    child = 0;
    ASSERT_NE(status, -1) << "still running 10 s after SIGTERM\n" << program_errors();
    EXPECT_EQ(status, 1) << program_errors();
    wxArrayString pairs;
    wxDir::GetAllFiles(folder, &pairs, "*_unsaved_*.qv", wxDIR_FILES);
    ASSERT_EQ(pairs.size(), 1u) << program_errors();
    EXPECT_NE(program_errors().find("were saved as " + pairs[0].utf8_string()), std::string::npos) << program_errors();
    EXPECT_NE(file_text(pairs[0]).find("RES_XSCALE 0.012500\n"), std::string::npos);
}

// At rest (a tracker found, live imaging off, nothing unsaved) nothing but the ending runs the
// main loop once the window has closed: the program ends all the same through its own exit
// routine, not after its watchdog's wait.
class ending_at_rest : public qv_test::running_program, public ::testing::WithParamInterface<ending> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.started()) << "Xvfb did not start";
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("QUORVANE_SIMULATE", "capture,fastrak", 1);
        running_program::SetUp();
    }

    qv_test::virtual_display display;
};

TEST_P(ending_at_rest, ends_through_its_exit_routine)
{
    // The tracker is found during start-up; the window has been up a while, as a user's is.
    std::this_thread::sleep_for(2s);
    ::kill(child, signal_of(GetParam()));
    const int status = wait_for_exit(child, 10s);
    child = 0;
    ASSERT_NE(status, -1) << "still running 10 s after " << ending_name(GetParam()) << "\n" << program_errors();
    EXPECT_EQ(status, 0) << program_errors();
    EXPECT_EQ(program_errors().find("did not end within"), std::string::npos) << program_errors();
    wxArrayString pairs;
    wxDir::GetAllFiles(folder, &pairs, "*_unsaved_*.qv", wxDIR_FILES);
    EXPECT_TRUE(pairs.empty()) << "nothing was unsaved";
}

INSTANTIATE_TEST_SUITE_P(signal, ending_at_rest, ::testing::Values(ending::sigterm, ending::sighup, ending::sigint),
                         [](const ::testing::TestParamInfo<ending>& info) { return ending_name(info.param); });

std::vector<ending_case> every_ending_in_every_state()
{
    std::vector<ending_case> cases;
    for (ending e : {ending::sigterm, ending::sighup, ending::sigint, ending::sigquit, ending::display_killed})
        for (state s : {state::no_box, state::unsaved_question, state::about_box, state::save_chooser,
                        state::open_chooser, state::configuration_dialog, state::progress_box, state::recording, state::live_imaging})
            cases.push_back({e, s});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(table, program_endings, ::testing::ValuesIn(every_ending_in_every_state()),
                         [](const ::testing::TestParamInfo<ending_case>& info) {
                             return std::string(ending_name(info.param.way)) + "_" + state_name(info.param.when);
                         });

// Each case's program connects while the test searches its windows, each search a client
// that comes and goes: a server that resets when its last client leaves refuses a client
// that connects meanwhile, and the program would not start.
TEST(virtual_display_test, a_client_connecting_just_after_the_last_one_left_is_taken)
{
    qv_test::virtual_display display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start";
    constexpr int rounds = 200;
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        Display* client = XOpenDisplay(display.name().c_str());
        if (client == nullptr) {
            ++refused;
            continue;
        }
        XSync(client, False);
        XCloseDisplay(client);
    }
    EXPECT_EQ(refused, 0) << "of " << rounds << " clients, each connecting as the one before left";
}

} // namespace
