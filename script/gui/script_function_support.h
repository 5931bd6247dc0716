#pragma once
// What the script functions share: their outcome lines on RES_SCRIPT_WRITE_MESSAGE, the test
// of a reslice view's engine, lookups in the pages' choices and the check that a file was
// really written.
#include <wx/string.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>

class wxChoice;
class wxWindow;

// Writes one outcome and commits it at once, so the runner grades it before the next one.
void report_script_outcome(const wxString& message);
// "MESSAGE run " and the label.
void report_script_done(const wxString& label);
// "ERROR" followed by the text, which begins with a blank.
void report_script_failure(const wxString& text);

// True while reslice entry `entry` has an engine, that is while its view page is selected.
bool reslice_entry_active(int entry);
// Reports " Window not currently active for " and the label unless the entry is active.
bool require_reslice_entry(int entry, const wxString& label);

// The first item equal to the text, ignoring case; -1 when there is none or no choice.
int find_choice_item(const wxChoice* choice, const wxString& text);
// Reports " <label> is currently disabled." unless the control exists and is enabled itself.
bool require_enabled(const wxWindow* control, const wxString& label);

// Remembers a file's state before a save, to tell afterwards whether the save wrote it.
class written_file_check {
public:
    explicit written_file_check(const wxString& path);
    // True when the file exists and is new, replaced or rewritten since.
    bool written() const;

private:
    // Inode, size and modification time in nanoseconds.
    using file_state = std::tuple<unsigned long long, long long, long long>;
    std::optional<file_state> state() const;

    std::string path;
    std::optional<file_state> before;
};
