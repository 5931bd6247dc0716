// The real program under the virtual display: the About box is dismissed with a key press, the
// main window is closed as a window manager's close button does, and the settings file is left
// behind with every setting.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The first window id that xdotool finds for a title pattern, or 0.
unsigned long find_window(const std::string& pattern)
{
    const std::string command = "xdotool search --name '" + pattern + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    unsigned long id = 0;
    if (fscanf(pipe, "%lu", &id) != 1)
        id = 0;
    pclose(pipe);
    return id;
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

// Asks the window to close, as the close button of a window manager does.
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

// The exit status of the child, or -1 when it has not ended within the limit.
int wait_for_exit(pid_t child, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(100ms);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// The program started with "dir=" a new folder, past its About box, with its main window up.
class running_program : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = wxFileName::CreateTempFileName("qv_e2e");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));

        const std::string program = QV_PROGRAM;
        const std::string dir_argument = "dir=" + folder.utf8_string();
        char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(dir_argument.c_str()),
                             nullptr};
        ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ), 0);

        const unsigned long about = wait_for_window("^About Quorvane$", 30s);
        ASSERT_NE(about, 0u) << "the About box did not appear";
        EXPECT_EQ(find_window("^Quorvane 6.03$"), 0u) << "nothing but the About box shows before it is closed";
        // The user presses Enter on the About box (it has the keyboard, or the pointer rests on it).
        press_return_on(about);

        main_window = wait_for_window("^Quorvane 6.03$", 30s);
        ASSERT_NE(main_window, 0u) << "the main window did not appear";
        std::this_thread::sleep_for(500ms);
    }
    void TearDown() override
    {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    static void press_return_on(unsigned long window)
    {
        // Without a window manager the keyboard follows the focus or, failing that, the pointer.
        const std::string id = std::to_string(window);
        const std::string key = "xdotool mousemove --window " + id + " 20 20 2>/dev/null; xdotool windowfocus " + id +
                                " 2>/dev/null; xdotool key Return";
        EXPECT_EQ(std::system(key.c_str()), 0);
    }

    wxString folder;
    pid_t child = 0;
    unsigned long main_window = 0;
};

TEST_F(running_program, closes_with_exit_code_0_and_leaves_every_setting)
{
    request_close(main_window);
    EXPECT_EQ(wait_for_exit(child, 30s), 0);
    child = 0;

    wxFileConfig settings(wxEmptyString, wxEmptyString, wxFileName(folder, "quorvane.ini").GetFullPath(),
                          wxEmptyString, wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
    EXPECT_EQ(settings.GetNumberOfEntries(false), 101u);
    EXPECT_EQ(settings.GetNumberOfGroups(false), 0u);
    EXPECT_TRUE(settings.HasEntry("RES_PASSWORD"));
    EXPECT_TRUE(settings.HasEntry("RES_BACKGROUND"));
}

TEST_F(running_program, a_fatal_signal_is_reported_and_ends_with_exit_code_3)
{
    kill(child, SIGSEGV);
    const unsigned long message = wait_for_window("^Fatal error in Quorvane$", 30s);
    ASSERT_NE(message, 0u) << "the fatal-error message did not appear";
    press_return_on(message);
    EXPECT_EQ(wait_for_exit(child, 30s), 3);
    child = 0;
}

} // namespace
