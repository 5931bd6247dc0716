// The program's wiring in a main frame: the real Templates page lists the template folder and
// shows the name of a template opened from the command line, a data set read through the
// program's hook shows its frame count on the toolbar, the files talk to the window only
// while it exists, the probe-motor driver lives from start-up to exit and a simulated tracker
// named in QUORVANE_SIMULATE is found on the tracker port.
#include "frame_fixture.h"
#include "gui_test_support.h"

#include "acquisition/flapping.h"
#include "app/program_parts.h"
#include "app/program_wiring.h"
#include "files/file_ui.h"
#include "positions/position_source_types.h"
#include "files/gui/templates_page.h"
#include "files/gui/toolkit_file_ui.h"
#include "views/globcmap.h"
#include "outline/outline_canvas.h"
#include "outline/trackball.h"
#include "outline/trackgrid.h"
#include "outline/trackzgrid.h"
#include "reslice/reslice_info.h"
#include "views/tool_selection.h"
#include "views/review_canvas.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <cstdlib>

namespace {

class program_wiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_built_program_parts();
        folder = wxFileName::CreateTempFileName("qv_wiring");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
    }
    void TearDown() override
    {
        fixture.destroy_frame();
        install_stand_in_program_parts();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    wxString in_folder(const wxString& name) const { return wxFileName(folder, name).GetFullPath(); }
    void write_file(const wxString& name) const { ASSERT_TRUE(wxFFile(in_folder(name), "w").Write("#\n")); }
    static bool toolkit_ui_installed() { return dynamic_cast<toolkit_file_ui*>(&current_file_ui()) != nullptr; }

    qv_test::frame_fixture fixture;  // puts the stand-ins in place: the wiring follows it
    wxString folder;
};

TEST_F(program_wiring, the_templates_page_lists_the_folder_and_shows_the_template_loaded)
{
    write_file("knee.qvt");
    write_file("notes.txt");
    MainFrame* frame = fixture.build_frame(1280, 900, [this] { res->template_filename->write(wxFileName(folder, "")); });

    auto* page = dynamic_cast<templates_page*>(frame->task_notebook->GetPage(0));
    ASSERT_NE(page, nullptr) << "the Templates page is the stand-in";
    EXPECT_EQ(frame->task_notebook->GetPageText(0), "Templates");
    ASSERT_EQ(page->template_list()->GetItemCount(), 1);
    EXPECT_EQ(page->template_list()->GetItemText(0), "knee.qvt");

    frame->show_template_name("knee.qvt");
    EXPECT_EQ(page->recent_template_text()->GetLabel(), "knee.qvt");
}

TEST_F(program_wiring, a_data_set_read_shows_its_frames_while_the_window_exists)
{
    const wxString data_file = in_folder("phantom.qv");
    const wxString command = wxString(QV_MAKE_PHANTOM) + " --frames 7 --size 64x48 '" + data_file + "' >/dev/null";
    ASSERT_EQ(std::system(command.utf8_str()), 0);
    MainFrame* frame = fixture.build_frame();
    installed_program_parts().main_frame_built(frame);
    EXPECT_TRUE(toolkit_ui_installed());

    ASSERT_TRUE(installed_program_parts().read_data_file(data_file));
    EXPECT_EQ(res->buf_frames->read(), 7);
    EXPECT_EQ(frame->frame_count_label->GetLabel(), "7 frames recorded.");

    fixture.destroy_frame();
    EXPECT_FALSE(toolkit_ui_installed()) << "notices would be parented to a deleted window";
}

