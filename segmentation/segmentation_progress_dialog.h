#pragma once
// The 3-D segmentation's progress, shown in the toolkit's progress dialog over a window.
#include <memory>

#include "segmentation/segmentation_progress.h"

class wxProgressDialog;
class wxWindow;

class segmentation_progress_dialog final : public segmentation_progress {
public:
    explicit segmentation_progress_dialog(wxWindow* parent);
    ~segmentation_progress_dialog() override;

    void begin(int maximum) override;
    bool pulse(const wxString& message) override;
    bool update(int value, const wxString& message) override;
    void end() override;

private:
    wxWindow* parent_;
    std::unique_ptr<wxProgressDialog> dialog_;
    bool cancelled_ = false;
};
