// The centre and corner views in the running program's main window with a phantom data set:
// on the Ortho page two reslices with their current-frame lines and a landmark, and a picture
// of the whole main window kept in the build folder; a landmark placed through a mouse-button
// override onto a frame line; the panorama on the Panorama page.
#include "tests/app/program_window_test.h"
#include "gl_read_back.h"

#include "reslice/panorama_internals.h"
#include "reslice/reslice_internals.h"
#include "segmentation/landmarks.h"
#include "views/centre_canvas.h"
#include "views/corner_canvas.h"
#include "views/tool_selection.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/notebook.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr rgb red{255, 0, 0};
constexpr rgb cyan{0, 255, 255};

class ortho_page_views : public program_window_test {
protected:
    ortho_page_views() : program_window_test("qv_ortho_views", true) {}

    // Counts exact matches only, so a line pixel that was blended with the image behind it is not
    // counted. That is why the tests ask for a minimum and not for a fixed number.
    static int count_of(const read_back& got, const rgb& colour)
    {
        int count = 0;
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
                count += got.at(x, y) == colour;
        return count;
    }

    // The program's centre view with the phantom open and view page `page` selected.
    centre_canvas* centre_on_page(int page)
    {
        // The cast gives null when the window is of another class. EXPECT_NE records that and
        // carries on, because a fatal assertion cannot be used in a function that returns a value,
        // so callers must test the pointer before they use it.
        auto* centre = dynamic_cast<centre_canvas*>(frame->centre_window);
        EXPECT_NE(centre, nullptr) << "the centre view is the stand-in";
        open_phantom();
        frame->view_notebook->SetSelection(page);
        // Lets the events of the page change run before the caller looks at the view.
        wxYield();
        return centre;
    }

    static read_back drawn(reslice_canvas& view)
    {
        // The view is rendered immediately before the read, so the pixels belong to this view and
        // to the current resource values.
        view.render();
        return read_back_buffer(view.frame().client_width, view.frame().client_height);
    }

    // The main window as the screen shows it, children included.
    void save_main_window(const wxString& name)
    {
        frame->Raise();
        // Refresh only marks the window as needing a repaint and Update carries it out; the yield
        // then lets waiting events run. Without these steps the copy could catch an outdated
        // picture.
        frame->Refresh();
        frame->Update();
        wxYield();
        wxWindowDC screen(frame);
        const wxSize size = frame->GetSize();
        wxBitmap picture(size);
        wxMemoryDC memory(picture);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        // The bitmap has to be released from the memory DC before it is converted, since a bitmap
        // still selected into a DC must not be used elsewhere.
        memory.SelectObject(wxNullBitmap);
        // Adding the handler only when none is found avoids a second registration. wxImage owns
        // the handler from then on and deletes it.
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(picture.ConvertToImage().SaveFile(name, wxBITMAP_TYPE_PNG));
    }

};

TEST_F(ortho_page_views, the_ortho_page_shows_two_reslices_with_frame_lines_and_a_landmark)
{
    auto* centre = dynamic_cast<centre_canvas*>(frame->centre_window);
    auto* corner = dynamic_cast<corner_canvas*>(frame->corner_window);
    ASSERT_NE(centre, nullptr) << "the centre view is the stand-in";
    ASSERT_NE(corner, nullptr) << "the corner view is the stand-in";
    open_phantom();
    res->buf_current_frame->write(20);
    base_res_t::make_pending_writes_happen();
    frame->view_notebook->SetSelection(1);
    wxYield();
    ASSERT_EQ(res->current_visual_page->read(), 1);
    EXPECT_EQ(centre->shown_entry(), 2);
    EXPECT_EQ(corner->shown_entry(), 1);
    EXPECT_TRUE(centre->image_shown());
    EXPECT_TRUE(corner->image_shown());

    // A landmark at the centre of the centre view's plane.
    const reslice_info& left = res->reslice->read()[2];
    // The list is extended in place through read(), which announces nothing by itself. The write()
    // without a value, two lines down, signals the change, and the pending writes are then carried
    // out before anything is drawn.
    res->landmarks->read()->add(left.centre, "Centre", landmark_3d);
    res->see_mark->write(1);
    res->landmark->write();
    base_res_t::make_pending_writes_happen();

    const read_back centre_pixels = drawn(*centre);
    EXPECT_GT(count_of(centre_pixels, red), 5) << "the current frame's line in the centre view";
    EXPECT_GT(count_of(centre_pixels, cyan), 0) << "the landmark";
    EXPECT_GT(count_of(drawn(*corner), red), 5) << "the current frame's line in the corner view";

    centre->dump_window("ortho_centre_view.png", wxBITMAP_TYPE_PNG);
    corner->dump_window("ortho_corner_view.png", wxBITMAP_TYPE_PNG);
    save_main_window("ortho_page_main_window.png");
    EXPECT_TRUE(wxFileName::FileExists("ortho_page_main_window.png"));
}

