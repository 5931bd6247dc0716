#include "gui_test_support.h"

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

namespace qv_test {

bool wait_until_shown(wxWindow* window, int max_ms)
{
    wxStopWatch watch;
    while (!window->IsShownOnScreen() && watch.Time() < max_ms) {
        wxYield();
        wxMilliSleep(5);
    }
    return window->IsShownOnScreen();
}

void flush_events()
{
    for (int i = 0; i < 5; ++i) {
        wxYield();
        wxTheApp->ProcessIdle();
    }
}

} // namespace qv_test
