#include "pointer_wheel.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qv_test {

bool wheel_one_step_down(const wxPoint& screen_point)
{
    // The server's fifth button is the wheel turned down one step.
    constexpr unsigned wheel_down = 5;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XTestFakeMotionEvent(display, -1, screen_point.x, screen_point.y, CurrentTime);
    XTestFakeButtonEvent(display, wheel_down, True, CurrentTime);
    XTestFakeButtonEvent(display, wheel_down, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

} // namespace qv_test
