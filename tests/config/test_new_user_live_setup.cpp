// A new user's first live images, in the running program: start-up with the program's own
// wiring and QUORVANE_SIMULATE naming the frame grabber and the Telemed scanner, a fresh home
// folder, then the image configuration dialog opened from the Configure menu, the grabber
// chosen and the crop set, live imaging switched on from the toolbar, and the review view's
// pixels read back; then the Telemed scanner chosen and a move of its gain slider.
//
// The program runs inside the test process rather than as a child driven from outside: the
// dialogs' controls have no names an outside driver could address on the virtual display,
// and the review view's pixels can be read back only from its own GL context before a swap.
#include "acquisition/image_source_type.h"
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "app/program_life.h"
#include "app/program_parts.h"
#include "stand_in_program_parts.h"
#include "app/program_wiring.h"
#include "config/config_controls.h"
#include "gl_read_back.h"
#include "gui_test_support.h"
#include "platform/simulated_capture_device.h"
#include "platform/telemed_simulator.h"
#include "resources/resource_record.h"
#include "views/globcmap.h"
#include "views/review_canvas.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/slider.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

class new_user_program : public testing::Test {
protected:
    void SetUp() override
    {
        home = wxFileName::CreateTempFileName("qv_new_user");
        wxRemoveFile(home);
        ASSERT_TRUE(wxFileName::Mkdir(home));
        setenv("HOME", home.utf8_str(), 1);
        setenv("QUORVANE_SIMULATE", "capture,telemed", 1);
        install_built_program_parts();
        life.show_about = [] {};
        life.frame_area = wxRect(0, 0, 1280, 900);
        life.program_path = QV_PROGRAM_PATH;
        ASSERT_TRUE(life.start(wxArrayString(1, &program_name)));
        ASSERT_NE(main_frame_ptr, nullptr);
        qv_test::wait_until_shown(main_frame_ptr);
        qv_test::flush_events();
    }
    void TearDown() override
    {
        if (main_frame_ptr) {
            wxCloseEvent close(wxEVT_CLOSE_WINDOW, main_frame_ptr->GetId());
            close.SetCanVeto(true);
            close.SetEventObject(main_frame_ptr);
            main_frame_ptr->GetEventHandler()->ProcessEvent(close);
        }
        qv_test::flush_events();
        if (res)
            life.exit();
        install_stand_in_program_parts();
        unsetenv("QUORVANE_SIMULATE");
        wxFileName::Rmdir(home, wxPATH_RMDIR_RECURSIVE);
    }

    static void menu_command(int id)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(main_frame_ptr);
        main_frame_ptr->GetEventHandler()->ProcessEvent(command);
    }

    static config_controls& controls() { return *current_config_controls(); }

    // The index of the first listed source of that type.
    static int source_of_type(std::int32_t type)
    {
        const std::vector<vid_card_list_t>& list = *res->vid_card_list->read();
        const auto found = std::find_if(list.begin(), list.end(), [type](const vid_card_list_t& s) { return s.type == type; });
        return found == list.end() ? -1 : static_cast<int>(found - list.begin());
    }

    static void choose_source(int index)
    {
        wxChoice* sources = controls().video_card;
        sources->SetSelection(index);
        wxCommandEvent choose(wxEVT_CHOICE, sources->GetId());
        choose.SetEventObject(sources);
        choose.SetInt(index);
        sources->GetEventHandler()->ProcessEvent(choose);
    }

    static void move_slider(wxSlider* slider, int position)
    {
        slider->SetValue(position);
        wxScrollEvent move(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), slider->GetValue(), wxHORIZONTAL);
        move.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(move);
    }

    review_canvas* review() const { return dynamic_cast<review_canvas*>(main_frame_ptr->review_window); }

    // Lets the program idle, as its main loop does, until the review view shows a live frame
    // of that size; false after five seconds.
    bool wait_for_live_frame(int width, int height) const
    {
        for (int i = 0; i < 500; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            qv_test::flush_events();
            const review_state& shown = review()->state();
            if (shown.have_image && shown.shown_image && shown.frame.image_width == width &&
                shown.frame.image_height == height)
                return true;
        }
        return false;
    }

    program_life life;
    wxString home;
    wxString program_name = "quorvane";
};

constexpr int crop_width = 200, crop_height = 100, crop_x = 30, crop_y = 40;

