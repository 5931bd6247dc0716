#include "running_program.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <wx/filename.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

extern char** environ;

namespace qv_test {

using namespace std::chrono_literals;

namespace {

unsigned long first_window(const std::string& search)
{
    const std::string command = "xdotool search " + search + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    unsigned long id = 0;
    if (fscanf(pipe, "%lu", &id) != 1)
        id = 0;
    pclose(pipe);
    return id;
}

// Before the program is killed for not ending: what a person would see on its display.
void report_shown_windows(const std::string& when)
{
    std::cerr << "The windows shown " << when << ":\n" << shown_window_titles();
}

} // namespace

std::string shown_window_titles()
{
    FILE* pipe = popen("xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null", "r");
    if (!pipe)
        return "(xdotool could not be run)\n";
    std::string titles;
    char line[512];
    while (fgets(line, sizeof line, pipe))
        titles += std::string("  ") + line;
    pclose(pipe);
    return titles.empty() ? "  (none)\n" : titles;
}

unsigned long find_window(const std::string& pattern)
{
    return first_window("--name '" + pattern + "'");
}

unsigned long find_shown_window(const std::string& pattern)
{
    return first_window("--onlyvisible --name '" + pattern + "'");
}

unsigned long wait_for_window(const std::string& pattern, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (unsigned long id = find_window(pattern))
            return id;
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

bool wait_for_no_window(const std::string& pattern, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (find_window(pattern) != 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

void request_close(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

int wait_for_exit(pid_t child, std::chrono::seconds limit, const std::function<void()>& each_poll)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (each_poll)
            each_poll();
        std::this_thread::sleep_for(100ms);
    }
    report_shown_windows("when the program had not ended within " + std::to_string(limit.count()) + " s");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

void running_program::SetUp()
{
    folder = wxFileName::CreateTempFileName("qv_e2e");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));

    // The program dies with the test (setpriv execs it, so `child` is the program itself): a test
    // that crashes leaves no program behind to hold the test run's output open.
    std::vector<std::string> texts{"/usr/bin/setpriv", "--pdeathsig", "KILL", QV_PROGRAM, "dir=" + folder.utf8_string()};
    for (std::string& extra : extra_arguments())
        texts.push_back(std::move(extra));
    ASSERT_FALSE(HasFatalFailure());
    std::vector<char*> arguments;
    for (std::string& text : texts)
        arguments.push_back(text.data());
    arguments.push_back(nullptr);
    // The program's stderr goes to a file of the folder, for the tests to read.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string errors_path = errors_file().utf8_string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = posix_spawn(&child, texts[0].c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    before_the_about_box();
    ASSERT_FALSE(HasFatalFailure());

    const unsigned long about = wait_for_window("^About Quorvane$", 30s);
    ASSERT_NE(about, 0u) << "the About box did not appear";
    EXPECT_EQ(find_window("^Quorvane 6.03$"), 0u) << "nothing but the About box shows before it is closed";
    // The user presses Enter on the About box (it has the keyboard, or the pointer rests on it),
    // and again while it stays: on a loaded machine the box can be named before it takes keys.
    press_return_on(about);
    const auto main_window_due = std::chrono::steady_clock::now() + 30s;
    auto next_press = std::chrono::steady_clock::now() + 3s;
    while ((main_window = find_window("^Quorvane 6.03$")) == 0 && std::chrono::steady_clock::now() < main_window_due) {
        std::this_thread::sleep_for(100ms);
        // Only while the box still shows: once answered it stays unmapped until start-up ends, and a
        // key pressed then goes to whatever box start-up opens next (the command line's Error).
        if (std::chrono::steady_clock::now() >= next_press && find_shown_window("^About Quorvane$") == about) {
            press_return_on(about);
            next_press = std::chrono::steady_clock::now() + 3s;
        }
    }
    ASSERT_NE(main_window, 0u) << "the main window did not appear";
    after_the_main_window();
}

void running_program::after_the_main_window()
{
    // The main window shows before start-up ends; the test acts once its progress dialog is gone.
    wait_for_no_window("^Initialising Quorvane$", 30s);
    std::this_thread::sleep_for(500ms);
}

void running_program::TearDown()
{
    if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
        if (HasFailure())
            report_shown_windows("when the test failed with the program running");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (HasFailure())
        std::cerr << "The program's stderr:\n" << program_errors();
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

wxString running_program::errors_file() const
{
    return wxFileName(folder, "program-stderr.txt").GetFullPath();
}

std::string running_program::program_errors() const
{
    std::ifstream in(errors_file().fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void running_program::press_return_on(unsigned long window)
{
    press_key_on(window, "Return");
}

void running_program::press_key_on(unsigned long window, const std::string& key)
{
    // Without a window manager the keyboard follows the focus or, failing that, the pointer.
    const std::string id = std::to_string(window);
    const std::string command = "xdotool mousemove --window " + id + " 20 20 2>/dev/null; xdotool windowfocus " + id +
                                " 2>/dev/null; xdotool key " + key;
    EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace qv_test
