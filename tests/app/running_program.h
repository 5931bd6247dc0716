#pragma once
// The real program under the virtual display, started with "dir=" a new folder and any further
// arguments, past its About box (dismissed with a key press) and with its main window up.
#include <gtest/gtest.h>

#include <wx/string.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qv_test {

// The first window id that xdotool finds for a title pattern, or 0.
unsigned long find_window(const std::string& pattern);
// The same among the windows that show (mapped), or 0.
unsigned long find_shown_window(const std::string& pattern);
unsigned long wait_for_window(const std::string& pattern, std::chrono::seconds limit);
// Waits until no window matches the pattern; false when one still did at the limit.
bool wait_for_no_window(const std::string& pattern, std::chrono::seconds limit);
// The titles of the windows that show, each on a line of its own ("  (none)" when none shows).
std::string shown_window_titles();
// Asks the window to close, as the close button of a window manager does.
void request_close(unsigned long window);
// The exit status of the child, or -1 (after killing it, and printing the titles of the windows
// that showed then) when it has not ended within the limit.
// `each_poll` runs between the looks at the child.
int wait_for_exit(pid_t child, std::chrono::seconds limit, const std::function<void()>& each_poll = {});

class running_program : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Arguments after "dir=<folder>"; `folder` exists when this is called.
    virtual std::vector<std::string> extra_arguments() { return {}; }
    // Runs once the program has been started, before the test looks for its About box.
    virtual void before_the_about_box() {}
    // Runs once the main window shows, while start-up may still go on (the command line's file is
    // opened after it); by default waits until start-up has ended.
    virtual void after_the_main_window();
    // Presses Enter (or another key, in xdotool's names) on the window, giving it the keyboard first.
    static void press_return_on(unsigned long window);
    static void press_key_on(unsigned long window, const std::string& key);
    // What the program has written to stderr so far (printed when a test fails).
    std::string program_errors() const;
    // The file that holds the program's stderr.
    wxString errors_file() const;

    wxString folder;
    pid_t child = 0;
    unsigned long main_window = 0;
};

} // namespace qv_test
