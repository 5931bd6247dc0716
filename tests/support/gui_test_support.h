#pragma once
// Helpers shared by GUI tests.
#include <wx/window.h>

namespace qv_test {

// Lets the toolkit process pending events until `window` is on screen (windows are realised asynchronously).
bool wait_until_shown(wxWindow* window, int max_ms = 5000);

// Runs pending events and idle processing a few times.
void flush_events();

// Saves what the screen shows of `window` as a PNG at `path`; false when it could not.
bool save_window_picture(wxWindow* window, const wxString& path);

} // namespace qv_test
