#pragma once
// What the data-set and template files show the user and tell the main window, behind an
// interface: the window installs its toolkit implementation at start-up; without one
// (command-line tools, tests) progress is not shown and notices go to the log.
#include <functional>
#include <memory>

#include <wx/string.h>

// One progress dialog, closed (with the busy cursor ended) when the object is destroyed.
class file_progress {
public:
    virtual ~file_progress() = default;
    // Sets the value (0 .. maximum) and the message.
    virtual void update(int value, const wxString& message) = 0;
    // Indeterminate progress, message unchanged.
    virtual void pulse() = 0;
};

struct progress_request {
    wxString title;
    wxString message;
    int maximum = 100;
    bool application_modal = true;
    bool show_times = true;  // elapsed, estimated and remaining time
};

class file_ui {
public:
    virtual ~file_ui() = default;
    // Shows the busy cursor and a progress dialog.
    virtual std::unique_ptr<file_progress> open_progress(const progress_request& request) = 0;
    // A modal message captioned "Warning" with an OK button, parented to the main window.
    virtual void show_warning_notice(const wxString& text) = 0;
    // The data set's landmarks and curves were emptied or replaced: the Landmarks page
    // re-lists them.
    virtual void segmentation_lists_changed() = 0;
    // The toolbar's frame-count text shows this count (rate unchanged).
    virtual void show_frame_count(long frames) = 0;
    // Another program has held `folder` for a while (its save is under way, stopped or hung):
    // says so and lets the user wait on (true) or give up (false); `is_free` tells whether
    // the wait has ended meanwhile. Without a window the wait is given up at once. The lock
    // logs a give-up that holds (the lock may have come just as the user gave up).
    virtual bool wait_for_busy_folder(const wxString& folder, const std::function<bool()>& is_free) = 0;
};

// Installs the window's implementation (none returns to the silent default); the caller
// keeps ownership.
void install_file_ui(file_ui* ui);
file_ui& current_file_ui();
