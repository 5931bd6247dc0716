/*
 * Swaps itself in as the active wxWidgets log target for its lifetime, at the highest log level,
 * and keeps a copy of each record it is handed. Writer and readers share one mutex, and records()
 * returns a copy that later messages do not change.
 */
#include "captured_log.h"

captured_log::captured_log()
{
    previous = wxLog::SetActiveTarget(this);
    previous_level = wxLog::GetLogLevel();
    wxLog::SetLogLevel(wxLOG_Max);
    wxLog::SetVerbose(true);
}

captured_log::~captured_log()
{
    // Putting the old target back does not delete this one, which its owner destroys.
    wxLog::SetActiveTarget(previous);
    wxLog::SetLogLevel(previous_level);
}

std::vector<captured_log::record> captured_log::records() const
{
    std::lock_guard<std::mutex> hold(lock);
    return kept;
}

bool captured_log::contains(wxLogLevel level, const std::string& text) const
{
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& r : kept)
        if (r.level == level && r.text.find(text) != std::string::npos)
            return true;
    return false;
}

std::size_t captured_log::count(wxLogLevel level) const
{
    std::lock_guard<std::mutex> hold(lock);
    std::size_t n = 0;
    for (const auto& r : kept)
        n += r.level == level ? 1 : 0;
    return n;
}

void captured_log::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    std::lock_guard<std::mutex> hold(lock);
    kept.push_back({level, msg.ToStdString()});
}
