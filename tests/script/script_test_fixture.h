#pragma once
// A Script over a fresh resource record, with fakes for the program's operations, choices,
// output and progress, and helpers that lay out data folders.
#include "../resources/resource_record_fixture.h"
#include "resources/resource_record.h"
#include "script/script.h"

#include <wx/ffile.h>
#include <wx/filename.h>

#include <functional>
#include <ostream>
#include <map>
#include <memory>
#include <vector>

// Readable failures: texts print as text rather than as arrays of characters.
inline void PrintTo(const wxString& text, std::ostream* out) { *out << '"' << text.utf8_string() << '"'; }

class recorded_output final : public script_output {
public:
    void append(const wxString& line) override { lines.push_back(line); }
    wxString text() const
    {
        wxString all;
        for (const wxString& line : lines)
            all += line;
        return all;
    }
    bool has(const wxString& line) const
    {
        for (const wxString& l : lines)
            if (l == line + "\n")
                return true;
        return false;
    }
    std::vector<wxString> lines;
};

// Records each call as "LABEL arg|arg"; a reply given for a label is written to the
// script's message channel, as the program's handlers do; FILE_OPEN opens its path.
class fake_executor final : public script_executor {
public:
    void call_function(const wxString& label, const std::vector<wxString>& arguments) override
    {
        wxString call = label;
        for (std::size_t i = 0; i < arguments.size(); ++i)
            call += (i == 0 ? " " : "|") + arguments[i];
        calls.push_back(call);
        in_script_during_calls = in_script_during_calls && res->in_script->current_value();
        if (label == "FILE_OPEN")
            res->ascii_filename->write(wxFileName(arguments[0]));
        if (const auto reply = replies.find(label); reply != replies.end())
            res->script_write_message->write(reply->second);
        if (on_call)
            on_call(label, arguments);
    }
    void yield(bool) override { ++yields; }
    wxString show_view_page(long page) override
    {
        calls.push_back(wxString::Format("show view page %ld", page));
        return page_refusal;
    }

    std::vector<wxString> calls;
    std::map<wxString, wxString> replies;
    std::function<void(const wxString&, const std::vector<wxString>&)> on_call;
    bool in_script_during_calls = true;
    int yields = 0;
    wxString page_refusal;
};

class fake_choices final : public script_choice_names {
public:
    std::vector<wxString> object_names() override { return objects; }
    std::vector<wxString> surface_names() override { return surfaces; }
    wxString selected_surface() override { return selected; }

    std::vector<wxString> objects;
    std::vector<wxString> surfaces;
    wxString selected;
};

// Cancels at the update numbered cancel_at (from 1) and every later one.
class fake_progress final : public script_progress {
public:
    void open() override { ++opened; }
    bool update(int value) override
    {
        values.push_back(value);
        return cancel_at <= 0 || static_cast<int>(values.size()) < cancel_at;
    }
    void close() override { ++closed; }

    std::vector<int> values;
    int cancel_at = 0;
    int opened = 0;
    int closed = 0;
};

class script_test : public resource_record_test {
protected:
    void SetUp() override
    {
        resource_record_test::SetUp();
        script = std::make_unique<Script>(script_services{output, executor, choices, progress});
    }

    void TearDown() override
    {
        script.reset();
        resource_record_test::TearDown();
    }

    // Creates the file (and its folders) under the test's folder; returns its full path.
    wxString make_file(const wxString& relative, const wxString& contents = "x")
    {
        const wxFileName name(folder + "/" + relative);
        wxFileName::Mkdir(name.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFFile file(name.GetFullPath(), "wb");
        file.Write(contents);
        return name.GetFullPath();
    }

    wxString make_folder(const wxString& relative)
    {
        const wxString path = folder + "/" + relative;
        wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        return path;
    }

    recorded_output output;
    fake_executor executor;
    fake_choices choices;
    fake_progress progress;
    std::unique_ptr<Script> script;
};
