#pragma once
// What a running script needs of the program, each behind a small interface, so that the
// language and the runner work without windows.
#include <wx/string.h>

#include <vector>

// Where report lines go: the Scripts page's output box, stderr in an unattended run.
class script_output {
public:
    virtual ~script_output() = default;
    virtual void append(const wxString& line) = 0;
};

// Calls the program's operations by label. Outcomes come back through
// RES_SCRIPT_WRITE_MESSAGE, whose first word grades them.
class script_executor {
public:
    virtual ~script_executor() = default;
    virtual void call_function(const wxString& label, const std::vector<wxString>& arguments) = 0;
    // Lets the toolkit process pending events; with input blocked only the progress
    // display takes user input meanwhile.
    virtual void yield(bool block_user_input) = 0;
    // Shows the view page as the Visual menu does, so that the page-change handler sets up the
    // page's engines and views; empty on success, else what stood in the way.
    virtual wxString show_view_page(long page) = 0;
};

// The entries of the choices a loop walks and a results row names.
class script_choice_names {
public:
    virtual ~script_choice_names() = default;
    // Entries of the current-object choice, in choice order.
    virtual std::vector<wxString> object_names() = 0;
    // Entries of the current-surface choice after its leading "(none)".
    virtual std::vector<wxString> surface_names() = 0;
    // The current surface's text; empty when nothing is selected.
    virtual wxString selected_surface() = 0;
};

// The cancellable progress display of a run.
class script_progress {
public:
    virtual ~script_progress() = default;
    virtual void open() = 0;
    // value in 0..9999 of 10000; false once the user has asked to cancel.
    virtual bool update(int value) = 0;
    virtual void close() = 0;
};

struct script_services {
    script_output& output;
    script_executor& executor;
    script_choice_names& choices;
    script_progress& progress;
};
