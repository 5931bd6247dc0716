#pragma once
// An import UI for tests that shows nothing: progress goes nowhere, the first series is
// chosen (the lines offered are kept) and questions are answered No.
#include "import/import_ui.h"

class quiet_import_ui final : public import_ui {
public:
    class progress final : public import_progress {
    public:
        bool pulse(const wxString&) override { return true; }
        bool update(int, const wxString&) override { return true; }
    };
    std::unique_ptr<import_progress> open_progress(const import_progress_request&) override
    {
        return std::make_unique<progress>();
    }
    int choose(const wxString&, const wxString&, const std::vector<wxString>& lines) override
    {
        shown = lines;
        return 0;
    }
    bool ask_yes_no(const wxString&, const wxString&) override { return false; }
    std::vector<wxString> shown;
};
