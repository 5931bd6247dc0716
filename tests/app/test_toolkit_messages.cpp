// Start-up of the wired program's main window at the sizes of users' screens and every task page
// and view page with a recording open, each page (a case of its own) scrolled from its top to its
// bottom a wheel step at a time: the toolkit logs no message of any level that GLib shows from the start of
// the process on (heard through GLib's log writer, and looked for on stderr, where GTK and GLib
// write them; debug messages count where G_MESSAGES_DEBUG asks for them), wx
// logs no line of screen coordinates asked of a window not yet shown, and wx raises no assertion
// (the test main fails on those).
#include "program_window_test.h"

#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/pointer_wheel.h"
#include "tests/support/captured_log.h"
#include "tests/support/toolkit_log.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

// The lines of the text that hold one of the toolkit's critical or error marks, or its warning of
// a part of a widget drawn with a negative size (a notebook's tab given less room than nothing).
std::string toolkit_complaints(const std::string& text)
{
    std::istringstream lines(text);
    std::string line, found;
    for (const char* mark : {"-CRITICAL", "-ERROR", "Drawing a gadget with negative dimensions"}) {
        lines.clear();
        lines.seekg(0);
        while (std::getline(lines, line))
            if (line.find(mark) != std::string::npos)
                found += line + "\n";
    }
    return found;
}

// The lines wx logged that ask a window's place on the screen, which it cannot tell before the
// window is shown.
std::string screen_coordinate_lines(const captured_log& log)
{
    std::string found;
    for (const captured_log::record& record : log.records())
        if (record.text.find("ScreenToClient") != std::string::npos ||
            record.text.find("ClientToScreen") != std::string::npos)
            found += record.text + "\n";
    return found;
}

struct screen {
    int width, height;
};

// Every page of both notebooks, the Spine task's included.
enum class pane { task, view };
constexpr std::size_t task_pages = 14, view_pages = 9;

struct page_on_a_screen {
    screen size;
    pane notebook;
    std::size_t page;
};

void PrintTo(const page_on_a_screen& p, std::ostream* out)
{
    *out << p.size.width << " x " << p.size.height << (p.notebook == pane::task ? ", task page " : ", view page ")
         << p.page;
}

class toolkit_messages : public spine_task_window_test {
protected:
    toolkit_messages() : spine_task_window_test("qv_toolkit_messages") {}

    wxNotebook* notebook_of(pane notebook) const
    {
        return notebook == pane::task ? frame->task_notebook : frame->view_notebook;
    }

    void show(wxNotebook* notebook, std::size_t page_index)
    {
        if (wxScrolledWindow* page = show_page(notebook, page_index)) {
            bring_on_screen(page);
            scroll_top_to_bottom(page, notebook->GetPageText(page_index).utf8_string());
        }
    }

    // Turns the pointer's wheel over `page` a step at a time from its top until it is at its
    // bottom, the pointer on the page itself, where no control takes the wheel for its own.
    static void scroll_top_to_bottom(wxScrolledWindow* page, const std::string& title)
    {
        page->Scroll(0, 0);
        qv_test::flush_events();
        while (!at_its_bottom(page)) {
            const int before = page->GetViewStart().y;
            const std::optional<wxPoint> free = free_point(page);
            ASSERT_TRUE(free) << title << " shows no place without a control";
            ASSERT_TRUE(qv_test::wheel_one_step_handled(*free, qv_test::wheel_turn::down))
                << title << ": the wheel's event never came";
            qv_test::flush_events();
            // Where the wheel went to a window of the page that keeps it, the page scrolls the
            // same way from its own code.
            if (page->GetViewStart().y == before) {
                page->Scroll(0, before + wheel_step_units);
                qv_test::flush_events();
            }
            ASSERT_NE(page->GetViewStart().y, before) << title << " scrolls no further before its bottom";
        }
        int unit_x = 0, unit_y = 0;
        page->GetScrollPixelsPerUnit(&unit_x, &unit_y);
        EXPECT_GE(page->GetViewStart().y * unit_y + page->GetClientSize().y, page->GetVirtualSize().y - unit_y)
            << title << " was not scrolled to its bottom";
    }

