#pragma once
// Helpers shared by GUI tests.
#include <wx/window.h>

namespace qv_test {

// Lets the toolkit process pending events until `window` is on screen (windows are realised asynchronously).
bool wait_until_shown(wxWindow* window, int max_ms = 5000);

// Runs pending events and idle processing a few times.
void flush_events();

// Shows a test's own top-level `window` and lets it settle on screen; destroys one and lets the
// toolkit finish with it.
void show_and_settle(wxWindow* window);
void destroy_and_settle(wxWindow* window);

// The window manager lays windows out in its own time: runs events until the client size of
// `window` has held over three rounds (at most about two seconds).
void wait_for_a_steady_size(wxWindow* window);

// Runs a main loop of its own for `ms` milliseconds, as the program's main loop runs.
void run_loop_for(int ms);

// Saves what the screen shows of `window` as a PNG at `path`; false when it could not.
bool save_window_picture(wxWindow* window, const wxString& path);

} // namespace qv_test
