#pragma once
// The import's dialogs over the main window: progress, the series choice, the sort question.
#include "import/import_ui.h"

class wxWindow;

class toolkit_import_ui final : public import_ui {
public:
    explicit toolkit_import_ui(wxWindow* main_window) : main_window_(main_window) {}
    std::unique_ptr<import_progress> open_progress(const import_progress_request& request) override;
    int choose(const wxString& title, const wxString& question, const std::vector<wxString>& lines) override;
    bool ask_yes_no(const wxString& question, const wxString& title) override;

private:
    wxWindow* main_window_;
};
