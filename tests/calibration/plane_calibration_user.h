#pragma once
// A new user calibrating the probe on the Probe calib page of a main frame from the generator's
// plane-phantom recording: the recording made and opened from the File menu, the bath
// temperature set, two scale lines marked in the review view, the floor's line accepted frame
// by frame, the solve, the probe's details and the acceptance. QV_MAKE_PHANTOM names the
// generator.
// First: it names the test's modal-dialog hook before the toolkit's testing header is read.
#include "tests/files/file_menu_dialogs.h"
#include "tests/calibration/calibration_page_driver.h"
#include "tests/calibration/plane_phantom.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "calibration/probe_calib_page.h"
#include "calibration/rotation_zyx.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "views/review_canvas.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace qv_test {

struct calibration_values {
    double x = 0, y = 0, z = 0, azimuth = 0, elevation = 0, roll = 0, x_scale = 0, y_scale = 0;

    vec3 image_point(double column, double row) const
    {
        constexpr double radians = std::numbers::pi / 180.0;
        const vec3 turned = rotation_zyx(azimuth * radians, elevation * radians, roll * radians).r *
                            vec3{x_scale * column, y_scale * row, 0.0};
        return {x + turned[0], y + turned[1], z + turned[2]};
    }
};

inline calibration_values stored_calibration()
{
    return {res->xtrans->read(),    res->ytrans->read(), res->ztrans->read(),  res->azimuth->read(),
            res->elevation->read(), res->roll->read(),   res->xscale->read(), res->yscale->read()};
}

// Degrees between two calibration rotations.
inline double rotation_between(const calibration_values& a, const calibration_values& b)
{
    constexpr double radians = std::numbers::pi / 180.0;
    const mat3 ra = rotation_zyx(a.azimuth * radians, a.elevation * radians, a.roll * radians).r;
    const mat3 rb = rotation_zyx(b.azimuth * radians, b.elevation * radians, b.roll * radians).r;
    double trace = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            trace += ra.a[k][i] * rb.a[k][i];
    return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) / radians;
}

// How far a calibration puts the image of `width` x `height` pixels from where another puts
// it: the farthest corner in mm.
inline double worst_corner_mm(const calibration_values& found, const calibration_values& truth, int width, int height)
{
    double worst = 0.0;
    for (double column : {0.0, double(width)})
        for (double row : {0.0, double(height)}) {
            const vec3 expected = truth.image_point(column, row), got = found.image_point(column, row);
            const vec3 d{got[0] - expected[0], got[1] - expected[1], got[2] - expected[2]};
            worst = std::max(worst, 10.0 * std::sqrt(dot(d, d)));
        }
    return worst;
}

class plane_calibration_user {
public:
    explicit plane_calibration_user(MainFrame* frame) : frame(frame) {}

