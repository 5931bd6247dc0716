#pragma once
// Hears the toolkit's own log (GTK, GDK, GLib and the rest, all written through GLib's log
// writer) from the start of the process: its writer is put in place before main, so that the
// toolkit's start is heard too. Every message of every level and domain is kept, and still
// written out as before. The debug and info messages a plain start does not show (GLib shows
// those of the domains G_MESSAGES_DEBUG names) are kept apart: the toolkit itself writes
// thousands of them as it reads its themes and icons.
#include <string>

class toolkit_log {
public:
    // Every message heard since the process started that GLib shows, one line each
    // ("Gtk-WARNING: ...").
    static std::string messages();
    // The critical ones among them.
    static std::string criticals();
    // The debug and info messages heard that GLib did not show.
    static std::string unshown();
};
