/*
 * Shows a segmentation's progress in a wxProgressDialog that exists from begin() to end(), and
 * remembers a cancel until the next begin().
 */
#include "segmentation/segmentation_progress_dialog.h"

#include <wx/progdlg.h>

segmentation_progress_dialog::segmentation_progress_dialog(wxWindow* parent) : parent_(parent) {}

// Defined here, where wxProgressDialog is a complete type, as the unique_ptr needs for deleting
// it.
segmentation_progress_dialog::~segmentation_progress_dialog() = default;

void segmentation_progress_dialog::begin(int maximum)
{
    cancelled_ = false;
    dialog_ = std::make_unique<wxProgressDialog>(
        "Performing connected component analysis on all data", "Thresholding data", maximum, parent_,
        wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
}

// Once cancelled, every later report says so.
bool segmentation_progress_dialog::pulse(const wxString& message)
{
    // Without a dialog the report just repeats the last known answer.
    if (dialog_ && !cancelled_)
        cancelled_ = !dialog_->Pulse(message);
    return !cancelled_;
}

bool segmentation_progress_dialog::update(int value, const wxString& message)
{
    if (dialog_ && !cancelled_)
        cancelled_ = !dialog_->Update(value, message);
    return !cancelled_;
}

void segmentation_progress_dialog::end()
{
    dialog_.reset();
}
