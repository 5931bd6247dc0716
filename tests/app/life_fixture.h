#pragma once
// A started program life inside the test process: HOME and the working folder are temporary
// folders, the About box and the subsystems' objects are replaced by recorders.
#include "app/main_frame.h"
#include "app/program_life.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <string>
#include <vector>

namespace qv_test {

// Keeps the log records of a test (level and text).
class captured_log : public wxLog {
public:
    captured_log();
    ~captured_log() override;
    bool has(wxLogLevel level, const wxString& text) const;
    std::vector<std::pair<wxLogLevel, wxString>> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override;

private:
    wxLog* previous;
};

// The main frame has been destroyed and waits for the toolkit to delete it.
bool closing_pending();

class life_fixture {
public:
    life_fixture();
    ~life_fixture();

    // Starts with "quorvane" followed by `arguments`.
    bool start(const std::vector<wxString>& arguments = {});
    // Lets the toolkit delete a destroyed frame, then runs the exit routine.
    void finish();
    // Closes the frame as the close box does (the close can be vetoed).
    void close_frame();

    wxString make_folder(const wxString& name);
    void touch(const wxString& folder, const wxString& name);

    std::vector<std::string> calls;                    // hooks, in the order they ran
    std::vector<std::pair<int, wxString>> progress;    // progress values and messages
    program_life life;
    wxString home;
    bool finished = false;
};

} // namespace qv_test
