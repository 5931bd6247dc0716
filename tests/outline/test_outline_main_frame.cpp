// The 3-D view in the running program's main window over a phantom recording opened from the
// File menu, with a sphere surface in front of the frames: the Mark tool places a landmark on
// the sphere and drags it, the Draw tool draws and closes a curve and the Erase tool's curve
// menu erases it. A picture of the view stays in the build folder.
#include "tests/app/program_window_test.h"
#include "gui_test_support.h"

#include "expect_choice.h"
#include "mesh_distance.h"
#include "mouse_events.h"
#include "outline/outline_canvas.h"
#include "resources/late_bound_delete.h"
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"
#include "surfaces/surface_interp.h"
#include "tests/surfaces/sphere_model.h"
#include "views/tool_selection.h"

#include <wx/filename.h>
#include <wx/utils.h>

namespace {

class outline_main_frame : public program_window_test {
protected:
    outline_main_frame() : program_window_test("qv_outline_main", true) {}

    void TearDown() override
    {
        res->curve->read()->curves.clear();
        if (surface_interp* sphere = res->surface(0)->read()) {
            res->surface(0)->write(nullptr);
            late_bound_delete<surface_interp>::destroy(sphere);
        }
        program_window_test::TearDown();
    }

    void send(wxEventType type, int x, int y, bool left_held) { send_mouse(view, type, x, y, left_held); }

    void click(int x, int y)
    {
        view->render();
        send(wxEVT_LEFT_DOWN, x, y, true);
        send(wxEVT_LEFT_UP, x, y, false);
    }

    outline_canvas* view = nullptr;
};

TEST_F(outline_main_frame, the_3d_view_places_and_drags_a_landmark_and_draws_and_erases_a_curve_on_a_sphere)
{
    view = dynamic_cast<outline_canvas*>(frame->outline_window);
    ASSERT_NE(view, nullptr) << "the 3-D view is the stand-in";
    open_phantom();
    // Room for the view: the upper views take half of a large window.
    frame->SetSize(1200, 1000);
    frame->views_splitter->SetSashPosition(450);
    base_res_t::make_pending_writes_happen();
    qv_test::wait_for_a_steady_size(view);
    ASSERT_TRUE(view->has_content());
    ASSERT_GT(view->GetClientSize().y, 300);
    const wxSize client = view->GetClientSize();
    const int cx = client.x / 2, cy = client.y / 2;
    view->render();
    point3 centre;
    ASSERT_TRUE(view->click_to_world(centre, cx, cy, 0.3));
    // 40 screen pixels round, in front of the recording's frames (millimetres in the model).
    const double pixel = res->xscale->read() / view->zoom();
    *res->wrl_object->read() = sphere_model(10 * centre.x, 10 * centre.y, 10 * centre.z, 10 * 40 * pixel, 24, 48);
    auto* sphere = new surface_interp(0, 0, 0, 0, false, 0, nullptr, surface_from_imported_model, -1);
    res->surface(0)->write(sphere);
    res->see_mark->write(1);
    res->see_draw->write(1);
    res->outline_all->write(true);

    res->tool->write(tool_mark);
    view->render();
    click(cx, cy);
    landmarks& list = *res->landmarks->read();
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].type, landmark_surface);
    const point3 placed{list.entries[0].position[0], list.entries[0].position[1], list.entries[0].position[2]};
    EXPECT_LT(distance_to_mesh(*sphere, placed), 1e-9);
    view->render();
    send(wxEVT_LEFT_DOWN, cx, cy, true);
    send(wxEVT_MOTION, cx + 10, cy, true);
    send(wxEVT_LEFT_UP, cx + 10, cy, false);
    ASSERT_EQ(list.entries.size(), 1u);
    const point3 dragged{list.entries[0].position[0], list.entries[0].position[1], list.entries[0].position[2]};
    EXPECT_NEAR(std::hypot(dragged.x - placed.x, dragged.y - placed.y, dragged.z - placed.z), 10 * pixel, 2 * pixel);
    EXPECT_LT(distance_to_mesh(*sphere, dragged), 1e-9);

    res->tool->write(tool_draw);
    for (auto [x, y] : {std::pair{cx - 20, cy + 20}, std::pair{cx + 20, cy + 20}, std::pair{cx + 20, cy - 20}})
        click(x, y);
    click(cx - 19, cy + 20);
    curve_set& set = *res->curve->read();
    ASSERT_EQ(set.curves.size(), 1u);
    EXPECT_EQ(set.curves[0].name, "Curve 0");
    EXPECT_TRUE(set.curves[0].closed);
    EXPECT_EQ(set.curves[0].vertices.size(), 3u);
    view->dump_window(wxFileName::GetCwd() + "/outline_main_frame.png", wxBITMAP_TYPE_PNG);

    res->tool->write(tool_erase);
    view->render();
    wxTEST_DIALOG(send(wxEVT_LEFT_DOWN, cx, cy + 20, true), expect_choice("Surface curve operation", 1));
    send(wxEVT_LEFT_UP, cx, cy + 20, false);
    EXPECT_TRUE(set.curves.empty());
}

} // namespace
