#include "app/program_ending.h"

#include <wx/evtloop.h>
#include <wx/log.h>

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPWR, SIGXCPU};
// Written to the pipe for the display's loss; a signal writes its own number.
constexpr unsigned char display_lost_cause = 0;
// Beyond every signal's number: the session manager ended the desktop session.
constexpr unsigned char session_end_cause = 255;
// How often the ending looks whether the main loop runs alone again.
constexpr unsigned poll_interval_ms = 50;

int ending_pipe[2] = {-1, -1};
program_ending* listening_ending = nullptr;

// Async-signal-safe: one byte into a non-blocking pipe; a full pipe already holds an ending.
void on_ending_signal(int signal)
{
    const int saved_errno = errno;
    const auto cause = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(ending_pipe[1], &cause, 1);
    errno = saved_errno;
}

// Xlib calls this when the connection to the display breaks. GTK would go on with the failed
// replies and fault, so the changes are kept from here, showing no window, and the program ends.
int on_display_io_error(Display*)
{
    if (listening_ending != nullptr)
        listening_ending->display_gone();
    return 0;
}

void on_display_io_error_exit(Display*, void*) {}

bool open_ending_pipe()
{
    if (ending_pipe[0] >= 0)
        return true;
    if (::pipe2(ending_pipe, O_CLOEXEC | O_NONBLOCK) == 0)
        return true;
    wxLogError("The program cannot watch for the signals that end it (%s): they will end it at once.",
               std::strerror(errno));
    return false;
}

wxString cause_name(int cause)
{
    if (cause == display_lost_cause)
        return "the loss of its display";
    if (cause == session_end_cause)
        return "the end of the desktop session";
    const char* abbreviation = sigabbrev_np(cause);
    return abbreviation ? wxString("SIG") + abbreviation : wxString::Format("signal %d", cause);
}

// The main loop dispatches this source itself, outside every dialog's, menu's or yield's loop.
bool main_loop_runs_alone()
{
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return loop && loop->IsMain() && !loop->IsYielding() && g_main_depth() <= 1;
}

} // namespace

// The GLib sources' callbacks, with GLib's own signatures.
struct ending_callbacks {
    static gboolean on_pipe(gint fd, GIOCondition, gpointer self)
    {
        unsigned char causes[16];
        const ssize_t count = ::read(fd, causes, sizeof causes);
        auto* ending = static_cast<program_ending*>(self);
        for (ssize_t i = 0; i < count; ++i)
            ending->begin(causes[i]);
        return G_SOURCE_CONTINUE;
    }

    static gboolean on_poll(gpointer self)
    {
        auto* ending = static_cast<program_ending*>(self);
        if (!ending->close_from_the_main_loop())
            return G_SOURCE_CONTINUE;
        ending->poll_source = 0;
        return G_SOURCE_REMOVE;
    }

    static gboolean on_fallback(gpointer self)
    {
        auto* ending = static_cast<program_ending*>(self);
        // Once the window has closed, the watchdog times the rest from the closing.
        if (ending->closed) {
            ending->fallback_source = 0;
            return G_SOURCE_REMOVE;
        }
        // A keep under way (its progress box lets this source run) is let finish: cut short, it
        // would leave no pair while the exit code said nothing was lost.
        if (ending->keeping)
            return G_SOURCE_CONTINUE;
        ending->fallback_source = 0;
        ending->end_from_where_it_is();
    }
};

program_ending::program_ending(steps actions) : actions(std::move(actions)) {}

program_ending::~program_ending()
{
    if (!listening)
        return;
    for (const int signal : ending_signals)
        std::signal(signal, SIG_DFL);
    for (const unsigned source : {pipe_source, poll_source, fallback_source})
        if (source != 0)
            g_source_remove(source);
    if (listening_ending == this)
        listening_ending = nullptr;
}

void program_ending::display_gone()
{
    begin(display_lost_cause);
}

void program_ending::session_ended()
{
    begin(session_end_cause);
}

void program_ending::listen()
{
    if (listening || !open_ending_pipe())
        return;
    listening = true;
    listening_ending = this;
    pipe_source = g_unix_fd_add(ending_pipe[0], G_IO_IN, &ending_callbacks::on_pipe, this);
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : ending_signals)
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    listen_to_display();
}

void program_ending::listen_to_display()
{
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return;
    // In place of GDK's handler, which ends the process with exit code 1 and nothing kept.
    XSetIOErrorHandler(on_display_io_error);
    XSetIOErrorExitHandler(GDK_DISPLAY_XDISPLAY(display), on_display_io_error_exit, nullptr);
}

void program_ending::begin(int cause)
{
    display_lost = display_lost || cause == display_lost_cause;
    if (began)
        return;
    began = true;
    actions.log_to_stderr();
    wxLogMessage("Quorvane is ending on %s: open boxes are cancelled and unsaved changes kept.", cause_name(cause));
    actions.without_windows();
    // Without a display no box can be answered nor a window closed: the changes are kept from
    // here, outside Xlib, and the program ends.
    if (display_lost)
        end_from_where_it_is();
    refusal.engage();
    answer_open_boxes();
    poll_source = g_timeout_add(poll_interval_ms, &ending_callbacks::on_poll, this);
    fallback_source = g_timeout_add_seconds(fallback_seconds, &ending_callbacks::on_fallback, this);
}

// A box opened before the refusal was engaged, or a loop of a progress box, may still run:
// the changes are kept and the window closed only from the main loop, so that nothing is
// pulled from under a box's caller.
bool program_ending::close_from_the_main_loop()
{
    if (closed)
        return true;
    if (!main_loop_runs_alone()) {
        answer_open_boxes();
        return false;
    }
    keep_unsaved_once();
    closed = true;
    after_closing.start(std::chrono::seconds(fallback_seconds),
                        wxString::Format(wxString("Quorvane did not end within %u s of closing: it ends now.\n"),
                                         fallback_seconds)
                            .utf8_string(),
                        exit_code());
    actions.close();
    return true;
}

void program_ending::keep_unsaved_once()
{
    if (kept)
        return;
    kept = true;
    keeping = true;
    kept_whole = actions.keep_unsaved();
    keeping = false;
}

// The display is gone or the program did not get back to its main loop: keep the changes from
// where it is and end.
void program_ending::end_from_where_it_is()
{
    if (!display_lost)
        wxLogWarning("Quorvane did not get back to its main loop within %u s of the ending: it ends from where it is.",
                     fallback_seconds);
    keep_unsaved_once();
    std::fflush(nullptr);
    std::_Exit(exit_code());
}

int program_ending::exit_code() const
{
    if (!began)
        return -1;
    if (!kept_whole)
        return changes_lost_exit_code;
    if (display_lost)
        return display_lost_exit_code;
    return actions.run_unfinished && actions.run_unfinished() ? run_unfinished_exit_code : 0;
}