TEST_F(new_user_program, the_grabber_chosen_and_cropped_in_the_dialog_shows_that_part_of_its_pattern_live)
{
    // The simulator cannot have sent more frames than its rate allows since it was chosen.
    const auto chosen = std::chrono::steady_clock::now();
    menu_command(ID_CONFIG_IMAGE_SOURCE);
    wxDialog* dialog = main_frame_ptr->config_dialogs[static_cast<int>(config_dialog::image)];
    ASSERT_TRUE(dialog->IsShown());
    const int grabber = source_of_type(image_source_direct_show);
    ASSERT_GE(grabber, 0) << "the simulated grabber is not listed";
    choose_source(grabber);
    EXPECT_EQ(res->vid_card->read(), grabber);
    move_slider(controls().video_width, crop_width);
    move_slider(controls().video_height, crop_height);
    move_slider(controls().video_xoffset, crop_x);
    move_slider(controls().video_yoffset, crop_y);
    ASSERT_EQ(res->buf_width->read(), crop_width);
    ASSERT_EQ(res->buf_height->read(), crop_height);
    ASSERT_EQ(res->vid_xpos->read(), crop_x);
    ASSERT_EQ(res->vid_ypos->read(), crop_y);

    menu_command(ID_TOOL_LIVE);
    ASSERT_TRUE(res->toggle_live->read());
    ASSERT_TRUE(wait_for_live_frame(crop_width, crop_height));

    const std::chrono::duration<double> streamed = std::chrono::steady_clock::now() - chosen;
    const double frames_sent_at_most = std::ceil(streamed.count() * simulated_capture_config{}.frames_per_second) + 1;

    // The shown frame is the simulator's pattern from the crop's corner, for a frame n that the
    // stream can have reached: (x + 30) + 2 (y + 40) + n. Within the first 110 frames only the
    // crop's corner explains the first pixel; a busy machine may take longer to start live.
    const review_state& shown = review()->state();
    const std::uint8_t* image = shown.shown_image.image();
    int wrong = 0;
    for (int y = 0; y < crop_height; ++y)
        for (int x = 0; x < crop_width; ++x)
            wrong += image[y * crop_width + x] != static_cast<std::uint8_t>(image[0] + x + 2 * y);
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(static_cast<std::uint8_t>(image[0] - simulated_capture_pattern(crop_x, crop_y, 0)), frames_sent_at_most)
        << "the first pixel is " << int(image[0]) << " after " << streamed.count() << " s of streaming";

    // The view draws that frame through the colour map as the resampler makes it.
    review_canvas* view = review();
    view->render();
    const view_frame& frame = shown.frame;
    const read_back got = read_back_buffer(frame.client_width, frame.client_height);
    std::vector<std::uint8_t> want(static_cast<std::size_t>(frame.viewport_width) * frame.viewport_height * 3);
    const float zoom_y = static_cast<float>(res->invert_bscan->read() ? frame.zoom_y : -frame.zoom_y);
    global_cmap->zoom_image_rgba(image, crop_width, crop_height, want.data(), frame.viewport_width, frame.viewport_height,
                                 shown.origin_x, shown.origin_y, static_cast<float>(frame.zoom_x), zoom_y,
                                 review_state::holes_mode(), false, 1.0, nullptr);
    const int bottom = frame.zoomed_height <= frame.client_height ? frame.client_height - frame.zoomed_height : 0;
    int mismatches = 0;
    for (int y = 0; y < frame.viewport_height; ++y)
        for (int x = 0; x < frame.viewport_width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * frame.viewport_width + x) * 3;
            mismatches += got.at(x, bottom + y) != rgb{want[i], want[i + 1], want[i + 2]};
        }
    EXPECT_EQ(mismatches, 0) << "of " << frame.viewport_width << " x " << frame.viewport_height;
    view->dump_window("new_user_live_review.png", wxBITMAP_TYPE_PNG);
    menu_command(ID_TOOL_LIVE);
    EXPECT_FALSE(res->toggle_live->read());
}

TEST_F(new_user_program, a_gain_slider_move_reaches_the_simulated_telemed_scanner)
{
    menu_command(ID_CONFIG_IMAGE_SOURCE);
    const int scanner = source_of_type(image_source_telemed);
    ASSERT_GE(scanner, 0) << "the simulated Telemed scanner is not listed";
    choose_source(scanner);
    menu_command(ID_TOOL_LIVE);
    ASSERT_TRUE(res->toggle_live->read());

    // The image configuration dialog's driver button opens the Telemed dialog.
    wxButton* driver = controls().driver_button;
    ASSERT_TRUE(driver->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, driver->GetId());
    click.SetEventObject(driver);
    driver->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(main_frame_ptr->config_dialogs[static_cast<int>(config_dialog::telemed)]->IsShown());

    telemed_simulator& scanner_device = telemed_simulator::instance();
    scanner_device.clear_calls();
    wxSlider* gain = controls().telemed_sliders[8];
    ASSERT_EQ(gain->GetId(), ID_TELEMED_GAIN);
    move_slider(gain, 35);
    const std::vector<std::string> calls = scanner_device.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "gain.set_value(35)"), calls.end());
    EXPECT_EQ(res->tmd_gain->read(), 35);
    menu_command(ID_TOOL_LIVE);
}

} // namespace
