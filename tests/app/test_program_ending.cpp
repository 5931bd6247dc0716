// The ending's keeping of unsaved changes is never cut short by its own fallback: a keep that
// outlasts the fallback's wait (a slow disk, a loaded machine, the keep's own progress box
// running the main context) finishes before the program ends, and its result is the exit code.
#include "app/program_ending.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <glib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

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
    steps.without_display = [] {};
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

} // namespace
