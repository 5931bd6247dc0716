/*
 * Keeps the file_ui that current_file_ui() hands out, falling back to a silent one while none is
 * installed.
 */
#include "files/file_ui.h"

#include <wx/log.h>

namespace {

class no_progress final : public file_progress {
public:
    void update(int, const wxString&) override {}
    void pulse() override {}
};

// Without a window: no dialogs, notices go to the log.
class silent_file_ui final : public file_ui {
public:
    std::unique_ptr<file_progress> open_progress(const progress_request&) override
    {
        // A do-nothing object rather than null, so callers can update progress without a check.
        return std::make_unique<no_progress>();
    }
    void show_warning_notice(const wxString& text) override { wxLogMessage("%s", text); }
    void segmentation_lists_changed() override {}
    void show_frame_count(long) override {}
    bool wait_for_busy_folder(const wxString&, const std::function<bool()>&) override { return false; }
};

silent_file_ui silent_ui;
file_ui* installed_ui = nullptr;

} // namespace

void install_file_ui(file_ui* ui)
{
    // Only the pointer is stored, so the object must stay alive until another or null is
    // installed.
    installed_ui = ui;
}

file_ui& current_file_ui()
{
    return installed_ui ? *installed_ui : silent_ui;
}
