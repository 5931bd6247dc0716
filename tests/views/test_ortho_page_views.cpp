// The centre and corner views in the running program's main window on the Ortho page, with a
// phantom data set: two reslices with their current-frame lines and a landmark, and a picture
// of the whole main window kept in the build folder.
#include "tests/app/program_window_test.h"
#include "gl_read_back.h"

#include "reslice/reslice_internals.h"
#include "segmentation/landmarks.h"
#include "views/centre_canvas.h"
#include "views/corner_canvas.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/notebook.h>

#include <cstdlib>

namespace {

constexpr rgb red{255, 0, 0};
constexpr rgb cyan{0, 255, 255};

class ortho_page_views : public program_window_test {
protected:
    ortho_page_views() : program_window_test("qv_ortho_views", true) {}

    static int count_of(const read_back& got, const rgb& colour)
    {
        int count = 0;
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
                count += got.at(x, y) == colour;
        return count;
    }

    static read_back drawn(reslice_canvas& view)
    {
        view.render();
        return read_back_buffer(view.frame().client_width, view.frame().client_height);
    }

    // The main window as the screen shows it, children included.
    void save_main_window(const wxString& name)
    {
        frame->Raise();
        frame->Refresh();
        frame->Update();
        wxYield();
        wxWindowDC screen(frame);
        const wxSize size = frame->GetSize();
        wxBitmap picture(size);
        wxMemoryDC memory(picture);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        memory.SelectObject(wxNullBitmap);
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

} // namespace
