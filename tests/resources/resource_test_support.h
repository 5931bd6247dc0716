#pragma once
// Helpers shared by the resource core tests: a fixture that tears the registry down after
// each test, a change procedure that records its calls, and a capture of log records.
#include "resources/qv_resource.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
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

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class temp_folder {
public:
    temp_folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_resource_test_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~temp_folder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    wxString wx_path() const { return wxString(path_.string()); }

private:
    std::filesystem::path path_;
};
