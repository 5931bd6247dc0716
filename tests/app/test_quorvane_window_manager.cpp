// The real program on a desktop with a window manager (openbox on the virtual display), which
// keeps windows that ask to stay on top above all others, as users' desktops do. Started with a
// template, the program shows the calibration's Warning while start-up still runs: that box is
// the top window wherever it shows, nothing of start-up (its progress box stays on top) covers
// it, and once it is answered start-up ends.
#include "running_program.h"

#include <X11/Xlib.h>

#include <wx/ffile.h>
#include <wx/filename.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <csignal>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using qv_test::wait_for_no_window;
using qv_test::wait_for_window;

struct display_closer {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using display_handle = std::unique_ptr<Display, display_closer>;

// The window's title, or that of the first titled window inside it (a window manager's frame
// holds the program's window).
std::string title_in(Display* display, Window window)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::string title = name;
        XFree(name);
        return title;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::string title;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && title.empty(); ++i)
            title = title_in(display, children[i]);
        XFree(children);
    }
    return title;
}

// The child of the root window that holds `window`: the frame a window manager put it in.
Window top_level_of(Display* display, Window window)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
}

struct screen_area {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
    bool overlaps(const screen_area& other) const
    {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
    }
};

screen_area area_of(Display* display, Window window)
{
    XWindowAttributes attributes{};
    screen_area area;
    if (!XGetWindowAttributes(display, window, &attributes))
        return area;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &area.x, &area.y, &child);
    area.width = attributes.width;
    area.height = attributes.height;
    area.viewable = attributes.map_state == IsViewable;
    return area;
}

// The titles of the shown windows stacked above `box` that cover part of it; empty when the
// user sees the whole box. "not shown" when the box itself is not.
std::vector<std::string> windows_covering(Display* display, Window box)
{
    const screen_area seen = area_of(display, box);
    if (!seen.viewable)
        return {"not shown"};
    const Window frame = top_level_of(display, box);
    Window root = 0, parent = 0, *stack = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &stack, &count))
        return {"no stacking order"};
    std::vector<std::string> covering;
    bool above = false;  // the root's children come from the bottom of the stack up
    for (unsigned int i = 0; i < count; ++i) {
        if (stack[i] == frame) {
            above = true;
            continue;
        }
        const screen_area other = area_of(display, stack[i]);
        if (above && other.viewable && other.overlaps(seen))
            covering.push_back(title_in(display, stack[i]));
    }
    XFree(stack);
    return covering;
}

std::string listed(const std::vector<std::string>& titles)
{
    std::ostringstream text;
    for (const std::string& title : titles)
        text << "\"" << title << "\" ";
    return text.str();
}

// The program's windows come and go while the test looks at them: a window gone between two
// questions is no fault of the test's.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// A window manager runs on the display: one owns the display's selection "WM_S<screen>".
bool window_manager_runs(Display* display)
{
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

class program_under_a_window_manager : public qv_test::running_program {
protected:
    void SetUp() override
    {
        display.reset(XOpenDisplay(nullptr));
        ASSERT_NE(display, nullptr) << "no display";
        XSetErrorHandler(ignore_x_errors);
        ASSERT_FALSE(window_manager_runs(display.get())) << "a window manager already runs on this display";
        start_window_manager();
        ASSERT_FALSE(HasFatalFailure());
        running_program::SetUp();
    }

    void TearDown() override
    {
        running_program::TearDown();
        // The display serves later tests, which expect none.
        if (window_manager > 0) {
            kill(window_manager, SIGTERM);
            waitpid(window_manager, nullptr, 0);
        }
    }

    void start_window_manager()
    {
        char setpriv[] = "/usr/bin/setpriv", pdeathsig[] = "--pdeathsig", kill_signal[] = "KILL",
             openbox[] = "openbox", no_session[] = "--sm-disable";
        char* arguments[] = {setpriv, pdeathsig, kill_signal, openbox, no_session, nullptr};
        ASSERT_EQ(access("/usr/bin/openbox", X_OK), 0) << "openbox is missing: tools/install-deps installs it";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&window_manager, setpriv, &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!window_manager_runs(display.get()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(window_manager_runs(display.get())) << "openbox did not take the display";
    }

    // A template made by hand: it records positions (as every template of a tracked probe does),
    // so reading it reports the calibrations it brings.
    std::vector<std::string> extra_arguments() override
    {
        const wxString knee = wxFileName(folder, "knee.qvt").GetFullPath();
        wxFFile(knee, "w").Write("RES_POS_REC true\n");
        return {knee.utf8_string()};
    }

    // Start-up waits on the Warning: what covers it is watched for a while, then it is answered.
    void after_the_main_window() override
    {
        warning = wait_for_window("^Warning$", 30s);
        ASSERT_NE(warning, 0u) << "the template's calibrations were not reported";
        const auto shown_by = std::chrono::steady_clock::now() + 30s;
        while (windows_covering(display.get(), warning) == std::vector<std::string>{"not shown"} &&
               std::chrono::steady_clock::now() < shown_by)
            std::this_thread::sleep_for(50ms);
        // The window manager stacks the box as it maps it; looked at over two seconds, in which
        // start-up does nothing else.
        for (int look = 0; look < 20; ++look) {
            covered_by = windows_covering(display.get(), warning);
            if (!covered_by.empty())
                break;
            std::this_thread::sleep_for(100ms);
        }
        press_return_on(warning);
        start_up_ended = wait_for_no_window("^Initialising Quorvane$", 30s);
    }

    display_handle display;
    pid_t window_manager = 0;
    unsigned long warning = 0;
    std::vector<std::string> covered_by{"not looked at"};
    bool start_up_ended = false;
};

TEST_F(program_under_a_window_manager, the_calibration_warning_of_a_start_with_a_template_is_on_top)
{
    EXPECT_TRUE(covered_by.empty()) << "the Warning is covered by " << listed(covered_by);
    EXPECT_TRUE(start_up_ended) << "start-up did not end once the Warning was answered";
    EXPECT_EQ(wait_for_window("^Warning$", 1s), 0u) << "the Warning stayed";
}

} // namespace