    static constexpr int wheel_step_units = 3;

    // Whether the page shows the end of its scrolled area (or has nothing to scroll).
    static bool at_its_bottom(wxScrolledWindow* page)
    {
        return page->GetScrollPos(wxVERTICAL) + page->GetScrollThumb(wxVERTICAL) >= page->GetScrollRange(wxVERTICAL);
    }

    // A point of the display where `page` shows and none of its controls does (a group's box
    // passes the wheel on to the page).
    static std::optional<wxPoint> free_point(wxScrolledWindow* page)
    {
        const wxRect view = wxRect(page->GetScreenPosition(), page->GetClientSize()).Intersect(wxRect(wxGetDisplaySize()));
        for (int y = view.y + view.height / 2; y < view.GetBottom(); y += 7)
            for (int x = view.GetRight() - 4; x > view.x; x -= 5)
                if (!on_a_control(page, wxPoint(x, y)))
                    return wxPoint(x, y);
        return std::nullopt;
    }

    static bool on_a_control(wxWindow* parent, const wxPoint& point)
    {
        for (wxWindow* child : parent->GetChildren()) {
            if (!child->IsShown() || child->IsTopLevel())
                continue;
            if (!dynamic_cast<wxStaticBox*>(child) && child->GetScreenRect().Contains(point))
                return true;
            if (on_a_control(child, point))
                return true;
        }
        return false;
    }

    captured_log wx_lines;    // both made before the window: start-up counts
    stderr_capture captured;
};

// A page at each size of a user's screen: each case starts the program, so that the pages share
// the work of a tour among the test run's jobs.
class toolkit_messages_on_a_page : public toolkit_messages, public ::testing::WithParamInterface<page_on_a_screen> {
protected:
    toolkit_messages_on_a_page() { window_size = wxSize(GetParam().size.width, GetParam().size.height); }
};

TEST_P(toolkit_messages_on_a_page, none_from_the_start_through_the_page_scrolled_top_to_bottom)
{
    open_phantom();
    const page_on_a_screen& p = GetParam();
    wxNotebook* notebook = notebook_of(p.notebook);
    // The cases below name every page there is.
    ASSERT_EQ(notebook->GetPageCount(), p.notebook == pane::task ? task_pages : view_pages);
    show(notebook, p.page);
    show(notebook, 0);
    EXPECT_EQ(toolkit_log::messages(), "");
    EXPECT_EQ(toolkit_complaints(captured.text()), "");
    EXPECT_EQ(screen_coordinate_lines(wx_lines), "");
}

std::vector<page_on_a_screen> every_page_on_every_screen()
{
    std::vector<page_on_a_screen> cases;
    for (screen size : {screen{1280, 1024}, screen{1600, 1000}, screen{1920, 1080}}) {
        for (std::size_t page = 0; page < task_pages; ++page)
            cases.push_back({size, pane::task, page});
        for (std::size_t page = 0; page < view_pages; ++page)
            cases.push_back({size, pane::view, page});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(screens, toolkit_messages_on_a_page, ::testing::ValuesIn(every_page_on_every_screen()),
                         [](const ::testing::TestParamInfo<page_on_a_screen>& info) {
                             const page_on_a_screen& p = info.param;
                             return std::to_string(p.size.width) + "x" + std::to_string(p.size.height) +
                                    (p.notebook == pane::task ? "_task_page_" : "_view_page_") +
                                    std::to_string(p.page);
                         });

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
            show_page(notebook, page);
    frame->SetSize(1600, 1000);
    qv_test::wait_for_a_steady_size(frame);
    EXPECT_EQ(squeezed_gadgets(captured.text()), "");
}

}  // namespace
