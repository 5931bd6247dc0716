#include "toolkit_log.h"

#include <glib.h>

#include <cstring>

namespace {

toolkit_log* listening = nullptr;

std::string field_value(const GLogField& field)
{
    if (field.value == nullptr)
        return {};
    const auto* text = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(field.length));
}

GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    if (listening != nullptr && (level & G_LOG_LEVEL_CRITICAL)) {
        std::string domain, message;
        for (gsize k = 0; k < count; ++k) {
            if (std::strcmp(fields[k].key, "GLIB_DOMAIN") == 0)
                domain = field_value(fields[k]);
            else if (std::strcmp(fields[k].key, "MESSAGE") == 0)
                message = field_value(fields[k]);
        }
        listening->keep_critical(domain, message);
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

} // namespace

toolkit_log::toolkit_log()
{
    // GLib takes one writer for the life of the process.
    static const bool installed = [] {
        g_log_set_writer_func(write, nullptr, nullptr);
        return true;
    }();
    (void)installed;
    listening = this;
}

toolkit_log::~toolkit_log()
{
    listening = nullptr;
}

void toolkit_log::keep_critical(const std::string& domain, const std::string& message)
{
    criticals_ += domain + "-CRITICAL: " + message + "\n";
}