TEST_F(program_wiring, the_review_view_shows_the_current_frame_of_a_data_set_read)
{
    const wxString data_file = in_folder("phantom.qv");
    const wxString command = wxString(QV_MAKE_PHANTOM) + " --frames 3 --size 64x48 '" + data_file + "' >/dev/null";
    ASSERT_EQ(std::system(command.utf8_str()), 0);
    program_parts& parts = installed_program_parts();
    parts.create_colour_map();
    ASSERT_NE(global_cmap, nullptr);
    MainFrame* frame = fixture.build_frame();
    fixture.show_frame();
    auto* review = dynamic_cast<review_canvas*>(frame->review_window);
    ASSERT_NE(review, nullptr) << "the review view is the stand-in";
    EXPECT_EQ(review->GetName(), "review_canvas");

    ASSERT_TRUE(parts.read_data_file(data_file));
    res->buf_current_frame->write(2);
    EXPECT_TRUE(review->state().have_image);
    EXPECT_EQ(review->state().shown_image, frame_buffer->imagecp(2));
    review->dump_window("program_review_view.png", wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(wxFileName::FileExists("program_review_view.png"));

    fixture.destroy_frame();
    parts.delete_colour_map();
    EXPECT_EQ(global_cmap, nullptr);
}

TEST_F(program_wiring, the_probe_motor_driver_lives_from_start_up_to_exit)
{
    program_parts& parts = installed_program_parts();
    parts.create_probe_motor();
    ASSERT_NE(probe_motor, nullptr);
    EXPECT_FALSE(probe_motor->is_initialised());
    EXPECT_FALSE(res->flapping->read());
    parts.delete_probe_motor();
    EXPECT_EQ(probe_motor, nullptr);
}

struct simulated_tracker_case {
    const char* simulate;
    int source;
    const char* status;
};

void PrintTo(const simulated_tracker_case& c, std::ostream* out)
{
    *out << "simulating " << c.simulate;
}

class simulated_trackers : public program_wiring, public ::testing::WithParamInterface<simulated_tracker_case> {};

TEST_P(simulated_trackers, are_found_on_the_tracker_port_when_named)
{
    ::setenv("QUORVANE_SIMULATE", GetParam().simulate, 1);
    MainFrame* frame = fixture.build_frame();
    program_parts& parts = installed_program_parts();
    parts.create_position_sensors();
    ::unsetenv("QUORVANE_SIMULATE");
    EXPECT_EQ(res->position_source->read(), GetParam().source);
    EXPECT_EQ(res->alert_string->read(), GetParam().status);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), GetParam().status);
    parts.delete_position_sensors();
}

INSTANTIATE_TEST_SUITE_P(
    trackers, simulated_trackers,
    ::testing::Values(simulated_tracker_case{"fastrak", sensor_fastrak, "Fastrak successfully initialised"},
                      simulated_tracker_case{"capture, trakstar", sensor_bird, "Bird or Star successfully initialised"},
                      simulated_tracker_case{"patriot", sensor_liberty, "Liberty/Patriot successfully initialised"},
                      simulated_tracker_case{"capture", sensor_none, "No position sensor found"}));

} // namespace

TEST_F(program_wiring, the_outline_view_is_the_real_three_dimensional_view)
{
    const wxString data_file = in_folder("outline_phantom.qv");
    const wxString command = wxString(QV_MAKE_PHANTOM) + " --frames 3 --size 64x48 '" + data_file + "' >/dev/null";
    ASSERT_EQ(std::system(command.utf8_str()), 0);
    program_parts& parts = installed_program_parts();
    parts.create_colour_map();
    MainFrame* frame = fixture.build_frame();
    fixture.show_frame();
    auto* outline = dynamic_cast<outline_canvas*>(frame->outline_window);
    ASSERT_NE(outline, nullptr) << "the outline view is the stand-in";
    EXPECT_EQ(outline->GetName(), "outline_canvas");
    EXPECT_FALSE(outline->has_content());

    ASSERT_TRUE(parts.read_data_file(data_file));
    EXPECT_EQ(outline->has_content(), res->pos_rec->read());
    outline->dump_window("program_outline_view.png", wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(wxFileName::FileExists("program_outline_view.png"));

    fixture.destroy_frame();
    parts.delete_colour_map();
}

TEST_F(program_wiring, a_click_with_the_drag_zoom_tool_through_a_button_override_neither_fits_nor_copies_the_zoom)
{
    MainFrame* frame = fixture.build_frame();
    fixture.show_frame();
    auto* outline = dynamic_cast<outline_canvas*>(frame->outline_window);
    ASSERT_NE(outline, nullptr);
    res->lock_zoom->write(true);
    res->outline_zoom->write(3.0);
    res->review_zoom->write(1.0);
    res->mouse_right_override->write(7);  // tool 6, the drag zoom
    ASSERT_EQ(res->tool->read(), tool_drag);
    const auto send = [&](wxEventType type, bool right_held) {
        wxMouseEvent event(type);
        event.m_x = 40;
        event.m_y = 40;
        event.m_rightDown = right_held;
        event.SetEventObject(outline);
        outline->ProcessWindowEvent(event);
    };
    send(wxEVT_RIGHT_DOWN, true);
    EXPECT_EQ(res->tool->read(), tool_drag_zoom) << "the override selects the tool for the press";
    send(wxEVT_RIGHT_UP, false);
    EXPECT_EQ(res->tool->read(), tool_drag) << "restored before the release is handled";
    EXPECT_DOUBLE_EQ(res->outline_zoom->read(), 3.0) << "no fit";
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), 1.0) << "no copy to the other views";
    fixture.destroy_frame();
}

