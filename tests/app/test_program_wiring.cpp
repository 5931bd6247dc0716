// The program's wiring in a main frame: the real Templates page lists the template folder and
// shows the name of a template opened from the command line, a data set read through the
// program's hook shows its frame count on the toolbar, the files talk to the window only
// while it exists, the probe-motor driver lives from start-up to exit and a simulated tracker
// named in QUORVANE_SIMULATE is found on the tracker port, and with the simulated grabber and
// tracker the Record tool records.
#include "frame_fixture.h"
#include "gui_test_support.h"

#include "acquisition/flapping.h"
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "app/program_parts.h"
#include "stand_in_program_parts.h"
#include "app/program_wiring.h"
#include "calibration/calib_internals.h"
#include "files/file_ui.h"
#include "positions/position_source_types.h"
#include "files/gui/templates_page.h"
#include "files/gui/toolkit_file_ui.h"
#include "files/strain_pair_rating.h"
#include "views/globcmap.h"
#include "outline/outline_canvas.h"
#include "outline/trackball.h"
#include "outline/trackgrid.h"
#include "outline/trackzgrid.h"
#include "reslice/reslice_info.h"
#include "views/tool_selection.h"
#include "views/review_canvas.h"

#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/splash.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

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
    // A phantom recording of `frames` frames of `size` ("WxH") written by the generator.
    static bool make_phantom(const wxString& data_file, int frames, const char* size)
    {
        const wxString command = wxString::Format("%s --frames %d --size %s '%s' >/dev/null", QV_MAKE_PHANTOM, frames,
                                                  size, data_file);
        return std::system(command.utf8_str()) == 0;
    }
    void write_file(const wxString& name) const { ASSERT_TRUE(wxFFile(in_folder(name), "w").Write("#\n")); }
    static bool toolkit_ui_installed() { return dynamic_cast<toolkit_file_ui*>(&current_file_ui()) != nullptr; }

    // The simulated devices carry their bytes at the line's speed on the program's clock, as the
    // program keeps it: real time. A manual clock moved on only while the line is quiet never lets
    // a device that keeps sending finish.
    void keep_real_time()
    {
        delete program_clock;
        program_clock = new timestamp;
        fixture.clock_source = nullptr;
    }

    qv_test::frame_fixture fixture;  // puts the stand-ins in place: the wiring follows it
    wxString folder;
};

TEST_F(program_wiring, paired_scans_are_rated_by_the_strain_estimator_under_the_current_probe)
{
    strain_pair_rating* rating = installed_strain_pair_rating();
    ASSERT_NE(rating, nullptr) << "paired scans could not be exported";
    res->rf_freq->write(-1);
    EXPECT_FALSE(rating->current_probe()) << "no rate block of the probe is selected";
}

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

// Answers every box with Cancel and keeps their messages.
class cancelling_answer : public wxModalDialogHook {
public:
    cancelling_answer() { Register(); }
    ~cancelling_answer() override { Unregister(); }

