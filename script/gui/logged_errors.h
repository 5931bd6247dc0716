#pragma once
// The error records logged while an operation runs, for a script to name the reason of a
// failure in its own output. Every record still reaches the log target that was active before.
#include <wx/log.h>

class logged_errors final : public wxLog {
public:
    logged_errors();
    ~logged_errors() override;
    logged_errors(const logged_errors&) = delete;
    logged_errors& operator=(const logged_errors&) = delete;

    // The error texts in the order logged, each without its line ends, joined by "; ".
    wxString joined() const { return texts; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;

private:
    wxLog* previous;
    wxString texts;
};
