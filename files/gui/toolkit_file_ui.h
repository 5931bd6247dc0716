#pragma once
// The toolkit's face of the data-set and template files: progress dialogs with the busy
// cursor, modal notices parented to the main window, and the box that waits for a folder
// another program holds.
#include <functional>

#include "files/file_ui.h"

class wxWindow;

class toolkit_file_ui final : public file_ui {
public:
    // The hooks tell the main window about cleared segmentation lists and frame counts.
    toolkit_file_ui(wxWindow* main_window, std::function<void()> segmentation_lists_changed,
                    std::function<void(long)> show_frame_count);

    std::unique_ptr<file_progress> open_progress(const progress_request& request) override;
    void show_warning_notice(const wxString& text) override;
    void segmentation_lists_changed() override;
    void show_frame_count(long frames) override;
    bool wait_for_busy_folder(const wxString& folder, const std::function<bool()>& is_free) override;

private:
    wxWindow* main_window_;
    std::function<void()> segmentation_lists_changed_;
    std::function<void(long)> show_frame_count_;
};
