/*
 * Stands in as the active log target while it lives, so nested objects must end in reverse order.
 */
#include "script/gui/logged_errors.h"

logged_errors::logged_errors() : previous(wxLog::SetActiveTarget(this)) {}

logged_errors::~logged_errors()
{
    wxLog::SetActiveTarget(previous);
}

void logged_errors::DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info)
{
    // Lower levels are graver: this takes errors and fatal errors, not warnings.
    if (level <= wxLOG_Error) {
        wxString text = message;
        text.Trim(true).Trim(false);
        text.Replace("\n", " ");
        if (!text.empty())
            texts += (texts.empty() ? "" : "; ") + text;
    }
    if (previous != nullptr)
        previous->LogRecord(level, message, info);
}