TEST_F(program_wiring, the_reslice_page_hosts_the_trackball_and_grids_that_move_entry_0)
{
    const wxString data_file = in_folder("reslice_phantom.qv");
    const wxString command = wxString(QV_MAKE_PHANTOM) + " --frames 5 --size 64x48 '" + data_file + "' >/dev/null";
    ASSERT_EQ(std::system(command.utf8_str()), 0);
    program_parts& parts = installed_program_parts();
    parts.create_colour_map();
    MainFrame* frame = fixture.build_frame();
    fixture.show_frame();
    wxWindow* page = frame->view_notebook->GetPage(2);
    auto* ball = dynamic_cast<trackball*>(wxWindow::FindWindowByName("trackball", page));
    auto* grid = dynamic_cast<trackgrid*>(wxWindow::FindWindowByName("trackgrid", page));
    auto* zgrid = dynamic_cast<trackzgrid*>(wxWindow::FindWindowByName("trackzgrid", page));
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(zgrid, nullptr);

    ASSERT_TRUE(parts.read_data_file(data_file));
    frame->view_notebook->SetSelection(2);
    qv_test::flush_events();
    const reslice_info& entry = res->reslice->read()[0];
    ASSERT_TRUE(entry.placed);
    ASSERT_NE(entry.owner, nullptr);
    const auto as_point = [](const std::array<double, 3>& a) { return point3{a[0], a[1], a[2]}; };

    // A key turn goes through the 3-D view's own modelview.
    const point3 normal = as_point(entry.normal), centre = as_point(entry.centre), up = as_point(entry.up_point);
    auto* outline = dynamic_cast<outline_canvas*>(frame->outline_window);
    ASSERT_NE(outline, nullptr);
    wxKeyEvent left(wxEVT_KEY_DOWN);
    left.m_keyCode = WXK_LEFT;
    const std::optional<plane_values> expected =
        turn_plane(*arrow_key_turn(arrow_key::left, false, res->cursor_rotation->read()), outline->modelview(), normal,
                   centre, up);
    ASSERT_TRUE(expected);
    ball->OnKeyDown(left);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(entry.normal[i], (&expected->normal.x)[i], 1e-9);
        EXPECT_NEAR(entry.centre[i], (&centre.x)[i], 1e-12);
    }

    const std::array<double, 3> before = entry.centre;
    wxKeyEvent right(wxEVT_KEY_DOWN);
    right.m_keyCode = WXK_RIGHT;
    zgrid->OnKeyDown(right);
    const double step = res->cursor_movement->read() * (res->xscale->read() + res->yscale->read()) / 2;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(entry.centre[i], before[i] + step * entry.normal[i], 1e-9);

    fixture.destroy_frame();
    parts.delete_colour_map();
}
