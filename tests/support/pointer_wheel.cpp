#include "pointer_wheel.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qv_test {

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

} // namespace qv_test
