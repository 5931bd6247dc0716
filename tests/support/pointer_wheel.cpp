#include "pointer_wheel.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qv_test {

namespace {

// Sees every wheel event of the program while it lives, before any window handles it.
class wheel_events_seen : public wxEventFilter {
public:
    wheel_events_seen() { wxEvtHandler::AddFilter(this); }
    ~wheel_events_seen() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MOUSEWHEEL)
            seen = true;
        return Event_Skip;
    }

    bool seen = false;
};

} // namespace

bool wheel_one_step(const wxPoint& screen_point, wheel_turn turn)
{
    // The server's buttons 4 to 7 are the wheel turned one step up, down, left and right.
    const unsigned button = 4 + static_cast<unsigned>(turn);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XTestFakeMotionEvent(display, -1, screen_point.x, screen_point.y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool wheel_one_step_handled(const wxPoint& screen_point, wheel_turn turn, long limit_ms)
{
    wheel_events_seen wheel;
    if (!wheel_one_step(screen_point, turn))
        return false;
    // The filter hears the event inside the toolkit's dispatch of it: once the yield that
    // dispatched it returns, its handling is over.
    wxStopWatch watch;
    while (!wheel.seen && watch.Time() < limit_ms) {
        wxTheApp->Yield(true);
        if (!wheel.seen)
            wxMilliSleep(2);
    }
    return wheel.seen;
}

} // namespace qv_test