    // Writes the recording with the generator and reads the truth it prints.
    void make_recording(const wxString& data_file)
    {
        const wxString command = wxString(QV_MAKE_PHANTOM) + " --plane-calibration '" + data_file + "'";
        FILE* output = popen(command.utf8_str(), "r");
        ASSERT_NE(output, nullptr);
        std::string printed;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, output))
            printed += buffer;
        ASSERT_EQ(pclose(output), 0) << printed;
        const std::size_t bath = printed.find("Bath temperature: ");
        const std::size_t calibration = printed.find("True calibration: ");
        ASSERT_NE(bath, std::string::npos) << printed;
        ASSERT_NE(calibration, std::string::npos) << printed;
        ASSERT_EQ(std::sscanf(printed.c_str() + bath, "Bath temperature: %lf", &bath_celsius), 1);
        ASSERT_EQ(std::sscanf(printed.c_str() + calibration,
                              "True calibration: translation %lf %lf %lf cm, azimuth %lf elevation %lf roll %lf degrees, "
                              "scales %lf %lf",
                              &truth.x, &truth.y, &truth.z, &truth.azimuth, &truth.elevation, &truth.roll, &truth.x_scale,
                              &truth.y_scale),
                  8)
            << printed;
    }

    void open_recording(const wxString& data_file)
    {
        wxCommandEvent open(wxEVT_MENU, ID_FILE_OPEN);
        wxTEST_DIALOG(frame->ProcessWindowEvent(open), expect_file_dialog(data_file));
    }

    // The page's steps 2 to 5 on the open recording, as the README and the page's help give them.
    // `real_clock`: the running program's clock, which moves on by itself.
    void calibrate(bool real_clock = false)
    {
        const long frames = res->buf_frames->read();
        ASSERT_NE(review(), nullptr);
        frame->task_notebook->SetSelection(2);
        probe_calib_page* page = frame->probe_calib;
        ASSERT_NE(page, nullptr);
        ASSERT_NE(res->calib_active->read(), nullptr);
        ASSERT_TRUE(page->first_line_toggle->IsEnabled()) << "a recording knows no pixel scale of its own";

        type_into(ID_TEMPERATURE_TEXT, wxString::Format("%.1f", bath_celsius));
        press(ID_SET_TEMPERATURE);
        EXPECT_DOUBLE_EQ(res->cal_temperature->read(), bath_celsius);

        // The layout for two-dimensional work gives the review view the room to mark lines in.
        wxCommandEvent layout(wxEVT_MENU, ID_GUI_WINDOWS_2D);
        frame->ProcessWindowEvent(layout);
        wxYield();

        // A line across and a line down, of lengths the user works out from what the page shows.
        review()->dump_window("plane_phantom_calibration_review.png", wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(review()->state().have_image);
        const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
        mark_scale_line(ID_MARK_FIRST_LINE, ID_CAL_FIRST_LINE_LENGTH, 0.1 * width, 0.8 * height, 0.9 * width,
                        0.8 * height);
        mark_scale_line(ID_MARK_SECOND_LINE, ID_CAL_SECOND_LINE_LENGTH, 0.15 * width, 0.1 * height, 0.15 * width,
                        0.9 * height);

        accepted = 0;
        for (long i = 0; i < frames; ++i) {
            res->buf_current_frame->write(i);
            review()->render();
            if (!res->calib_line_avail->read())
                continue;
            press(ID_CAL_ACCEPT);
            ++accepted;
        }
        EXPECT_EQ(page->line_count->GetLabel(), wxString::Format("Currently have %d lines.", accepted));

        // The solver seeds each pair of trials from the clock, which moves on in the running program.
        if (!real_clock) {
            delete program_clock;
            program_clock = new timestamp(std::make_unique<stepping_tick_source>());
        }
        press(ID_CAL_SOLVE);
        ASSERT_TRUE(page->cal_solved) << res->cal_message_3->read();
        EXPECT_EQ(res->cal_message_1->read(), wxString::Format("Calibrated with %d frames.", accepted));
        type_into(ID_CAL_PROBE_TEXT, "C5-2 phantom");
        type_into(ID_CAL_DEPTH_TEXT, "6.5");
        ASSERT_TRUE(page->accept_button->IsEnabled());
        press(ID_CAL_ACCEPT_CALIBRATION);
        EXPECT_FALSE(res->cal_date->read().empty());
        EXPECT_EQ(page->status_text->GetLabel(), "Probe calibrated on " + res->cal_date->read());
    }

    review_canvas* review() const { return dynamic_cast<review_canvas*>(frame->review_window); }

    calibration_values truth;
    double bath_celsius = 0.0;
    int accepted = 0;

private:
    void press(int id, int value = 0)
    {
        ASSERT_TRUE(frame->FindWindow(id) && frame->FindWindow(id)->IsEnabled()) << id;
        qv_test::press(frame, id, value);
    }
    void type_into(int id, const wxString& text) { qv_test::enter(frame, id, text); }
    void slide(int id, int position) { qv_test::slide(frame, id, position); }

    // A click on an image pixel (column, row from the top) of the review view.
    void click_image(double column, double row, bool left)
    {
        const wxEventType left_click[] = {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP};
        const wxEventType right_click[] = {wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP};
        for (wxEventType type : left ? left_click : right_click) {
            // Where the pixel is now: the press may have moved the view (focus, scroll bars).
            wxYield();
            const wxPoint at = window_point(column, row);
            wxMouseEvent event(type);
            event.m_x = at.x;
            event.m_y = at.y;
            event.SetEventObject(review());
            review()->ProcessWindowEvent(event);
        }
    }
    // The review view's window point of an image pixel (rows from the top of the image).
    wxPoint window_point(double column, double row)
    {
        review_state& state = review()->state();
        state.update_origin();
        const view_frame& view = state.frame;
        // Without an inverted B-scan the view's rows run from the top and the marked ends are
        // stored bottom up; only the lines' extents count.
        const double from_origin = res->invert_bscan->read() ? view.image_height - 1 - row : row;
        const int window_x = static_cast<int>(std::lround((column - state.origin_x) * view.zoom_x));
        const int zoom_row = static_cast<int>(std::lround((from_origin - state.origin_y) * view.zoom_y));
        const int window_y =
            res->invert_bscan->read() ? std::min(view.client_height, view.zoomed_height) - zoom_row - 1 : zoom_row;
        return {window_x, window_y};
    }
    // Marks a scale line between two pixels with its toggle, reads its extent in pixels from the
    // page, and sets its length in mm from that extent and the printed pixel scales.
    void mark_scale_line(int toggle, int length_slider, double x1, double y1, double x2, double y2)
    {
        press(toggle, 1);
        ASSERT_TRUE(res->calib_defining_scaleline->read());
        click_image(x1, y1, true);
        click_image(x2, y2, false);
        const scale_point_pos_t marked = res->calib_scale_points->read();
        EXPECT_NEAR(marked.x2 - marked.x1, x2 - x1, 0.5);
        EXPECT_NEAR(std::fabs(marked.y2 - marked.y1), std::fabs(y2 - y1), 0.5);
        int across = -1, down = -1;
        const wxString shown = frame->probe_calib->message_2->GetLabel();
        ASSERT_EQ(std::sscanf(shown.utf8_str(), "Marked line: %d pixels across, %d down.", &across, &down), 2) << shown;
        EXPECT_NEAR(across, std::fabs(x2 - x1), 1.0) << shown;
        EXPECT_NEAR(down, std::fabs(y2 - y1), 1.0) << shown;
        press(toggle, 0);
        ASSERT_FALSE(res->calib_defining_scaleline->read());
        const double millimetres = 10.0 * std::hypot(across * truth.x_scale, down * truth.y_scale);
        slide(length_slider, static_cast<int>(std::lround(10.0 * millimetres)));
    }

    MainFrame* frame;
};

} // namespace qv_test
