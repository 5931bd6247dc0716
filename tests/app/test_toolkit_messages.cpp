// Start-up of the wired program's main window and a tour of every task page and view page with a
// recording open: the toolkit prints no critical message (GTK and GLib write them to stderr),
// and wx raises no assertion (the test main fails on those).
#include "program_window_test.h"

#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "tests/support/gui_test_support.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Everything written to stderr (file descriptor 2) while it lives goes to a file it reads back.
class stderr_capture {
public:
    stderr_capture()
    {
        std::fflush(stderr);
        char name[] = "/tmp/qv_stderr_XXXXXX";
        file = mkstemp(name);
        path = name;
        saved = dup(2);
        dup2(file, 2);
    }
    ~stderr_capture()
    {
        restore();
        close(file);
        std::remove(path.c_str());
    }
    // What was written so far, which is also passed on to the real stderr.
    std::string text()
    {
        std::fflush(stderr);
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
        const std::string written = text();
        std::fputs(written.c_str(), stderr);
    }

private:
    int file = -1;
    int saved = -1;
    std::string path;
};

// The lines of the text that hold one of the toolkit's critical or error marks.
std::string toolkit_complaints(const std::string& text)
{
    std::istringstream lines(text);
    std::string line, found;
    for (const char* mark : {"-CRITICAL", "-ERROR"}) {
        lines.clear();
        lines.seekg(0);
        while (std::getline(lines, line))
            if (line.find(mark) != std::string::npos)
                found += line + "\n";
    }
    return found;
}

class toolkit_messages : public spine_task_window_test {
protected:
    toolkit_messages() : spine_task_window_test("qv_toolkit_messages") {}

    void show(wxNotebook* notebook, std::size_t page)
    {
        notebook->SetSelection(page);
        qv_test::flush_events();
        frame->Layout();
        qv_test::flush_events();
    }

    stderr_capture captured;  // made before the window: start-up counts
};

TEST_F(toolkit_messages, none_during_start_up_and_a_tour_of_every_page)
{
    open_phantom();
    for (std::size_t page = 0; page < frame->task_notebook->GetPageCount(); ++page)
        show(frame->task_notebook, page);
    for (std::size_t page = 0; page < frame->view_notebook->GetPageCount(); ++page)
        show(frame->view_notebook, page);
    show(frame->view_notebook, 0);
    EXPECT_EQ(toolkit_complaints(captured.text()), "");
}

// GTK's warnings of a control laid out smaller than its own size ("Negative content height ...
// while allocating gadget").
std::string squeezed_gadgets(const std::string& text)
{
    std::istringstream lines(text);
    std::string line, found;
    while (std::getline(lines, line))
        if (line.find("while allocating gadget") != std::string::npos)
            found += line + "\n";
    return found;
}

// The lowest controls of the Probe calib and Thickness pages were laid out in the scrolled area
// measured before the windows were realised, a line too short.
TEST_F(toolkit_messages, no_control_is_squeezed_below_its_size_at_start_up_or_on_any_page)
{
    open_phantom();
    for (wxNotebook* notebook : {frame->task_notebook, frame->view_notebook})
        for (std::size_t page = 0; page < notebook->GetPageCount(); ++page)
            show(notebook, page);
    frame->SetSize(1600, 1000);
    qv_test::wait_for_a_steady_size(frame);
    EXPECT_EQ(squeezed_gadgets(captured.text()), "");
}

}  // namespace
