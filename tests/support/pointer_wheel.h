#pragma once
// Turns the pointer's wheel as a user does: real wheel events of the display server (XTest).
#include <wx/gdicmn.h>

namespace qv_test {

// Moves the pointer to `screen_point` and turns the wheel one step down (toward the end of a
// page); false when the display server cannot be reached.
bool wheel_one_step_down(const wxPoint& screen_point);

} // namespace qv_test
