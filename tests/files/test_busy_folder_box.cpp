// The box that waits for a folder another program holds, in a real window: it is answered
// through the dialog hook, and while it waits the main window keeps painting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "files/gui/toolkit_file_ui.h"
#include "files/safe_save.h"
#include "tests/files/stopped_save.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"
#include "tests/support/gui_test_support.h"

namespace {

// Counts its paint events.
class painted_panel final : public wxPanel {
public:
    explicit painted_panel(wxWindow* parent) : wxPanel(parent)
    {
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            ++paints;
        });
    }
    int paints = 0;
};

// The other program has ended and this one's wait has its lock: nobody can take the folder.
void wait_until_the_waiter_holds(const wxString& folder)
{
    const int fd = ::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int look = 0; fd >= 0 && look < 6000 && ::flock(fd, LOCK_EX | LOCK_NB) == 0; ++look) {
        ::flock(fd, LOCK_UN);
        wxMilliSleep(10);
    }
    if (fd >= 0)
        ::close(fd);
}

// Answers the box: Cancel; or Wait, after the user has looked at the box for a while, in which
// the main window is repainted a few times, and the other program has been resumed; or Cancel
// just after the other program has finished and the wait has got the folder.
class box_hook final : public wxModalDialogHook {
public:
    box_hook(int answer, bool once_free, stopped_save& saver, painted_panel& panel, const wxString& folder)
        : answer_(answer), once_free_(once_free), saver_(saver), panel_(panel), folder_(folder)
    {
        Register();
        ticks_.Bind(wxEVT_TIMER, &box_hook::on_tick, this);
    }
    ~box_hook() override { Unregister(); }

    std::vector<wxString> titles;
    int paints_while_shown = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        titles.push_back(dialog->GetTitle());
        const wxWindow* wait = dialog->FindWindow(wxID_OK);
        EXPECT_TRUE(wait && wait->GetLabel() == "Wait" && dialog->FindWindow(wxID_CANCEL));
        if (answer_ == wxID_OK && titles.size() == 1) {
            paints_at_start_ = panel_.paints;
            ticks_.Start(50);
            looking_.Run();
            ticks_.Stop();
            saver_.resume();
        }
        if (once_free_) {
            EXPECT_TRUE(saver_.finish());
            wait_until_the_waiter_holds(folder_);
        }
        return answer_;
    }
    void Exit(wxDialog*) override {}

private:
    void on_tick(wxTimerEvent&)
    {
        paints_while_shown = panel_.paints - paints_at_start_;
        if (paints_while_shown < 3 && ++ticks_seen_ < 200)
            panel_.Refresh();
        else
            looking_.Exit();
    }

    int answer_;
    bool once_free_;
    stopped_save& saver_;
    painted_panel& panel_;
    wxString folder_;
    wxTimer ticks_;
    wxGUIEventLoop looking_;
    int paints_at_start_ = 0;
    int ticks_seen_ = 0;
};

struct box_case {
    const char* name;
    int answer;
    bool once_free;  // answered once the other program has finished
};

class busy_folder_box : public testing::TestWithParam<box_case> {
protected:
    void SetUp() override
    {
        window = new wxFrame(nullptr, wxID_ANY, "busy folder");
        panel = new painted_panel(window);
        qv_test::show_and_settle(window);
        ui = std::make_unique<toolkit_file_ui>(window, nullptr, nullptr);
        install_file_ui(ui.get());
    }
    void TearDown() override
    {
        install_file_ui(nullptr);
        qv_test::destroy_and_settle(window);
    }

    wxFrame* window = nullptr;
    painted_panel* panel = nullptr;
    std::unique_ptr<toolkit_file_ui> ui;
    temp_folder folder{temp_folder::place::memory};
};

TEST_P(busy_folder_box, says_another_program_is_saving_and_waits_or_gives_up_as_answered)
{
    write_bytes(folder.file("scan.qv"), "old data");
    write_bytes(folder.file("scan.qvi"), "old frames");
    stopped_save saver(folder.path(), "new");
    ASSERT_TRUE(saver.stopped());
    box_hook hook(GetParam().answer, GetParam().once_free, saver, *panel, folder.path());
    // A Cancel that comes after the wait got the folder is too late: the reading goes on.
    const bool waits = GetParam().answer == wxID_OK || GetParam().once_free;

    captured_log log;
    {
        const safe_save::reading reading(folder.file("scan.qv"));
        EXPECT_EQ(reading.readable(), waits);
        if (waits) {
            EXPECT_EQ(pair_version(folder.path()), "new");
        }
    }
    ASSERT_FALSE(hook.titles.empty());
    EXPECT_EQ(hook.titles.front(), "Folder in use");
    if (waits) {
        EXPECT_FALSE(log.contains(wxLOG_Error, "saving in the folder")) << "a wait that got the folder was called given up";
    }
    if (GetParam().answer == wxID_OK) {
        EXPECT_GE(hook.paints_while_shown, 3) << "the main window did not paint while the box waited";
    } else if (!waits) {
        EXPECT_TRUE(log.contains(wxLOG_Error, "Another program is saving in the folder " + folder.path().utf8_string()
                                                  + " and has not finished; waiting for it was given up"));
    }
    EXPECT_TRUE(saver.finish());
    EXPECT_EQ(pair_version(folder.path()), "new");
}

INSTANTIATE_TEST_SUITE_P(answers, busy_folder_box,
                         testing::Values(box_case{"cancelled", wxID_CANCEL, false}, box_case{"waited_for", wxID_OK, false},
                                         box_case{"cancelled_once_free", wxID_CANCEL, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
