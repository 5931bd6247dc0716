// Test main for GUI tests under a (virtual) X display.
// Order matters: gtest first, listing without a display (test discovery at build time), then the toolkit.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "display_pool.h"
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

// On a loaded machine the toolkit now and then failed to start on a display of the pool that
// served the other tests well: it is given a few more tries, a second apart, before the test
// fails. Its own messages go to standard error, to say why.
bool start_the_toolkit(int& argc, char** argv, bool display_of_the_pool)
{
    using namespace std::chrono_literals;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const char* display = std::getenv("DISPLAY");
    const int attempts = display_of_the_pool ? 5 : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        wxApp::SetInstance(new wxApp);
        if (wxEntryStart(argc, argv)) {
            if (attempt > 1)
                fprintf(stderr, "the toolkit started on display %s at attempt %d\n", display, attempt);
            return true;
        }
        fprintf(stderr, "cannot start the toolkit on display %s: is there a display?\n", display ? display : "(none)");
        if (attempt < attempts)
            std::this_thread::sleep_for(1s);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Decide before InitGoogleTest, which takes the gtest flags out of argv.
    const bool listing = only_listing(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

    const bool display_of_the_pool = take_a_display_from_the_pool();
    wxSetAssertHandler(report_assert);
    if (!start_the_toolkit(argc, argv, display_of_the_pool))
        return 1;
    wxTheApp->CallOnInit();
    // The toolkit's start puts its own log target in place, which shows errors in message boxes.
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
