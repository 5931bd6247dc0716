#pragma once
// The start-up progress box stays on top of the windows being built, so it would also cover a
// modal box that start-up shows (the calibration's Warning after a template), leaving the user a
// program that waits for an answer to a question it hides. While such a box shows, the progress
// box hides, and it comes back once the last one has closed.
#include <wx/modalhook.h>

class wxWindow;

class progress_box_under_modal_boxes : public wxModalDialogHook {
public:
    explicit progress_box_under_modal_boxes(wxWindow* progress_box);
    ~progress_box_under_modal_boxes() override;

    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    wxWindow* progress_box;
    int boxes_shown = 0;
    bool was_shown = false;
};
