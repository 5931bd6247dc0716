// The centre and corner views in the running program's main window on the Ortho page, with a
// phantom data set: two reslices with their current-frame lines and a landmark, and a picture
// of the whole main window kept in the build folder.
#include "gl_read_back.h"
#include "tests/app/frame_fixture.h"
#include "tests/files/file_menu_dialogs.h"

#include "app/control_ids.h"
#include "app/program_parts.h"
#include "app/program_wiring.h"
#include "files/line_codec_slots.h"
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

class ortho_page_views : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_built_program_parts();
        folder = wxFileName::CreateTempFileName("qv_ortho_views");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        installed_program_parts().create_colour_map();
        frame = fixture.build_frame();
        installed_program_parts().main_frame_built(frame);
        fixture.show_frame();
    }
    void TearDown() override
    {
        fixture.destroy_frame();
        installed_program_parts().delete_colour_map();
        base_res_t::discard_pending_writes();
        install_stand_in_program_parts();
        clear_line_codec_slots();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    void open_phantom()
    {
        const wxString data_file = wxFileName(folder, "phantom.qv").GetFullPath();
        const wxString command = wxString(QV_MAKE_PHANTOM) + " --frames 40 --size 160x120 '" + data_file + "' >/dev/null";
        ASSERT_EQ(std::system(command.utf8_str()), 0);
        wxCommandEvent open(wxEVT_MENU, ID_FILE_OPEN);
        wxTEST_DIALOG(frame->ProcessWindowEvent(open), expect_file_dialog(data_file));
        ASSERT_EQ(res->buf_frames->read(), 40);
    }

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

    qv_test::frame_fixture fixture;
    MainFrame* frame = nullptr;
    wxString folder;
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
