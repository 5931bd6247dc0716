#pragma once
// Turns the pointer's wheel as a user does: real wheel events of the display server (XTest).
#include <wx/gdicmn.h>

namespace qv_test {

enum class wheel_turn { up, down, left, right };

// Moves the pointer to `screen_point` and turns the wheel one step in `turn` (down: toward the end
// of a page; left and right: a sideways step); false when the display server cannot be reached.
bool wheel_one_step(const wxPoint& screen_point, wheel_turn turn);

inline bool wheel_one_step_down(const wxPoint& screen_point)
{
    return wheel_one_step(screen_point, wheel_turn::down);
}

// The same, returning once this program has handled the wheel's event (the toolkit scrolls a
// window in the handling of the event itself); false when it did not come within `limit_ms`.
bool wheel_one_step_handled(const wxPoint& screen_point, wheel_turn turn, long limit_ms = 20000);

} // namespace qv_test
