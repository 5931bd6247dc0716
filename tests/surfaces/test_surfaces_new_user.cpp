// Surfaces as a new user meets them in the running program: a sphere model imported into a
// phantom recording with the Draw page's Import (the frames get its cuts as contours), seen in
// the review and 3-D views in the object's colour, saved as PLY and VRML with Save, and split
// along a curve drawn round it in the 3-D view with the Landmarks page's Split. A picture of
// the 3-D view stays in the build folder.
#include "tests/app/program_window_test.h"
#include "mesh_pieces.h"
#include "object_colour_probes.h"
#include "gui_test_support.h"
#include "tests/support/captured_log.h"

#include "mouse_events.h"
#include "outline/outline_canvas.h"
#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/mtx.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "surfaces/surface_interp.h"
#include "surfaces/wrl_object.h"
#include "tools/icosphere_ply.h"
#include "views/review_canvas.h"
#include "views/tool_selection.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <cmath>

namespace {

constexpr int shown_frame = 20;
constexpr double sphere_radius_mm = 8;

class surfaces_new_user : public program_window_test {
protected:
    surfaces_new_user() : program_window_test("qv_surfaces_new_user", true) {}

    void TearDown() override
    {
        res->curve->read()->curves.clear();
        if (surface_interp* sphere = res->surface(0)->read()) {
            res->surface(0)->write(nullptr);
            late_bound_delete<surface_interp>::destroy(sphere);
        }
        program_window_test::TearDown();
    }

    // The world point (cm) shown at the middle of the displayed frame.
    point3 middle_of_shown_frame() const
    {
        const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                              res->azimuth->read(), res->elevation->read(), res->roll->read());
        const mtx to_world = mtx_multiply(mtx_from_pose_f(*frame_buffer->positioncp(shown_frame).pose()), calibration);
        return mtx_transform_point(
            to_world, {res->xscale->read() * res->buf_width->read() / 2, res->yscale->read() * res->buf_height->read() / 2, 0});
    }

    void press(int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        frame->ProcessWindowEvent(event);
    }

    // The object-coloured pixels of a picture: their middle and the radius of a disc of as
    // many pixels, in window pixels with y down.
    struct blob {
        int x = 0, y = 0, count = 0;
        double radius = 0;
    };
    static blob green_blob(const read_back& picture)
    {
        blob b;
        long sx = 0, sy = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (greenish(picture.at(x, y))) {
                    sx += x;
                    sy += picture.height - 1 - y;
                    ++b.count;
                }
        if (b.count > 0) {
            b.x = static_cast<int>(sx / b.count);
            b.y = static_cast<int>(sy / b.count);
            b.radius = std::sqrt(b.count / M_PI);
        }
        return b;
    }
};

