// A folder that another program holds for long (its save stopped inside its commit): a read
// or a save there waits a short while, then has the file UI say so, and either waits on until
// the folder is free or gives up; it never hangs, and nothing is lost either way.
#include <gtest/gtest.h>

#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "files/file_ui.h"
#include "files/folder_lock.h"
#include "files/safe_save.h"
#include "tests/files/stopped_save.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"

namespace {

// The user's answer to the box: give up, or wait on (the other program is resumed when the
// box opens), or give up just after the other program has finished (its lock already came).
enum class answer { give_up, wait, give_up_once_free };

class answering_file_ui final : public file_ui {
public:
    answering_file_ui(answer a, const stopped_save& saver) : answer_(a), saver_(saver) {}

    std::unique_ptr<file_progress> open_progress(const progress_request&) override { return nullptr; }
    void show_warning_notice(const wxString&) override {}
    void segmentation_lists_changed() override {}
    void show_frame_count(long) override {}
    bool wait_for_busy_folder(const wxString& folder, const std::function<bool()>& is_free) override
    {
        if (++times_asked == 1)
            asked_after_ms = since_start.Time();
        asked_for = folder;
        if (answer_ == answer::give_up)
            return false;
        saver_.resume();
        if (answer_ == answer::wait)
            return true;
        const wxStopWatch waiting;
        while (!is_free() && waiting.Time() < 60000)
            wxMilliSleep(5);
        return false;
    }

    int times_asked = 0;
    long asked_after_ms = 0;
    wxString asked_for;
    wxStopWatch since_start;

private:
    answer answer_;
    const stopped_save& saver_;
};

enum class action { open, save };

struct busy_case {
    const char* name;
    action what;
    bool window;  // with a file UI that asks; without one the wait is given up at once
    answer user;
};

class busy_folder : public testing::TestWithParam<busy_case> {
protected:
    void TearDown() override { install_file_ui(nullptr); }
    temp_folder folder{temp_folder::place::memory};
};

TEST_P(busy_folder, says_so_after_a_short_wait_and_waits_on_or_gives_up_as_answered)
{
    const busy_case& c = GetParam();
    write_bytes(folder.file("scan.qv"), "old data");
    write_bytes(folder.file("scan.qvi"), "old frames");
    stopped_save saver(folder.path(), "new");
    ASSERT_TRUE(saver.stopped());
    answering_file_ui ui(c.user, saver);
    if (c.window)
        install_file_ui(&ui);
    // A give-up that comes after the lock has come is too late: the lock is held and used.
    const bool waits = c.window && c.user != answer::give_up;

    captured_log log;
    const wxStopWatch clock;
    const int given_up_before = folder_lock::waits_given_up();
    if (c.what == action::open) {
        const safe_save::reading reading(folder.file("scan.qv"));
        EXPECT_EQ(reading.readable(), waits);
        EXPECT_EQ(reading.folder_busy(), !waits);
        // The other program's commit ended before this reading took the folder.
        if (waits) {
            EXPECT_EQ(pair_version(folder.path()), "new");
        }
    } else {
        safe_save save;
        write_bytes(save.stage(folder.file("scan.qv")), "mine data");
        write_bytes(save.stage(folder.file("scan.qvi")), "mine frames");
        EXPECT_EQ(save.commit(), waits);
        if (!waits) {
            EXPECT_TRUE(log.contains(wxLOG_Error, "another program is saving in its folder")) << folder.listing();
        }
    }
    if (waits) {
        EXPECT_FALSE(log.contains(wxLOG_Error, "Another program is saving")) << "a wait that got its lock was called given up";
    }
    const long took_ms = clock.Time();
    std::printf("%s: asked %d times, first after %ld ms; done after %ld ms\n", c.name, ui.times_asked,
                ui.asked_after_ms, took_ms);
    EXPECT_EQ(folder_lock::waits_given_up() - given_up_before, waits ? 0 : 1);
    if (c.window) {
        // Asked again after each further short wait while the other program had not finished.
        if (c.user == answer::wait) {
            EXPECT_GE(ui.times_asked, 1);
        } else {
            EXPECT_EQ(ui.times_asked, 1);
        }
        EXPECT_EQ(ui.asked_for, folder.path());
        // It waited for the other program before it asked.
        EXPECT_GE(ui.asked_after_ms, folder_lock::patience_ms);
    } else {
        EXPECT_TRUE(log.contains(wxLOG_Error, "Another program is saving in the folder " + folder.path().utf8_string()));
        EXPECT_GE(took_ms, folder_lock::patience_ms);
    }

    // The other program's save ends whole; a save that waited for it comes after it.
    EXPECT_TRUE(saver.finish());
    EXPECT_EQ(pair_version(folder.path()), c.what == action::save && waits ? "mine" : "new");
    EXPECT_EQ(folder.entry_count(), 2u) << folder.listing();
}

INSTANTIATE_TEST_SUITE_P(
    folders, busy_folder,
    testing::Values(busy_case{"open_given_up", action::open, true, answer::give_up},
                    busy_case{"open_waited_for", action::open, true, answer::wait},
                    busy_case{"open_without_a_window", action::open, false, answer::wait},
                    busy_case{"save_given_up", action::save, true, answer::give_up},
                    busy_case{"save_waited_for", action::save, true, answer::wait},
                    busy_case{"save_without_a_window", action::save, false, answer::wait},
                    busy_case{"open_given_up_once_free", action::open, true, answer::give_up_once_free},
                    busy_case{"save_given_up_once_free", action::save, true, answer::give_up_once_free}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