    std::vector<wxString> messages;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            messages.push_back(box->GetMessage());
        else if (auto* folder_choice = dynamic_cast<wxDirDialog*>(dialog))
            messages.push_back(folder_choice->GetMessage());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(program_wiring, the_templates_page_controls_reach_the_page_through_the_frame)
{
    write_file("knee.qvt");
    MainFrame* frame = fixture.build_frame(1280, 900, [this] { res->template_filename->write(wxFileName(folder, "")); });
    auto* page = dynamic_cast<templates_page*>(frame->task_notebook->GetPage(0));
    ASSERT_NE(page, nullptr);
    wxListCtrl* list = page->template_list();
    ASSERT_EQ(list->GetItemCount(), 1);

    cancelling_answer answer;
    // Raised as the list raises it, and once with only the item's index.
    for (const wxString& text : {wxString("knee.qvt"), wxString()}) {
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
        activated.SetEventObject(list);
        activated.m_itemIndex = 0;
        activated.m_item.SetText(text);
        list->GetEventHandler()->ProcessEvent(activated);
    }
    EXPECT_EQ(answer.messages, (std::vector<wxString>{"Load template knee.qvt?", "Load template knee.qvt?"}));

    auto* button = dynamic_cast<wxButton*>(wxWindow::FindWindowById(ID_TEMPLATES_FOLDER, page));
    ASSERT_NE(button, nullptr);
    wxCommandEvent pressed(wxEVT_BUTTON, button->GetId());
    pressed.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(pressed);
    ASSERT_EQ(answer.messages.size(), 3u);
    EXPECT_EQ(answer.messages.back(), "Choose template folder");
    EXPECT_EQ(page->recent_template_text()->GetLabel(), wxString(' ', 31));
}

TEST_F(program_wiring, a_data_set_read_shows_its_frames_while_the_window_exists)
{
    const wxString data_file = in_folder("phantom.qv");
    ASSERT_TRUE(make_phantom(data_file, 7, "64x48"));
    MainFrame* frame = fixture.build_frame();
    installed_program_parts().main_frame_built(frame);
    EXPECT_TRUE(toolkit_ui_installed());

    ASSERT_TRUE(installed_program_parts().read_data_file(data_file));
    EXPECT_EQ(res->buf_frames->read(), 7);
    EXPECT_EQ(frame->frame_count_label->GetLabel(), "7 frames recorded.");

    fixture.destroy_frame();
    EXPECT_FALSE(toolkit_ui_installed()) << "notices would be parented to a deleted window";
}

// What the toolkit makes of a window manager's close request (WM_DELETE_WINDOW) to the window:
// the window gets it with the next events the toolkit hands out.
void request_close_of(wxWindow* window)
{
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window->GetHandle())));
    event->any.send_event = TRUE;
    gdk_event_put(event);
    gdk_event_free(event);
}

// The user closes the window as the data set named on the command line is read: the read's
// progress box disables the window, and its first update hands the request out. The data set is
// read whole, and the window closes after it, asking nothing (nothing is unsaved).
TEST_F(program_wiring, a_close_requested_while_a_data_set_is_read_closes_the_window_after_the_read)
{
    const wxString data_file = in_folder("phantom.qv");
    ASSERT_TRUE(make_phantom(data_file, 7, "64x48"));
    MainFrame* frame = fixture.build_frame();
    installed_program_parts().main_frame_built(frame);
    fixture.show_frame();

    request_close_of(frame);
    ASSERT_TRUE(installed_program_parts().read_data_file(data_file));
    EXPECT_EQ(res->buf_frames->read(), 7);
    EXPECT_FALSE(wxPendingDelete.Member(frame)) << "the window closed in the middle of the read";
    qv_test::flush_events();
    EXPECT_EQ(main_frame_ptr, nullptr) << "the close request was lost";
    if (main_frame_ptr == nullptr)
        fixture.frame = nullptr;  // the toolkit has deleted it
}

// A close request to the window while a modal box shows is the box's to refuse: the user answers
// the box first (it may itself be the question about unsaved changes), and nothing closes the
// window after it. The box is made modal as the toolkit's modal loop makes it: a grab of the
// display's input, and the other windows disabled.
TEST_F(program_wiring, a_close_requested_while_a_modal_box_shows_is_not_kept_for_after_it)
{
    MainFrame* frame = fixture.build_frame();
    fixture.show_frame();
    {
        wxDialog box(frame, wxID_ANY, "A question");
        gtk_window_set_modal(GTK_WINDOW(box.GetHandle()), TRUE);
        box.Show();
        const wxWindowDisabler others_disabled(&box);
        request_close_of(frame);
        qv_test::flush_events();
        box.Hide();
    }
    qv_test::flush_events();
    EXPECT_EQ(main_frame_ptr, frame);
    EXPECT_FALSE(wxPendingDelete.Member(frame)) << "the window closed after the box was answered";
}

