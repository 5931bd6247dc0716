// Surfaces in the running program: a sphere model imported into a phantom recording is cut by
// the review view's frame (its dotted outline in the object's colour) and saved as PLY and
// VRML files that read back with the same triangles. The review
// view keeps a picture of itself in the build folder.
#include "tests/app/program_window_test.h"
#include "object_colour_probes.h"

#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/mtx.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_file.h"
#include "surfaces/surface_interp.h"
#include "surfaces/wrl_object.h"
#include "tools/icosphere_ply.h"
#include "views/review_canvas.h"

#include <wx/filename.h>

namespace {

constexpr int shown_frame = 20;
constexpr double sphere_radius_mm = 8;

class surfaces_in_program : public program_window_test {
protected:
    surfaces_in_program() : program_window_test("qv_surfaces_program", true) {}

    // The world point (mm) shown at the middle of the displayed frame.
    std::array<double, 3> middle_of_shown_frame() const
    {
        const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                              res->azimuth->read(), res->elevation->read(), res->roll->read());
        const mtx to_world = mtx_multiply(mtx_from_pose_f(*frame_buffer->positioncp(shown_frame).pose()), calibration);
        const point3 p = mtx_transform_point(
            to_world, {res->xscale->read() * res->buf_width->read() / 2, res->yscale->read() * res->buf_height->read() / 2, 0});
        return {p.x * 10, p.y * 10, p.z * 10};
    }

    static read_back drawn_review(review_canvas& view)
    {
        view.render();
        const wxSize size = view.GetClientSize();
        return read_back_buffer(size.x, size.y);
    }
};

TEST_F(surfaces_in_program, an_imported_sphere_is_cut_drawn_and_saved)
{
    auto* review = dynamic_cast<review_canvas*>(frame->review_window);
    ASSERT_NE(review, nullptr);
    open_phantom();
    res->buf_current_frame->write(shown_frame);
    res->see_draw->write(1);
    res->object->read()[0].colour = object_colour{0, 255, 0, 255};
    base_res_t::make_pending_writes_happen();

    const auto centre = middle_of_shown_frame();
    const wxString model_file = wxFileName(folder, "sphere.ply").GetFullPath();
    ASSERT_TRUE(write_icosphere_ply(model_file.ToStdString(), centre.data(), sphere_radius_mm, 4));
    ASSERT_TRUE(res->wrl_object->read()->parse_ply_file(model_file));
    auto* sphere = new surface_interp(1.0, 0, 0, 0, false, 0, nullptr, surface_from_imported_model, -1);
    ASSERT_TRUE(sphere->built());
    res->surface(0)->write(sphere);
    base_res_t::make_pending_writes_happen();

    const read_back cut = drawn_review(*review);
    EXPECT_GT(greenish_pixels(cut), 40) << "the sphere's cut in the object's colour";
    review->dump_window("surfaces_review_view.png", wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(wxFileName::FileExists("surfaces_review_view.png"));

    res->buf_current_frame->write(0);  // a frame far from the sphere
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(greenish_pixels(drawn_review(*review)), 0);

    const wxString ply = wxFileName(folder, "saved.ply").GetFullPath();
    const wxString vrml = wxFileName(folder, "saved.wrl").GetFullPath();
    ASSERT_TRUE(save_surfaces_to_file(ply, {sphere}, true));
    ASSERT_TRUE(save_surfaces_to_file(vrml, {sphere}, false));
    for (const wxString& saved : {ply, vrml}) {
        wrl_object back;
        ASSERT_TRUE(saved.EndsWith(".ply") ? back.parse_ply_file(saved) : back.parse_wrl_file(saved)) << saved;
        EXPECT_EQ(back.n_triangles, 5120) << saved;
        EXPECT_EQ(back.n_points, static_cast<std::int32_t>(sphere->meshes[0].vertices.size())) << saved;
        EXPECT_NEAR(back.points[7][0], 10 * sphere->meshes[0].vertices[7].x, 1e-4) << saved;
    }
    res->surface(0)->write(nullptr);
    late_bound_delete<surface_interp>::destroy(sphere);
}

} // namespace
