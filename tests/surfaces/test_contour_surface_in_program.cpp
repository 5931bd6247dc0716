// A surface from contours in the running program: a phantom recording made with the spheres'
// cross-sections as contours is opened from the File menu; the Draw page's Update builds the
// middle sphere's surface under the "Re-calculating Surface" progress dialog; it holds the
// sphere's volume and shows in the 3-D view and in the review view's cut in the object's colour;
// an Update cancelled leaves no surface. The 3-D view keeps a picture of itself in the build folder.
#include "tests/app/program_window_test.h"
#include "object_colour_probes.h"
#include "gui_test_support.h"

#include "outline/outline_canvas.h"
#include "resources/late_bound_delete.h"
#include "app/control_ids.h"
#include "segmentation/contour_object.h"
#include "segmentation/draw_task_page.h"
#include "surfaces/surface_build_progress.h"
#include "surfaces/surface_interp.h"
#include "tools/synthetic_recording.h"
#include "views/review_canvas.h"

#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <numbers>

namespace {

constexpr int sphere_object = 1;  // the phantom's middle sphere
constexpr int medium = 4, strength_medium = 3;  // "Resolution:" and "Strength:" selections

class contour_surface_in_program : public program_window_test {
protected:
    contour_surface_in_program() : program_window_test("qv_contour_surface", true) {}

    void TearDown() override
    {
        if (surface_interp* s = res->surface(sphere_object)->read()) {
            res->surface(sphere_object)->write(nullptr);
            late_bound_delete<surface_interp>::destroy(s);
        }
        program_window_test::TearDown();
    }

    // The Draw page's Update, pressed with the current object and settings chosen.
    void update_surface()
    {
        draw_task_page* draw = draw_task_page::of(*frame);
        ASSERT_NE(draw, nullptr);
        res->current_object->write(sphere_object);
        draw->resolution->SetSelection(medium);
        draw->strength->SetSelection(strength_medium);
        res->surface_cover->write(true);
        wxCommandEvent update(wxEVT_BUTTON, ID_UPDATE_CURRENT_SURFACE);
        frame->ProcessWindowEvent(update);
    }

    static read_back drawn(wxGLCanvas& view, void (*render)(wxGLCanvas&))
    {
        render(view);
        const wxSize size = view.GetClientSize();
        return read_back_buffer(size.x, size.y);
    }
};

TEST_F(contour_surface_in_program, update_builds_the_spheres_surface_and_cancel_leaves_none)
{
    auto* outline = dynamic_cast<outline_canvas*>(frame->outline_window);
    auto* review = dynamic_cast<review_canvas*>(frame->review_window);
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(review, nullptr);
    open_phantom("--contours --frames 100 --size 320x240", 100);
    contour_object& object = res->object->read()[sphere_object];
    ASSERT_GT(object.frames.size(), 20u) << "the sphere's cross-sections came with the recording";
    object.colour = object_colour{0, 255, 0, 255};
    frame->SetSize(1200, 1000);
    frame->views_splitter->SetSashPosition(450);
    base_res_t::make_pending_writes_happen();
    qv_test::flush_events();

    std::vector<wxString> messages;
    const surface_progress_update shown = installed_surface_progress_update();
    installed_surface_progress_update() = [&](wxProgressDialog* d, int value, const wxString& message) {
        messages.push_back(d->GetTitle() + ": " + message);
        return shown(d, value, message);
    };
    update_surface();
    surface_interp* sphere = res->surface(sphere_object)->read();
    ASSERT_NE(sphere, nullptr);
    ASSERT_FALSE(messages.empty());
    const long planes = static_cast<long>(object.frames.size()) + 2;  // and a cover plane at each end
    EXPECT_EQ(messages.back().BeforeFirst('('),
              wxString::Format("Re-calculating Surface: Currently calculating surface of Object 1\nOn contour %li of %li ",
                               planes - 1, planes));
    const double radius = synthetic_phantom_spheres()[sphere_object].radius;
    const double truth = 4.0 / 3 * std::numbers::pi * radius * radius * radius;
    EXPECT_NEAR(sphere->volume, truth, 0.03 * truth);
    res->see_draw->write(1);
    res->outline_all->write(true);
    res->buf_current_frame->write(static_cast<long>(object.frames[object.frames.size() / 2].frame));
    base_res_t::make_pending_writes_happen();
    qv_test::flush_events();

    const auto render_3d = [](wxGLCanvas& v) { static_cast<outline_canvas&>(v).render(); };
    const read_back with_surface = drawn(*outline, render_3d);
    outline->dump_window(wxFileName::GetCwd() + "/contour_surface_3d_view.png", wxBITMAP_TYPE_PNG);
    res->surface(sphere_object)->write(nullptr);
    base_res_t::make_pending_writes_happen();
    const read_back without = drawn(*outline, render_3d);
    res->surface(sphere_object)->write(sphere);
    base_res_t::make_pending_writes_happen();
    int changed = 0;
    for (int y = 0; y < with_surface.height; ++y)
        for (int x = 0; x < with_surface.width; ++x)
            changed += with_surface.at(x, y).green != without.at(x, y).green;
    EXPECT_GT(changed, 300) << "the surface shows in the 3-D view";
    EXPECT_GT(greenish_pixels(with_surface), greenish_pixels(without) + 300) << "in the object's colour";
    const read_back cut = drawn(*review, [](wxGLCanvas& v) { static_cast<review_canvas&>(v).render(); });
    EXPECT_GT(greenish_pixels(cut), 20) << "the surface's cut by the shown frame";

    // Cancel at the first report: nothing is built, and the old surface goes.
    installed_surface_progress_update() = [](wxProgressDialog*, int, const wxString&) { return false; };
    update_surface();
    EXPECT_EQ(res->surface(sphere_object)->read(), nullptr);
    installed_surface_progress_update() = shown;
}

} // namespace