TEST_F(program_wiring, the_review_view_shows_the_current_frame_of_a_data_set_read)
{
    const wxString data_file = in_folder("phantom.qv");
    ASSERT_TRUE(make_phantom(data_file, 3, "64x48"));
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

TEST_F(program_wiring, the_probe_calib_page_runs_line_detection_on_the_frames_the_review_view_shows)
{
    const wxString data_file = in_folder("phantom.qv");
    ASSERT_TRUE(make_phantom(data_file, 3, "160x120"));
    program_parts& parts = installed_program_parts();
    parts.create_colour_map();
    MainFrame* frame = fixture.build_frame();
    fixture.show_frame();
    auto* review = dynamic_cast<review_canvas*>(frame->review_window);
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(parts.read_data_file(data_file));
    ASSERT_TRUE(res->pos_rec->read()) << "the phantom is recorded with poses";

    frame->task_notebook->SetSelection(2);
    calib_internals* object = res->calib_active->read();
    ASSERT_NE(object, nullptr) << "entering Probe calib makes the calibration object";
    EXPECT_EQ(object->roi().width(), 160);
    res->buf_current_frame->write(1);
    review->dump_window("program_probe_calib_review.png", wxBITMAP_TYPE_PNG);
    EXPECT_NE(object->latest_status().decision, 0) << "the shown frame went through line detection";
    const wxString verdict = res->cal_message_2->read();
    EXPECT_TRUE(verdict == "Invalid best fit line" || verdict.StartsWith("Consensus ")) << verdict;

    frame->task_notebook->SetSelection(0);
    EXPECT_EQ(res->calib_active->read(), nullptr);
    fixture.destroy_frame();
    parts.delete_colour_map();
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
    keep_real_time();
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
                      simulated_tracker_case{"polaris", sensor_polaris, "Polaris successfully initialised"},
                      simulated_tracker_case{"capture", sensor_none, "No position sensor found"}));

TEST_F(program_wiring, a_simulated_optitrack_is_found_with_the_profile_of_the_program_folder)
{
    wxFFile profile(wxFileName(folder, "quorvane.motive").GetFullPath(), "w");
    ASSERT_TRUE(profile.Write("body probe 4 0\nbody pointer 3 1\ncamera left 640 480 7\n"));
    profile.Close();
    ::setenv("QUORVANE_SIMULATE", "optitrack", 1);
    MainFrame* frame = fixture.build_frame();
    res->exec_dir->write(folder);
    res->pos_detect->write(pos_detect_optitrack);
    program_parts& parts = installed_program_parts();
    parts.create_position_sensors();
    ::unsetenv("QUORVANE_SIMULATE");
    EXPECT_EQ(res->position_source->read(), sensor_optitrack);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Optitrack successfully initialised");
    parts.delete_position_sensors();
}

// Answers the report's box and keeps a picture of the window beside it.
class report_box_answer : public wxModalDialogHook {
public:
    report_box_answer() { Register(); }
    ~report_box_answer() override { Unregister(); }

    wxString message;
    bool picture_saved = false;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            message = box->GetMessage();
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* splash = dynamic_cast<wxSplashScreen*>(window))
                picture_saved = splash->GetSplashWindow()->GetBitmap().SaveFile("program_sensor_report.png",
                                                                                  wxBITMAP_TYPE_PNG);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(program_wiring, the_position_source_button_reports_the_simulated_polaris_with_its_cameras)
{
    keep_real_time();
    ::setenv("QUORVANE_SIMULATE", "polaris", 1);
    MainFrame* frame = fixture.build_frame();
    // The camera pictures take hundreds of exchanges: at the line's fastest speed, as a user
    // with a Polaris sets it for them.
    res->serial_speed->write(921600);
    program_parts& parts = installed_program_parts();
    parts.create_position_sensors();
    ::unsetenv("QUORVANE_SIMULATE");
    wxDialog* dialog = frame->config_dialogs[static_cast<int>(config_dialog::position_source)];
    ASSERT_NE(dialog, nullptr);
    auto* button = dynamic_cast<wxButton*>(wxWindow::FindWindowById(ID_POS_REPORT_STATUS, dialog));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), " Report sensor status ");
    report_box_answer answer;
    wxCommandEvent pressed(wxEVT_BUTTON, ID_POS_REPORT_STATUS);
    pressed.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(pressed);
    EXPECT_TRUE(answer.message.StartsWith("Polaris detected (positions on port 1).\n\nPolaris processor status OK.\n")) << answer.message;
    EXPECT_NE(answer.message.find("(see images)"), wxString::npos);
    EXPECT_TRUE(answer.picture_saved);
    EXPECT_TRUE(wxFileName::FileExists("program_sensor_report.png"));
    parts.delete_position_sensors();
}

} // namespace

