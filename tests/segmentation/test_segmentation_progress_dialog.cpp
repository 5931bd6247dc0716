// The 3-D segmentation's progress dialog under a display.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/progdlg.h>

#include "gui_test_support.h"
#include "segmentation/segmentation_progress_dialog.h"

namespace {

// Finds the progress dialog among wxWidgets' own top-level windows, because the test holds only
// the wrapper and has no handle on the dialog. Dialogs already marked for deletion are skipped, so
// null means that no live one is left, which is what the test expects once the run has ended.
wxProgressDialog* open_progress_dialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxProgressDialog*>(window); dialog && !dialog->IsBeingDeleted())
            return dialog;
    return nullptr;
}

TEST(segmentation_progress_dialog, shows_stages_until_the_run_ends)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
    frame->Show();
    {
        // The inner scope ends the wrapper's life before its parent frame is destroyed.
        segmentation_progress_dialog progress(frame);
        progress.begin(5);
        wxProgressDialog* dialog = open_progress_dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetTitle(), "Performing connected component analysis on all data");
        EXPECT_EQ(dialog->GetMessage(), "Thresholding data");
        EXPECT_EQ(dialog->GetRange(), 5);
        EXPECT_TRUE(progress.pulse("Topological analysis"));
        EXPECT_EQ(dialog->GetMessage(), "Topological analysis");
        EXPECT_TRUE(progress.update(3, "Extracting contours: frame 3 of 5"));
        EXPECT_EQ(dialog->GetValue(), 3);
        progress.end();
        qv_test::flush_events();
        EXPECT_EQ(open_progress_dialog(), nullptr);
    }
    frame->Destroy();
    // Destroy only queues the deletion of a top-level window, so events are flushed to let the
    // frame go.
    qv_test::flush_events();
}

} // namespace
