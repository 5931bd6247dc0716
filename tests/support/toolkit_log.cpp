/*
 * Places a writer function in GLib's structured logging that records each message and then hands
 * it on to the default writer. The writer turns the message's fields into one line and files it by
 * whether GLib would show it, with a further copy for severe ones. Messages may come from more
 * than one thread, so the texts are shared under a mutex, and the accessors return copies made
 * while holding it.
 */
#include "toolkit_log.h"

#include <glib.h>

#include <cstring>
#include <mutex>

namespace {

struct heard_lines {
    std::mutex lock;
    std::string shown, criticals, unshown;
};

// A function-local static is built on first use, so it is ready even for a message that comes
// while other static objects are still being set up.
heard_lines& heard()
{
    static heard_lines lines;
    return lines;
}

std::string field_value(const GLogField& field)
{
    if (field.value == nullptr)
        return {};
    const auto* text = static_cast<const char*>(field.value);
    // A negative length marks a zero-terminated string; otherwise the length counts the bytes, and
    // no terminator may be assumed.
    return field.length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(field.length));
}

// Tests single bits from the most severe down, because the value can carry other flags beside the
// level.
const char* level_name(GLogLevelFlags level)
{
    if (level & G_LOG_LEVEL_ERROR)
        return "ERROR";
    if (level & G_LOG_LEVEL_CRITICAL)
        return "CRITICAL";
    if (level & G_LOG_LEVEL_WARNING)
        return "WARNING";
    if (level & G_LOG_LEVEL_MESSAGE)
        return "Message";
    if (level & G_LOG_LEVEL_INFO)
        return "INFO";
    return "DEBUG";
}

GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    std::string domain = "(no domain)", message;
    for (gsize k = 0; k < count; ++k) {
        if (std::strcmp(fields[k].key, "GLIB_DOMAIN") == 0)
            domain = field_value(fields[k]);
        else if (std::strcmp(fields[k].key, "MESSAGE") == 0)
            message = field_value(fields[k]);
    }
    const std::string line = domain + "-" + level_name(level) + ": " + message + "\n";
    {
        heard_lines& lines = heard();
        const std::lock_guard<std::mutex> hold(lines.lock);
        // The placeholder domain is turned back into null, so GLib judges the message as one
        // without a domain.
        if (g_log_writer_default_would_drop(level, domain == "(no domain)" ? nullptr : domain.c_str()))
            lines.unshown += line;
        else
            lines.shown += line;
        // Errors count here as well as criticals, and the line is also in one of the two other
        // texts.
        if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR))
            lines.criticals += line;
    }
    // Called after the lock is released, so writing the message out does not hold up readers.
    return g_log_writer_default(level, fields, count, nullptr);
}

// GLib takes one writer for the life of the process, before its first message.
[[maybe_unused]] const bool installed = [] {
    g_log_set_writer_func(write, nullptr, nullptr);
    return true;
}();

} // namespace

std::string toolkit_log::messages()
{
    heard_lines& lines = heard();
    const std::lock_guard<std::mutex> hold(lines.lock);
    return lines.shown;
}

std::string toolkit_log::criticals()
{
    heard_lines& lines = heard();
    const std::lock_guard<std::mutex> hold(lines.lock);
    return lines.criticals;
}

std::string toolkit_log::unshown()
{
    heard_lines& lines = heard();
    const std::lock_guard<std::mutex> hold(lines.lock);
    return lines.unshown;
}
