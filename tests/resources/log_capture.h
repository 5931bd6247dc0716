#pragma once
// Collects the toolkit's log messages while in scope, so tests can check what was reported.
#include <wx/log.h>

#include <vector>

class log_capture : public wxLog {
public:
    struct entry {
        wxLogLevel level;
        wxString text;
    };

    log_capture() : previous_(wxLog::SetActiveTarget(this)) {}
    ~log_capture() override { wxLog::SetActiveTarget(previous_); }

    // Number of messages at `level` with exactly this text.
    int count(wxLogLevel level, const wxString& text) const
    {
        int n = 0;
        for (const entry& e : entries) {
            n += (e.level == level && e.text == text) ? 1 : 0;
        }
        return n;
    }

    std::vector<entry> entries;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        entries.push_back({level, msg});
    }

private:
    wxLog* previous_;
};
