// The real program under the virtual display: the About box is dismissed with a key press, the
// main window is closed as a window manager's close button does, and the settings file is left
// behind with every setting.
#include "running_program.h"

#include <wx/fileconf.h>
#include <wx/filename.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;
using qv_test::request_close;
using qv_test::running_program;
using qv_test::wait_for_exit;
using qv_test::wait_for_window;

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

TEST_F(running_program, a_fatal_signal_is_reported_and_ends_with_exit_code_3)
{
    kill(child, SIGSEGV);
    const unsigned long message = wait_for_window("^Fatal error in Quorvane$", 30s);
    ASSERT_NE(message, 0u) << "the fatal-error message did not appear";
    press_return_on(message);
    EXPECT_EQ(wait_for_exit(child, 30s), 3);
    child = 0;
}

} // namespace
