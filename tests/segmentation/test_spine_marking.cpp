// The Spine page in the running program's main window over a phantom recording: the toggle of
// T4 Spinous Process selects it and the Mark tool, and a click in the 3-D view places that
// landmark; a second click moves it.
#include "tests/app/program_window_test.h"

#include "app/control_ids.h"
#include "outline/outline_canvas.h"
#include "segmentation/landmarks.h"
#include "segmentation/spine_task_page.h"
#include "tests/outline/mouse_events.h"
#include "tests/support/gui_test_support.h"
#include "views/review_page_values.h"
#include "views/tool_selection.h"

#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/tglbtn.h>

namespace {

class spine_marking : public program_window_test {
protected:
    spine_marking() : program_window_test("qv_spine_marking", true) {}

    void SetUp() override
    {
        res->spine_task->write(true);
        program_window_test::SetUp();
    }
    void TearDown() override
    {
        select_spine_landmark(-1, -1);
        program_window_test::TearDown();
    }

    // Room for the 3-D view, and time for the window manager to settle its size so that the
    // camera no longer refits between the clicks.
    void give_the_view_room(outline_canvas* view)
    {
        frame->SetSize(1200, 1000);
        frame->views_splitter->SetSashPosition(450);
        base_res_t::make_pending_writes_happen();
        qv_test::wait_for_a_steady_size(view);
    }
    void click(outline_canvas* view, int x, int y)
    {
        view->render();
        send_mouse(view, wxEVT_LEFT_DOWN, x, y, true);
        send_mouse(view, wxEVT_LEFT_UP, x, y, false);
    }
};

TEST_F(spine_marking, toggle_7636_and_a_mark_click_in_the_3d_view_place_t4_spinous_process)
{
    auto* view = dynamic_cast<outline_canvas*>(frame->outline_window);
    ASSERT_NE(view, nullptr);
    open_phantom();
    frame->task_notebook->SetSelection(spine_task_page_index);
    ASSERT_EQ(res->current_task_page->read(), spine_task_page_index);
    spine_task_page* page = spine_task_page::of(*frame);
    ASSERT_NE(page, nullptr);

    wxBitmapToggleButton* t4 = page->toggles[9 * 3 + 1];
    ASSERT_EQ(t4->GetId(), 7636);
    t4->SetValue(true);
    wxCommandEvent pressed(wxEVT_TOGGLEBUTTON, 7636);
    pressed.SetInt(1);
    pressed.SetEventObject(t4);
    frame->GetEventHandler()->ProcessEvent(pressed);
    ASSERT_EQ(res->tool->read(), tool_mark);

    give_the_view_room(view);
    ASSERT_TRUE(view->has_content());
    const wxSize client = view->GetClientSize();
    ASSERT_GT(client.y, 100) << client.x << " x " << client.y;
    click(view, client.x / 2, client.y / 2);
    landmarks& list = *res->landmarks->read();
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].name, "T4 Spinous Process");
    EXPECT_EQ(list.entries[0].type, landmark_spine);
    EXPECT_FALSE(t4->GetValue());
    EXPECT_TRUE(t4->GetBitmapLabel().IsSameAs(frame->tool_bitmaps[slot_landmarks_off]));

    const std::array<double, 3> first = list.entries[0].position;
    click(view, client.x / 2 + 10, client.y / 2);  // beyond the three pixels that grab a landmark
    ASSERT_EQ(list.entries.size(), 1u) << "a second click moves it";
    EXPECT_NE(list.entries[0].position, first);
    EXPECT_EQ(list.entries[0].name, "T4 Spinous Process");
}

} // namespace
