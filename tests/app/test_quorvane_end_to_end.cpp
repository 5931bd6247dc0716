// The real program under the virtual display: the About box is dismissed with a key press, the
// main window is closed as a window manager's close button does, and the settings file is left
// behind with every setting.
#include "running_program.h"

#include <wx/fileconf.h>
#include <wx/filename.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;
using qv_test::find_window;
using qv_test::request_close;
using qv_test::running_program;
using qv_test::wait_for_exit;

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

TEST_F(running_program, a_fatal_signal_ends_with_exit_code_3_and_a_message_on_stderr_without_a_window)
{
    kill(child, SIGSEGV);
    // Nobody may have to answer anything: a window of the fatal error fails the test, and the
    // program must end by itself.
    bool window_seen = false;
    const int status =
        wait_for_exit(child, 30s, [&] { window_seen = window_seen || find_window("Fatal error") != 0; });
    child = 0;
    EXPECT_EQ(status, 3);
    EXPECT_FALSE(window_seen);
    EXPECT_NE(program_errors().find("Fatal error in Quorvane: There has been a fatal error and Quorvane must now close.\n"),
              std::string::npos);
}

} // namespace
