/*
 * Hides the progress box while other modal dialogs are open, then restores it if it was showing.
 */
#include "app/progress_box_under_modal_boxes.h"

#include <wx/dialog.h>

progress_box_under_modal_boxes::progress_box_under_modal_boxes(wxWindow* progress_box) : progress_box(progress_box)
{
    Register();
}

progress_box_under_modal_boxes::~progress_box_under_modal_boxes()
{
    Unregister();
}

int progress_box_under_modal_boxes::Enter(wxDialog* dialog)
{
    // Nested boxes count 1, 2, 1, 0, so only the outermost hides and restores.
    if (dialog != progress_box && boxes_shown++ == 0) {
        was_shown = progress_box->IsShown();
        progress_box->Hide();
    }
    // Any other value would suppress the dialog.
    return wxID_NONE;
}

void progress_box_under_modal_boxes::Exit(wxDialog* dialog)
{
    if (dialog != progress_box && boxes_shown > 0 && --boxes_shown == 0 && was_shown)
        progress_box->Show();
}
