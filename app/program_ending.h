#pragma once
// Every ending the program can see, in one place: the catchable signals that end a program
// (SIGTERM and SIGHUP, how the desktop session's end and the system's shutdown reach it here;
// SIGINT and SIGQUIT from the starting terminal; SIGPWR; SIGXCPU), the session manager's end of
// the desktop session and the loss of the display.
// Whatever box is open then is answered with what changes nothing and no new box opens; once
// the main loop runs alone again, the unsaved changes go to a new file pair that replaces
// nothing, named on stderr, and the main window closes. Should the program not get back to its
// main loop within a few seconds, the changes are kept from where it is and it ends at once;
// should it not end within as many seconds of closing (its main thread blocked in the window's
// or the devices' teardown), a watchdog thread ends it.
//
// A signal reaches the program through a pipe that a GLib source of the main context watches,
// so the ending runs under every loop: GTK's message boxes and file choosers, the toolkit's
// modal dialogs and progress boxes. The display's loss arrives inside Xlib's I/O error handler,
// which keeps the changes there, showing no window, and ends the program.
//
// Exit codes: 0 ended and nothing unsaved lost; 1 the display was lost (the changes kept) or an
// unattended script run was cut short or had failed; 4 ended by either road while changes could
// not be written.
#include "app/ending_watchdog.h"
#include "app/open_boxes.h"

#include <functional>

class program_ending {
public:
    struct steps {
        // Nobody is left to read a message box: log records go to stderr.
        std::function<void()> log_to_stderr;
        // Keeps the unsaved changes; false when changes there were could not be written.
        std::function<bool()> keep_unsaved;
        // Closes the main window without a question.
        std::function<void()> close;
        // Nobody is left to watch a window: the keep shows no progress box (drawn on a loaded
        // machine it took most of the ending's time) and the display may be gone.
        std::function<void()> without_windows;
        // An unattended run that the ending cut short or that failed: its caller reads the
        // exit code as the run's result.
        std::function<bool()> run_unfinished;
    };

    static constexpr int display_lost_exit_code = 1;
    // As a command-line script that fails.
    static constexpr int run_unfinished_exit_code = 1;
    static constexpr int changes_lost_exit_code = 4;
    // How long the ending waits for the main loop before it ends the program from where it is,
    // and again for the program to end once its window closes.
    static constexpr unsigned fallback_seconds = 5;

    explicit program_ending(steps actions);
    ~program_ending();
    program_ending(const program_ending&) = delete;
    program_ending& operator=(const program_ending&) = delete;

    // From now on the signals and the display's loss end the program this way; SIGPIPE is
    // ignored (a closed reader is an error of the write, not an end).
    void listen();

    bool begun() const { return began; }
    // From Xlib, when the connection to the display breaks.
    void display_gone();
    // The desktop session ends (the session manager's word, which no box may refuse).
    void session_ended();
    // The process's exit code once an ending began; -1 before.
    int exit_code() const;

private:
    friend struct ending_callbacks;

    void begin(int cause);
    bool close_from_the_main_loop();
    [[noreturn]] void end_from_where_it_is();
    void keep_unsaved_once();
    void listen_to_display();

    steps actions;
    new_box_refusal refusal;
    ending_watchdog after_closing;
    bool listening = false;
    bool began = false;
    bool display_lost = false;
    bool kept = false;
    bool keeping = false;
    bool kept_whole = true;
    bool closed = false;
    unsigned pipe_source = 0;
    unsigned poll_source = 0;
    unsigned fallback_source = 0;
};
