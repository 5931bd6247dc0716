#pragma once
// Helpers shared by the resource core tests: a fixture that tears the registry down after
// each test, a change procedure that records its calls, and a capture of log records.
#include "resources/qv_resource.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Every test starts with an empty registry and an idle pass, and leaves them so.
class resource_test : public testing::Test {
protected:
    void TearDown() override { base_res_t::delete_all_resources(); }
};

// A change procedure (or watcher) that appends its label to a shared call log, then runs
// an optional action.
class recording_proc final : public base_functor {
public:
    recording_proc(std::vector<std::string>& calls, std::string label, std::function<void()> action = {})
        : calls_(calls), label_(std::move(label)), action_(std::move(action))
    {
    }

    void operator()() override
    {
        calls_.push_back(label_);
        if (action_)
            action_();
    }

    void set_action(std::function<void()> action) { action_ = std::move(action); }

private:
    std::vector<std::string>& calls_;
    std::string label_;
    std::function<void()> action_;
};

// Collects every log record made while it exists, instead of printing it.
class log_capture {
public:
    struct record {
        wxLogLevel level;
        wxString text;
    };

    log_capture() : previous_(wxLog::SetActiveTarget(new collector(records_))) {}
    ~log_capture() { delete wxLog::SetActiveTarget(previous_); }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    const std::vector<record>& records() const { return records_; }

    bool contains(wxLogLevel level, const wxString& text) const
    {
        for (const record& r : records_) {
            if (r.level == level && r.text == text)
                return true;
        }
        return false;
    }

private:
    class collector final : public wxLog {
    public:
        explicit collector(std::vector<record>& records) : records_(records) {}

    protected:
        void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
        {
            records_.push_back({level, msg});
        }

    private:
        std::vector<record>& records_;
    };

    std::vector<record> records_;
    wxLog* previous_;
};
