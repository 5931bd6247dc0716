#pragma once
// What the import shows the user, behind an interface: the main window installs its toolkit
// implementation at start-up; without one, progress is not shown, the first series is taken
// and questions are answered No.
#include <wx/string.h>

#include <memory>
#include <vector>

class import_progress {
public:
    virtual ~import_progress() = default;
    // Indeterminate progress with a new message; false when the user cancelled.
    virtual bool pulse(const wxString& message) = 0;
    // False when the user cancelled.
    virtual bool update(int value, const wxString& message) = 0;
};

struct import_progress_request {
    wxString title;
    wxString message;
    int maximum = 100;
    bool can_cancel = false;
    bool show_times = false;  // elapsed, estimated and remaining time
};

class import_ui {
public:
    virtual ~import_ui() = default;
    virtual std::unique_ptr<import_progress> open_progress(const import_progress_request& request) = 0;
    // A single-choice list; the chosen index, or -1 when cancelled.
    virtual int choose(const wxString& title, const wxString& question, const std::vector<wxString>& lines) = 0;
    // A Yes/No question with a question icon; true for Yes.
    virtual bool ask_yes_no(const wxString& question, const wxString& title) = 0;
};

// Installs (or, with none, removes) the window's implementation; the caller keeps ownership.
void install_import_ui(import_ui* ui);
import_ui& current_import_ui();
