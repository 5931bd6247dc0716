#pragma once
// The status report on the toolkit's screen: a cancellable progress dialog while pictures
// are fetched, the report's message box over the main frame, and the picture in a window of
// its own beside it that closes with the box.
#include "positions/sensor_report_ui.h"

#include <memory>

class wxGenericProgressDialog;
class wxImage;
class wxWindow;

class toolkit_report_ui final : public sensor_report_ui {
public:
    // Without a main frame the application's top window is the parent.
    explicit toolkit_report_ui(wxWindow* main_frame = nullptr);
    ~toolkit_report_ui() override;

    void progress_start(const wxString& title, const wxString& message, int maximum) override;
    bool progress_update(int value, const wxString& message) override;
    void progress_end() override;
    void show_report(const wxString& text, const tracker_picture& picture) override;

private:
    wxWindow* parent() const;

    wxWindow* main_frame_;
    std::unique_ptr<wxGenericProgressDialog> progress_;
    bool cancelled_ = false;
};

// The picture as a toolkit image (empty when the picture is).
wxImage picture_image(const tracker_picture& picture);
