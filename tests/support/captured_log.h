// Collects the log records written while it exists, for tests that check messages.
#pragma once

#include <wx/log.h>

#include <mutex>
#include <string>
#include <vector>

class captured_log : public wxLog {
public:
    struct record {
        wxLogLevel level;
        std::string text;
    };

    captured_log();
    ~captured_log() override;

    std::vector<record> records() const;
    // True when some record of that level contains `text`.
    bool contains(wxLogLevel level, const std::string& text) const;
    // Number of records of that level.
    std::size_t count(wxLogLevel level) const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    mutable std::mutex lock;
    std::vector<record> kept;
    wxLog* previous = nullptr;
    wxLogLevel previous_level = 0;
};