TEST_F(ortho_page_views, a_middle_button_override_places_a_landmark_on_a_frame_line_and_gives_the_tool_back)
{
    centre_canvas* centre = centre_on_page(1);
    ASSERT_TRUE(centre && centre->image_shown());
    res->see_mark->write(1);
    res->snap_landmarks->write(true);
    res->mouse_middle_override->write(1 + tool_mark);  // tools count from 1 here
    res->buf_current_frame->write(39);
    base_res_t::make_pending_writes_happen();
    const long tool_before = res->tool->read();
    // If the marking tool were already selected, the final check that the earlier tool is back
    // would pass even if the override had never changed it.
    ASSERT_NE(tool_before, tool_mark);
    centre->render();

    const wxSize client = centre->GetClientSize();
    wxMouseEvent press(wxEVT_MIDDLE_DOWN);
    press.m_x = client.x / 2;
    press.m_y = client.y / 2;
    // OnMouse is called directly, not through the event queue, so its effects can be read on the
    // next line. The press alone already places the landmark and switches the tool; the release
    // only gives the tool back.
    centre->OnMouse(press);
    ASSERT_EQ(res->landmarks->read()->entries.size(), 1u);
    EXPECT_EQ(res->tool->read(), tool_mark);
    wxMouseEvent release(wxEVT_MIDDLE_UP);
    release.m_x = press.m_x;
    release.m_y = press.m_y;
    centre->OnMouse(release);
    EXPECT_EQ(res->tool->read(), tool_before);

    // It lies in the shown plane, on the line of the frame that became current.
    const landmark& placed = res->landmarks->read()->entries.front();
    const reslice_internals* engine = res->reslice->read()[centre->shown_entry()].owner;
    ASSERT_NE(engine, nullptr);
    const point3 world{placed.position[0], placed.position[1], placed.position[2]};
    point3 pixel;
    engine->world_to_pixel(&world, &pixel, 1);
    // A pixel z of 0 means that the point lies in the plane of the reslice.
    EXPECT_NEAR(pixel.z, 0.0, 1e-6);
    const long snapped = res->buf_current_frame->read();
    std::array<point3, 2> line;
    ASSERT_TRUE(engine->frame_intersection(static_cast<int>(snapped), line));
    // This cross product divided by the line's length, as done below, is the signed distance from
    // the line in pixels. For a line from (0, 0) to (10, 0) and the pixel (3, 2) it is 3 x 0 - 2 x
    // 10 = -20, so the distance is -2. The line counts as endless here: a point beyond its ends
    // would pass too.
    const double along = (pixel.x - line[0].x) * (line[1].y - line[0].y) - (pixel.y - line[0].y) * (line[1].x - line[0].x);
    EXPECT_NEAR(along / std::hypot(line[1].x - line[0].x, line[1].y - line[0].y), 0.0, 1e-6);
}

TEST_F(ortho_page_views, the_panorama_page_shows_the_built_panorama_in_the_centre_view)
{
    centre_canvas* centre = centre_on_page(4);
    ASSERT_NE(centre, nullptr);
    const panorama_internals* panorama = res->panorama->read();
    // Both the panorama and its image must exist before the view is checked, as the image size
    // that the view reports is compared with the panorama's own.
    ASSERT_NE(panorama, nullptr);
    ASSERT_NE(panorama->image(), nullptr);
    EXPECT_TRUE(centre->panorama_shown());
    EXPECT_TRUE(centre->image_shown());
    int width = 0, height = 0;
    panorama->get_size(width, height);
    EXPECT_EQ(centre->frame().image_width, width);
    EXPECT_EQ(centre->frame().image_height, height);
    EXPECT_GT(count_of(drawn(*centre), red), 5) << "the current frame's outline";
    centre->dump_window("panorama_page_centre_view.png", wxBITMAP_TYPE_PNG);
}

} // namespace
