// The ending's keeping of unsaved changes is never cut short by its own fallback: a keep that
// outlasts the fallback's wait (a slow disk, a loaded machine, the keep's own progress box
// running the main context) finishes before the program ends, and its result is the exit code.
// Once the window has closed, a main thread that blocks does not keep the program from ending.
#include "app/program_ending.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <glib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

constexpr int ended_after_closing = 42;

// Ends the process: with `ended_after_closing` once the main loop has ended after the window
// closed, else with the ending's own code from wherever the fallback ended it.
[[noreturn]] void end_by_signal_while_keeping_lasts(std::chrono::milliseconds keep_time, bool keep_succeeds)
{
    program_ending::steps steps;
    steps.log_to_stderr = [] {};
    steps.keep_unsaved = [keep_time, keep_succeeds] {
        // As the keep's progress box does: the main context runs while the keep goes on.
        const auto end = std::chrono::steady_clock::now() + keep_time;
        while (std::chrono::steady_clock::now() < end)
            g_main_context_iteration(nullptr, FALSE), g_usleep(10000);
        return keep_succeeds;
    };
    steps.close = [] { wxTheApp->ExitMainLoop(); };
    steps.without_windows = [] {};
    program_ending ending(std::move(steps));
    ending.listen();
    std::raise(SIGTERM);
    wxTheApp->MainLoop();
    std::_Exit(ended_after_closing);
}

TEST(program_ending_death, a_keep_that_outlasts_the_fallback_finishes_before_the_program_ends)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto past_the_fallback = std::chrono::seconds(program_ending::fallback_seconds + 2);
    EXPECT_EXIT(end_by_signal_while_keeping_lasts(past_the_fallback, true),
                ::testing::ExitedWithCode(ended_after_closing), "");
}

TEST(program_ending_death, a_quick_keep_closes_from_the_main_loop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(end_by_signal_while_keeping_lasts(std::chrono::milliseconds(0), true),
                ::testing::ExitedWithCode(ended_after_closing), "");
}

constexpr int kept_with_windows = 44;

// Ends the process with `kept_with_windows` should the keep come before windows were put away.
[[noreturn]] void end_by_signal_noting_windows()
{
    static bool windows_away = false;
    program_ending::steps steps;
    steps.log_to_stderr = [] {};
    steps.keep_unsaved = [] {
        if (!windows_away)
            std::_Exit(kept_with_windows);
        return true;
    };
    steps.close = [] { wxTheApp->ExitMainLoop(); };
    steps.without_windows = [] { windows_away = true; };
    program_ending ending(std::move(steps));
    ending.listen();
    std::raise(SIGTERM);
    wxTheApp->MainLoop();
    std::_Exit(ended_after_closing);
}

// Nobody is left to watch the keep's progress box, which on a loaded machine took most of the
// ending's time: a signal's keep shows none, as the display's loss does.
TEST(program_ending_death, a_signal_keeps_the_changes_without_a_progress_box)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(end_by_signal_noting_windows(), ::testing::ExitedWithCode(ended_after_closing), "");
}

// Where the main thread blocks once the window has closed: in the closing itself (a device that
// does not let go while it is deleted) or in the teardown after the main loop. Either way no
// source of the main loop runs again.
enum class blocked { in_the_close, after_the_main_loop };

constexpr int outlived_the_ending = 43;

// Ends the process: with `outlived_the_ending` should the blocked thread get to its end, which
// is long past the ending's wait; else with the ending's own code.
[[noreturn]] void end_by_signal_and_block(blocked where)
{
    const auto block = [] {
        std::this_thread::sleep_for(std::chrono::seconds(program_ending::fallback_seconds * 6));
        std::_Exit(outlived_the_ending);
    };
    program_ending::steps steps;
    steps.log_to_stderr = [] {};
    steps.keep_unsaved = [] { return true; };
    steps.close = [where, block] {
        if (where == blocked::in_the_close)
            block();
        wxTheApp->ExitMainLoop();
    };
    steps.without_windows = [] {};
    program_ending ending(std::move(steps));
    ending.listen();
    std::raise(SIGTERM);
    wxTheApp->MainLoop();
    block();
}

class blocked_after_closing : public ::testing::TestWithParam<blocked> {};

TEST_P(blocked_after_closing, the_program_ends_all_the_same_with_the_endings_exit_code)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(end_by_signal_and_block(GetParam()), ::testing::ExitedWithCode(0),
                "did not end within [0-9]+ s of closing: it ends now");
}

INSTANTIATE_TEST_SUITE_P(program_ending_death, blocked_after_closing,
                         ::testing::Values(blocked::in_the_close, blocked::after_the_main_loop),
                         [](const ::testing::TestParamInfo<blocked>& info) {
                             return info.param == blocked::in_the_close ? "in_the_close" : "after_the_main_loop";
                         });

} // namespace
