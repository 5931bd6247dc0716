#pragma once
// Shared by the acquisition tests: a fixture with the resource record and a manual program
// clock, a change procedure that counts and acts, a capture of log records, and a fake
// image-source back end that writes down what the front asks of it.
#include "acquisition/frame_publication.h"
#include "acquisition/image_source_backend.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Every test gets a fresh resource record, an empty source list and a program clock that
// moves only when told to.
class acquisition_test : public testing::Test {
protected:
    static constexpr std::uint64_t clock_start = 100'000'000;  // 10 s

    acquisition_test()
    {
        auto source = std::make_unique<manual_tick_source>(clock_start);
        clock = source.get();
        program_clock = new timestamp(std::move(source));
        res = new resource_record();
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
    }
    ~acquisition_test() override
    {
        delete res;
        res = nullptr;
        delete program_clock;
        program_clock = nullptr;
    }

    manual_tick_source* clock = nullptr;
};

// A change procedure that counts its calls and runs an optional action.
class counting_proc final : public base_functor {
public:
    explicit counting_proc(std::function<void()> action = {}) : action_(std::move(action)) {}
    void operator()() override
    {
        ++calls;
        if (action_)
            action_();
    }
    int calls = 0;

private:
    std::function<void()> action_;
};

// Collects the log records made while it exists (from any thread).
class log_catcher {
public:
    log_catcher() : previous_(wxLog::SetActiveTarget(new collector(*this))), previous_level_(wxLog::GetLogLevel())
    {
        wxLog::SetLogLevel(wxLOG_Max);
    }
    ~log_catcher()
    {
        wxLog::SetLogLevel(previous_level_);
        delete wxLog::SetActiveTarget(previous_);
    }
    log_catcher(const log_catcher&) = delete;
    log_catcher& operator=(const log_catcher&) = delete;

    int count(wxLogLevel level, const wxString& text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& [l, t] : records_)
            n += l == level && t == text;
        return n;
    }
    int count(wxLogLevel level) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& record : records_)
            n += record.first == level;
        return n;
    }

private:
    class collector final : public wxLog {
    public:
        explicit collector(log_catcher& owner) : owner_(owner) {}

    protected:
        void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
        {
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            owner_.records_.emplace_back(level, msg);
        }

    private:
        log_catcher& owner_;
    };

    mutable std::mutex mutex_;
    std::vector<std::pair<wxLogLevel, wxString>> records_;
    wxLog* previous_;
    wxLogLevel previous_level_;
};

// A back end that serves the given types, lists the given sources and writes each call
// into a shared journal as "<label> <operation>[ <type>]".
class fake_backend final : public image_source_backend {
public:
    fake_backend(std::vector<std::string>& journal, std::string label, std::vector<std::int32_t> types,
                 std::vector<vid_card_list_t> sources = {})
        : journal_(journal), label_(std::move(label)), types_(std::move(types)), sources_(std::move(sources))
    {
    }
    ~fake_backend() override { note("destroy"); }

    bool serves(std::int32_t type) const override
    {
        return std::find(types_.begin(), types_.end(), type) != types_.end();
    }
    void construct() override
    {
        note("construct");
        for (const auto& source : sources_)
            append_image_source(source.name, source.type);
    }
    void source_selected(std::int32_t type) override { note("selected", type); }
    void start(std::int32_t type) override { note("start", type); }
    void poll() override
    {
        ++polls;
        if (on_poll)
            on_poll();
    }
    void stop() override { note("stop"); }
    void auto_crop() override { note("auto_crop"); }
    bool image_scale(std::int32_t type, double& x, double& y) override
    {
        x = 0.5;
        y = 0.25;
        return true;
    }
    void pre_get_vector_timing(int which) override { note("timing", which); }

    int polls = 0;
    std::function<void()> on_poll;

private:
    void note(const std::string& what, int value = -1)
    {
        journal_.push_back(label_ + " " + what + (value >= 0 ? " " + std::to_string(value) : ""));
    }

    std::vector<std::string>& journal_;
    std::string label_;
    std::vector<std::int32_t> types_;
    std::vector<vid_card_list_t> sources_;
};