TEST_F(surfaces_new_user, a_sphere_is_imported_seen_saved_and_split)
{
    auto* view = dynamic_cast<outline_canvas*>(frame->outline_window);
    auto* review = dynamic_cast<review_canvas*>(frame->review_window);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(review, nullptr);
    open_phantom();
    frame->SetSize(1200, 1000);
    frame->views_splitter->SetSashPosition(450);
    base_res_t::make_pending_writes_happen();
    qv_test::wait_for_a_steady_size(view);
    res->buf_current_frame->write(shown_frame);
    res->see_draw->write(1);
    res->see_mark->write(1);
    res->outline_all->write(true);
    res->object->read()[0].colour = object_colour{0, 255, 0, 255};
    base_res_t::make_pending_writes_happen();

    // Import: the file dialog's PLY filter reads the model.
    const point3 centre = middle_of_shown_frame();
    const double centre_mm[3] = {10 * centre.x, 10 * centre.y, 10 * centre.z};
    const wxString model_file = wxFileName(folder, "sphere.ply").GetFullPath();
    ASSERT_TRUE(write_icosphere_ply(model_file.ToStdString(), centre_mm, sphere_radius_mm, 4));
    wxTEST_DIALOG(press(ID_IMPORT_SURFACE), expect_file_dialog(model_file, 1).titled("Open wrl file"));
    surface_interp* sphere = res->surface(0)->read();
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->meshes[0].triangles.size(), 5120u);
    const contour_object& object = res->object->read()[0];
    const auto cut = std::find_if(object.frames.begin(), object.frames.end(),
                                  [](const frame_contours& e) { return e.frame == shown_frame; });
    ASSERT_NE(cut, object.frames.end()) << "the shown frame's cut became a contour";
    ASSERT_EQ(cut->contours.size(), 1u);
    const double radius_px = sphere_radius_mm / 10 / res->xscale->read();
    for (const point2& p : cut->contours[0].points)
        EXPECT_NEAR(std::hypot(p.x - res->buf_width->read() / 2.0, p.y - res->buf_height->read() / 2.0), radius_px, 1.0);
    EXPECT_TRUE(std::is_sorted(object.frames.begin(), object.frames.end(),
                               [](const frame_contours& a, const frame_contours& b) { return a.frame < b.frame; }));

    // Seen: the review view's cut and the 3-D view's sphere in the object's colour.
    review->render();
    const wxSize review_size = review->GetClientSize();
    const read_back review_picture = read_back_buffer(review_size.x, review_size.y);
    EXPECT_GT(greenish_pixels(review_picture), 40);

    view->render();
    const wxSize size = view->GetClientSize();
    const blob sphere_on_screen = green_blob(read_back_buffer(size.x, size.y));
    ASSERT_GT(sphere_on_screen.radius, 15) << "the sphere in the 3-D view, in the object's colour";
    const int px = sphere_on_screen.x, py = sphere_on_screen.y;
    EXPECT_TRUE(greenish(read_back_buffer(size.x, size.y).at(px, size.y - 1 - py)));
    view->dump_window(wxFileName::GetCwd() + "/surfaces_new_user_3d.png", wxBITMAP_TYPE_PNG);

    // Saved with Save, as PLY and as VRML, and read back.
    const struct {
        const char* name;
        int filter;
    } saves[] = {{"saved.ply", 1}, {"saved.wrl", 0}};
    for (const auto& s : saves) {
        const wxString path = wxFileName(folder, s.name).GetFullPath();
        wxTEST_DIALOG(press(ID_SAVE_CURRENT_SURFACE), expect_file_dialog(path, s.filter).titled("Save current surface as"));
        wrl_object back;
        ASSERT_TRUE(s.filter == 1 ? back.parse_ply_file(path) : back.parse_wrl_file(path)) << s.name;
        EXPECT_EQ(back.n_triangles, 5120) << s.name;
    }

    // A closed curve drawn round the sphere in the 3-D view, split from the Landmarks page.
    const int r = static_cast<int>(0.6 * sphere_on_screen.radius);
    res->tool->write(tool_draw);
    for (auto [x, y] : {std::pair{px - r, py + r}, std::pair{px + r, py + r}, std::pair{px + r, py - r},
                        std::pair{px - r + 1, py + r}}) {
        view->render();
        send_mouse(view, wxEVT_LEFT_DOWN, x, y, true);
        send_mouse(view, wxEVT_LEFT_UP, x, y, false);
    }
    const curve_set& curves = *res->curve->read();
    ASSERT_EQ(curves.curves.size(), 1u);
    ASSERT_TRUE(curves.curves[0].closed);
    press(ID_CURVE_SPLIT);
    EXPECT_TRUE(res->curve->read()->curves[0].locked);
    EXPECT_EQ(pieces(res->surface(0)->read()->meshes[0]).size(), 2u);
}

TEST_F(surfaces_new_user, an_import_asks_before_overwriting_and_warns_on_what_it_cannot_use)
{
    open_phantom();
    contour_object& object = res->object->read()[0];
    contour outline;
    outline.points = {{10, 10}, {20, 10}, {20, 20}};
    object.add_contour(5, outline);
    res->object_flag->write();

    const point3 centre = middle_of_shown_frame();
    const double centre_mm[3] = {10 * centre.x, 10 * centre.y, 10 * centre.z};
    const wxString model_file = wxFileName(folder, "sphere.ply").GetFullPath();
    ASSERT_TRUE(write_icosphere_ply(model_file.ToStdString(), centre_mm, sphere_radius_mm, 2));
    const wxString overwrite = "The current object is not empty.\n"
                               "Importing a surface will overwrite the contours in the current object.\n"
                               "Select OK to proceed and overwrite.";
    wxTEST_DIALOG(press(ID_IMPORT_SURFACE), expect_message("Overwrite object", wxID_CANCEL, overwrite));
    EXPECT_EQ(res->surface(0)->read(), nullptr);
    ASSERT_EQ(object.frames.size(), 1u) << "cancelled: the contours stay";

    const wxString not_a_model = wxFileName(folder, "notes.ply").GetFullPath();
    wxFile(not_a_model, wxFile::write).Write("solid cube\n");
    {
        captured_log log;
        wxTEST_DIALOG(press(ID_IMPORT_SURFACE), expect_message("Overwrite object", wxID_OK),
                      expect_file_dialog(not_a_model, 1));
        EXPECT_TRUE(log.contains(wxLOG_Warning, "Could not parse the surface file"));
        EXPECT_EQ(res->surface(0)->read(), nullptr);
        EXPECT_EQ(object.frames.size(), 1u) << "an unreadable file changes nothing";
    }

    // A model far from every frame: kept as the surface, with no contours and a warning.
    const double far_mm[3] = {centre_mm[0] + 500, centre_mm[1], centre_mm[2]};
    const wxString far_file = wxFileName(folder, "far.ply").GetFullPath();
    ASSERT_TRUE(write_icosphere_ply(far_file.ToStdString(), far_mm, sphere_radius_mm, 2));
    captured_log log;
    wxTEST_DIALOG(press(ID_IMPORT_SURFACE), expect_message("Overwrite object", wxID_OK), expect_file_dialog(far_file, 1));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Surface does not intersect data - no contours generated"));
    EXPECT_NE(res->surface(0)->read(), nullptr);
    EXPECT_TRUE(object.frames.empty());
}

} // namespace
