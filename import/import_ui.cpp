/*
 * Holds the one import UI in use and falls back to a silent one while none is installed, so
 * callers need no null check.
 */
#include "import/import_ui.h"

namespace {

class silent_progress final : public import_progress {
public:
    // True means not cancelled: without a window the import runs on.
    bool pulse(const wxString&) override { return true; }
    bool update(int, const wxString&) override { return true; }
};

class silent_import_ui final : public import_ui {
public:
    std::unique_ptr<import_progress> open_progress(const import_progress_request&) override
    {
        return std::make_unique<silent_progress>();
    }
    // Always the first line, even of an empty list.
    int choose(const wxString&, const wxString&, const std::vector<wxString>&) override { return 0; }
    bool ask_yes_no(const wxString&, const wxString&) override { return false; }
};

silent_import_ui silent;
import_ui* installed = nullptr;

} // namespace

void install_import_ui(import_ui* ui)
{
    installed = ui;
}

import_ui& current_import_ui()
{
    return installed ? *installed : silent;
}
