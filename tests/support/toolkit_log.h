#pragma once
// Hears the toolkit's own log (GTK, GDK, GLib and the rest, all written through GLib's log
// writer) while it exists: its critical messages are kept for the test to check, and every
// message is still written out as before. One at a time.
#include <string>

class toolkit_log {
public:
    toolkit_log();
    ~toolkit_log();
    toolkit_log(const toolkit_log&) = delete;
    toolkit_log& operator=(const toolkit_log&) = delete;

    // The critical messages so far, one line each ("Gtk-CRITICAL: ...").
    const std::string& criticals() const { return criticals_; }

    void keep_critical(const std::string& domain, const std::string& message);

private:
    std::string criticals_;
};
