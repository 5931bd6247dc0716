// Test main for GUI tests under a (virtual) X display.
// Order matters: gtest first, listing without a display (test discovery at build time), then the toolkit.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>

#include <cstdlib>
#include <string>

#include "gui_test_support.h"

namespace {

// An unexpected modal dialog fails the test instead of hanging it.
class unexpected_dialog_hook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        ADD_FAILURE() << "unexpected modal dialog: " << dialog->GetTitle().utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

void report_assert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

bool only_listing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0)
            return true;
    return false;
}

// tools/ctest-displays runs a pool of virtual displays and CTest gives each GUI test one of them
// ("id:<display number>,slots:1"); children the test starts inherit it. Without one (a test run
// by hand) the test uses $DISPLAY.
void use_the_display_ctest_assigned()
{
    const char* assigned = std::getenv("CTEST_RESOURCE_GROUP_0_XDISPLAY");
    if (!assigned)
        return;
    const std::string text = assigned;
    const auto id = text.find("id:");
    if (id == std::string::npos)
        return;
    const auto end = text.find(',', id);
    const std::string display = ":" + text.substr(id + 3, end == std::string::npos ? end : end - id - 3);
    setenv("DISPLAY", display.c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Decide before InitGoogleTest, which takes the gtest flags out of argv.
    const bool listing = only_listing(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

    use_the_display_ctest_assigned();
    wxSetAssertHandler(report_assert);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit: is there a display?\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    unexpected_dialog_hook last_resort;
    last_resort.Register();

    // The tests run outside the main loop. Without an active loop a progress dialog makes a
    // temporary one of its own and may leave it active after deleting it, so that the next yield
    // writes into freed memory; a loop of the tests' own stays active throughout instead.
    int result = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        result = RUN_ALL_TESTS();
    }

    last_resort.Unregister();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
