#pragma once
// The running program's main window with the program's own wiring, over a temporary folder,
// and a phantom data set opened from the File menu as a user would. QV_MAKE_PHANTOM names the
// generator.
#include "tests/app/frame_fixture.h"
#include "tests/support/gui_test_support.h"
#include "tests/files/file_menu_dialogs.h"

#include "app/control_ids.h"
#include "app/program_parts.h"
#include "stand_in_program_parts.h"
#include "app/program_wiring.h"
#include "files/line_codec_slots.h"

#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

class program_window_test : public ::testing::Test {
protected:
    // `with_colour_map`: the colour map is made before the window, as start-up does.
    program_window_test(const char* folder_prefix, bool with_colour_map)
        : folder_prefix_(folder_prefix), with_colour_map_(with_colour_map)
    {
    }

    void SetUp() override
    {
        install_built_program_parts();
        folder = wxFileName::CreateTempFileName(folder_prefix_);
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        if (with_colour_map_)
            installed_program_parts().create_colour_map();
        frame = fixture.build_frame(window_size.x, window_size.y);
        installed_program_parts().main_frame_built(frame);
        fixture.show_frame();
    }
    void TearDown() override
    {
        fixture.destroy_frame();
        if (with_colour_map_)
            installed_program_parts().delete_colour_map();
        base_res_t::discard_pending_writes();
        install_stand_in_program_parts();
        clear_line_codec_slots();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    // A phantom made by the generator with these options (by default 40 frames of 160 x 120
    // pixels), written as `name` and opened through File > Open.
    void open_phantom(const char* options = "--frames 40 --size 160x120", long frames = 40,
                      const char* name = "phantom.qv")
    {
        const wxString data_file = wxFileName(folder, name).GetFullPath();
        const wxString command = wxString(QV_MAKE_PHANTOM) + " " + options + " '" + data_file + "' >/dev/null";
        ASSERT_EQ(std::system(command.utf8_str()), 0);
        wxCommandEvent open(wxEVT_MENU, ID_FILE_OPEN);
        wxTEST_DIALOG(frame->ProcessWindowEvent(open), expect_file_dialog(data_file));
        ASSERT_EQ(res->buf_frames->read(), frames);
    }

    // Shows page `page` of `notebook`, laid out; the page as a scrolled window (null if it is not).
    wxScrolledWindow* show_page(wxNotebook* notebook, std::size_t page)
    {
        notebook->SetSelection(page);
        qv_test::flush_events();
        frame->Layout();
        qv_test::flush_events();
        return dynamic_cast<wxScrolledWindow*>(notebook->GetPage(page));
    }

    // Moves the main window sideways so that `window` is on the display (the wider screens' right
    // pane lies past the virtual display's edge), as far as the window's left edge allows.
    void bring_on_screen(wxWindow* window)
    {
        const int past_the_edge = window->GetScreenRect().GetRight() + 1 - wxGetDisplaySize().x;
        const int left_of_the_edge = -window->GetScreenRect().x;
        const int shift = past_the_edge > 0 ? -past_the_edge : std::max(left_of_the_edge, 0);
        if (shift == 0)
            return;
        frame->Move(frame->GetPosition().x + shift, frame->GetPosition().y);
        wxStopWatch watch;
        const int wanted_left = window->GetScreenRect().x + shift;
        while (watch.Time() < 2000 && window->GetScreenRect().x != wanted_left) {
            qv_test::flush_events();
            wxMilliSleep(10);
        }
    }

    qv_test::frame_fixture fixture;
    wxSize window_size{1280, 900};  // of the main window built by SetUp
    MainFrame* frame = nullptr;
    wxString folder;

private:
    const char* folder_prefix_;
    bool with_colour_map_;
};

// The side panes' two notebooks, for tests that take the pages of one notebook a case: a tour of
// every page of both does independent work a page, and on a busy machine both in one case take
// too long.
enum class side_notebook { task_pages, view_pages };

inline void PrintTo(side_notebook notebook, std::ostream* out)
{
    *out << (notebook == side_notebook::task_pages ? "task pages" : "view pages");
}

inline std::string side_notebook_name(const ::testing::TestParamInfo<side_notebook>& info)
{
    return info.param == side_notebook::task_pages ? "task_pages" : "view_pages";
}

// The same window with the Spine task switched on, so that its task page and view page exist.
class spine_task_window_test : public program_window_test {
protected:
    explicit spine_task_window_test(const char* folder_prefix) : program_window_test(folder_prefix, true) {}

    void SetUp() override
    {
        res->spine_task->write(true);
        program_window_test::SetUp();
    }
    void TearDown() override
    {
        program_window_test::TearDown();
        res->spine_task->write(false);
    }

    wxNotebook* notebook_of(side_notebook notebook) const
    {
        return notebook == side_notebook::task_pages ? frame->task_notebook : frame->view_notebook;
    }
};