TEST_F(program_wiring, the_outline_view_is_the_real_three_dimensional_view)
{
    const wxString data_file = in_folder("outline_phantom.qv");
    ASSERT_TRUE(make_phantom(data_file, 3, "64x48"));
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

// A new user with the simulated grabber and Fastrak and a calibrated probe: Full speed on the
// Record page, Record pressed, a second and a half of imaging, Record released.
TEST_F(program_wiring, the_simulated_grabber_and_tracker_record_when_record_is_pressed)
{
    // The devices keep real time, as the program does: its reader tells a reply from the answer
    // to an earlier request by when it came.
    delete program_clock;
    program_clock = new timestamp;
    fixture.clock_source = nullptr;
    ::setenv("QUORVANE_SIMULATE", "capture,fastrak", 1);
    MainFrame* frame = fixture.build_frame(1280, 900, [] {
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        res->cal_date->write("12 Dec 2026");
    });
    program_parts& parts = installed_program_parts();
    parts.create_image_sources();
    parts.create_position_sensors();
    parts.create_pairer();
    ::unsetenv("QUORVANE_SIMULATE");
    struct devices_closed {
        ~devices_closed()
        {
            installed_program_parts().delete_pairer();
            installed_program_parts().delete_position_sensors();
            installed_program_parts().delete_image_sources();
        }
    } closing;
    ASSERT_EQ(res->position_source->read(), sensor_fastrak);
    ASSERT_TRUE(frame->toolbar->GetToolEnabled(ID_TOOL_RECORD));

    auto* rate = dynamic_cast<wxChoice*>(frame->FindWindow(ID_RECORD_VIDEO_RATE));
    ASSERT_NE(rate, nullptr);
    rate->SetStringSelection("Full speed");
    wxCommandEvent chosen(wxEVT_CHOICE, ID_RECORD_VIDEO_RATE);
    chosen.SetInt(rate->GetSelection());
    rate->GetEventHandler()->ProcessEvent(chosen);
    ASSERT_EQ(res->vid_rate->read(), 0);

    const auto press = [frame](bool down) {
        frame->toolbar->ToggleTool(ID_TOOL_RECORD, down);
        wxCommandEvent event(wxEVT_MENU, ID_TOOL_RECORD);
        event.SetInt(down ? 1 : 0);
        frame->GetEventHandler()->ProcessEvent(event);
    };
    press(true);
    EXPECT_TRUE(res->recording_now->read());
    // A second and a half of idle passes, as the program's idle pump raises them.
    for (int pass = 0; pass < 750; ++pass) {
        wxMilliSleep(2);
        res->idle_event->write();
    }
    press(false);
    const int frames = res->buf_frames->read();
    EXPECT_GE(frames, 10);
    EXPECT_EQ(frame->frame_count_label->GetLabel(), wxString::Format("%d frames recorded.", frames));
    EXPECT_EQ(frame_buffer->positions.size(), static_cast<std::size_t>(frames));
}

TEST_F(program_wiring, the_reslice_page_hosts_the_trackball_and_grids_that_move_entry_0)
{
    const wxString data_file = in_folder("reslice_phantom.qv");
    ASSERT_TRUE(make_phantom(data_file, 5, "64x48"));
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
