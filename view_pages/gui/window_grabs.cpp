// The File menu's grabs of the four views, through the pages' save-image dialog.
#include "app/main_frame.h"

#include "outline/outline_canvas.h"
#include "view_pages/gui/save_image_dialog.h"
#include "views/reslice_canvas.h"
#include "views/review_canvas.h"

namespace {

// Saves one view's window to a file the user picks. The cast comes before the dialog, so a null
// window or one of another class ends the grab without asking for a name.
template <typename View>
void grab(MainFrame& frame, wxWindow* window, const wxString& title)
{
    auto* view = dynamic_cast<View*>(window);
    if (view == nullptr)
        return;
    // An empty result from the dialog means there is no target, and nothing is written.
    if (const std::optional<image_save_target> target = ask_image_save_target(&frame, title))
        view->dump_window(target->path, target->bitmap_type);
}

} // namespace

void MainFrame::OnFileGrabReview(wxCommandEvent&)
{
    grab<review_canvas>(*this, review_window, "Save review window as");
}

void MainFrame::OnFileGrab3D(wxCommandEvent&)
{
    grab<outline_canvas>(*this, outline_window, "Save 3D window as");
}

void MainFrame::OnFileGrabCentre(wxCommandEvent&)
{
    // A hidden window gets neither dialog nor file; the review and 3D grabs make no such test.
    if (centre_window->IsShown())
        grab<reslice_canvas>(*this, centre_window, "Save lower centre/left window as");
}

void MainFrame::OnFileGrabRight(wxCommandEvent&)
{
    // Tested before grab, so the user is not asked to name a picture of a hidden view.
    if (corner_window->IsShown())
        grab<reslice_canvas>(*this, corner_window, "Save lower right window as");
}
