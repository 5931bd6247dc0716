#pragma once
// The life of the program: start-up (every program-wide object in order, behind the About box
// and the progress dialog), the idle pump that drives devices and playback, the command line,
// the exit routine and the fatal-error path. The application object forwards to it; tests
// drive it directly.
#include "app/idle_pacer.h"
#include "resources/base_functor.h"

#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>
#include <memory>

class wxCloseEvent;
class wxIdleEvent;
class wxLog;
class wxProgressDialog;
class program_ending;

// The folder of the program's executable: the folder part of an absolute program path, else of
// the current directory joined with it when that names a file, else of the first match along
// PATH; empty when none is found.
wxString get_exec_dir(const wxString& program_path, const wxString& current_dir);

// The first free default data-file pair stub_N.qv / stub_N.qvi in `folder` (N from 1): returns N.
int first_free_data_file_number(const wxString& folder, const wxString& stub);

// True when the command line names a script to run: "-s" or "-sc" before the last element,
// or a *.txt file as the only element.
bool script_run_requested(const wxArrayString& command_line);
// True when the program closes after that script: an unattended run, with nobody to answer.
bool script_run_closes(const wxArrayString& command_line);

class program_life {
public:
    program_life();
    ~program_life();
    program_life(const program_life&) = delete;
    program_life& operator=(const program_life&) = delete;

    // Start-up with the command line (element 0 the program path). False only when the system
    // is refused.
    bool start(const wxArrayString& command_line);
    // Deletes what outlives the main window, in order; returns the exit code 0.
    int exit();
    // After a fatal fault, from the signal handler on whichever thread faulted: writes the
    // message to stderr and ends the process with `fatal_exit_code`. Nothing is torn down and
    // no window is shown: neither is safe inside a signal handler.
    [[noreturn]] static void fatal();
    static constexpr int fatal_exit_code = 3;

    // Watcher of the number of change procedures on RES_IDLE_EVENT.
    void idle_watchers_changed();
    // Raises RES_IDLE_EVENT twice per toolkit idle event while something listens to it.
    void on_idle(wxIdleEvent& event);
    bool idle_is_bound() const { return idle_bound; }
    // From any thread (a device's reader has a reading ready): the next pass comes at once.
    // Wake-ups that come before it runs bring one pass, and none walks the windows.
    void wake_idle_pass() { idle_pace.wake(); }

    // A script named on the command line ran and failed.
    bool script_run_failed() const { return script_failed; }

    // The end of the desktop session reaches the application object as the toolkit's session
    // events (from the session manager, inside whatever loop runs: a box may be open): a query
    // that can be refused closes the main window as the close box does (a Cancel refuses the
    // end); the end, or a query that cannot be refused, is the program's ending, as SIGTERM
    // is (program_ending.h): open boxes answered, unsaved changes kept, the window closed from
    // the main loop.
    void on_query_end_session(wxCloseEvent& event);
    void on_end_session(wxCloseEvent& event);
    // The exit code an ending by signal or by the display's loss calls for; -1 when there was
    // none.
    int ending_exit_code() const;

    // Opens or runs the last command-line element (start-up step after showing the frame).
    void open_command_line(const wxArrayString& command_line);

    // --- Seams for tests ----------------------------------------------------------------------
    // The start-up About box; the toolkit's generic About dialog by default.
    std::function<void()> show_about;
    // Called with each progress value and message of start-up.
    std::function<void(int value, const wxString& message)> progress_observer;
    // The area the main frame covers: the desktop's work area by default.
    wxRect frame_area;
    // The program's own path for RES_EXEC_DIR: the running executable by default.
    wxString program_path;
    // Whether start-up shows the frame (tests may keep it hidden).
    bool show_frame = true;

    // A command-line script run closes the start-up About box after this time, so that the
    // run never waits for a person.
    int about_closes_after_ms = 0;

    // The folders start-up settled on.
    wxString working_folder;
    wxString data_folder;

private:
    void set_up_folders(const wxArrayString& command_line, bool& dir_given);
    void report_progress(int value, const wxString& message, bool raise = true);
    void choose_data_folder(bool dir_given);
    void publish_default_names();
    void bind_idle(bool bind);
    void raise_idle_pass();
    void send_log_records_to_stderr();
    void listen_to_session_end(bool listen);
    void listen_to_endings();
    void end_with_the_session();

    bool script_failed = false;
    bool unattended_run_unfinished = false;
    bool logging_to_stderr = false;
    wxLog* log_before_script = nullptr;
    bool session_listened = false;
    std::unique_ptr<program_ending> ending;

    bool idle_bound = false;
    idle_pacer idle_pace{[this] { raise_idle_pass(); }};
    pmf_functor<program_life>* idle_watcher = nullptr;
    wxProgressDialog* progress = nullptr;
};

// The one program life of the running program.
extern program_life* the_program;
