// The Probe calib page in a main frame under the virtual display: its controls, the change
// procedure, the temperature, offset and parameter handlers, the accepted lines, the solve
// from two marked scale lines or the source's scale, and the acceptance of the calibration.
#include "app/control_ids.h"
#include "calibration/calib_internals.h"
#include "calibration/probe_calib_page.h"
#include "tests/calibration/calibration_page_driver.h"
#include "captured_log.h"
#include "frame_fixture.h"
#include "gui_test_support.h"
#include "plane_phantom.h"
#include "positions/position_source_types.h"
#include "resources/timestamp.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

namespace {

using qv_test::answer_message;
// Builds a whole main frame for each test, because the page's handlers work through the shared
// resources and the frame's calib_object as well as through their own controls. Tests act by
// control id and then check resources, labels and detector state directly.
class probe_calib_page_test : public testing::Test, public qv_test::frame_fixture {
protected:
    void SetUp() override
    {
        // The hooks are global, so whatever an earlier test installed is dropped before the frame
        // is built.
        installed_calibration_page_hooks() = {};
        build_frame();
        page = frame->probe_calib;
        ASSERT_NE(page, nullptr);
        // Selects the Probe calib tab; the first test checks that index 2 carries that title.
        frame->task_notebook->SetSelection(2);
        ASSERT_NE(frame->calib_object, nullptr);
    }
    // One test installs a hook that holds a reference to a local phantom. Left in place after the
    // test body, it would refer to a destroyed object.
    void TearDown() override { installed_calibration_page_hooks() = {}; }

    template <typename T>
    T* control(int id)
    {
        return qv_test::control<T>(frame, id);
    }
    // The value travels with the event, as the state of a toggle button would; plain buttons leave
    // it at 0.
    void press(int id, int value = 0) { qv_test::press(frame, id, value); }
    void enter(int id, const wxString& text) { qv_test::enter(frame, id, text); }
    void slide(int id, int position) { qv_test::slide(frame, id, position); }

    probe_calib_page* page = nullptr;
};

TEST_F(probe_calib_page_test, the_page_shows_its_resources)
{
    EXPECT_EQ(frame->task_notebook->GetPageText(2), "Probe calib");
    EXPECT_EQ(page->status_text->GetLabel(), "No valid probe calibration");
    EXPECT_EQ(page->line_count->GetLabel(), "Currently have 0 lines.");
    EXPECT_EQ(control<wxButton>(ID_CAL_ACCEPT)->GetLabel(), "         No valid line           ");
    EXPECT_FALSE(control<wxButton>(ID_CAL_ACCEPT_CALIBRATION)->IsEnabled());
    EXPECT_EQ(control<wxTextCtrl>(ID_TEMPERATURE_TEXT)->GetValue(), "10.000000");
    EXPECT_EQ(control<wxSlider>(ID_CAL_SIGMA)->GetValue(), 50);
    EXPECT_EQ(control<wxSlider>(ID_CAL_ACCEPT_RATIO)->GetValue(), 60);

    // From here on only resources are written, and the controls are checked straight after each
    // write. The page must therefore update itself within the write, without a refresh call.
    res->calib_line_avail->write(true);
    EXPECT_EQ(control<wxButton>(ID_CAL_ACCEPT)->GetLabel(), "  Accept line for calibration  ");
    res->cal_date->write("12 December 2026");
    EXPECT_EQ(page->status_text->GetLabel(), "Probe calibrated on 12 December 2026");
    res->cal_message_3->write("RMS error = 0.01 cm");
    EXPECT_EQ(page->message_3->GetLabel(), "RMS error = 0.01 cm");
    // The label offers the opposite of the present state: once inverted, it names the way back to
    // a normal image.
    res->cal_invert->write(true);
    EXPECT_TRUE(page->invert_toggle->GetValue());
    EXPECT_EQ(page->invert_toggle->GetLabel(), " Configure for normal image");
    const wxString shown = control<wxTextCtrl>(ID_CAL_DEPTH_TEXT)->GetValue();
    res->cal_depth->write(12.5);
    EXPECT_EQ(control<wxTextCtrl>(ID_CAL_DEPTH_TEXT)->GetValue(), "12.50");
    EXPECT_FALSE(control<wxTextCtrl>(ID_CAL_DEPTH_TEXT)->IsModified()) << "shown, not edited";
    (void)shown;
}

TEST_F(probe_calib_page_test, temperature_and_offset_texts)
{
    // For a refused text, stored is the value that must survive, not one derived from the text.
    struct temperature_case {
        const char* text;
        double stored;
        bool refused;
    };
    // Both ends of the range, 1 and 90, are allowed. A leading number is enough, so "25 degrees"
    // gives 25, while "warm" has no number to take and is refused like an out-of-range one.
    const temperature_case cases[] = {
        {"1", 1.0, false}, {"90", 90.0, false}, {"25 degrees", 25.0, false}, {"0.5", 25.0, true},
        {"90.5", 25.0, true}, {"warm", 25.0, true},
    };
    for (const temperature_case& c : cases) {
        // A new log for each case, so a warning from one text cannot be counted for the next.
        captured_log log;
        // Gives refused texts a known earlier value to fall back to.
        if (c.refused)
            res->cal_temperature->write(25.0);
        enter(ID_TEMPERATURE_TEXT, c.text);
        EXPECT_EQ(res->cal_temperature->read(), c.stored) << c.text;
        EXPECT_EQ(log.contains(wxLOG_Warning, "The temperature must be in the range 1-90 celcius"), c.refused) << c.text;
        if (c.refused) {
            // The refused text is replaced by the stored value in its usual six-decimal form, so
            // the field never keeps showing a temperature that is not in force.
            EXPECT_EQ(control<wxTextCtrl>(ID_TEMPERATURE_TEXT)->GetValue(), "25.000000") << c.text;
        }
    }
    // The offset also takes the leading number, and the field is rewritten without the unit.
    enter(ID_CAL_TEMPORAL_OFFSET_TEXT, "40 ms");
    EXPECT_EQ(res->temp_calib->read(), 40);
    EXPECT_EQ(control<wxTextCtrl>(ID_CAL_TEMPORAL_OFFSET_TEXT)->GetValue(), "40");
}

TEST_F(probe_calib_page_test, parameter_sliders_write_their_values_and_follow_them)
{
    struct slider_case {
        int id;
        int position;
        double value;
        int shown_position;
    };
    // Sliders hold whole numbers, so fractional parameters are scaled: sigma and the minimum
    // gradient count in tenths (37 is 3.7), the accept ratio in hundredths (29 is 0.29), and the
    // other two one to one.
    const slider_case cases[] = {
        {ID_CAL_SIGMA, 37, 3.7, 37}, {ID_CAL_STRIPES, 44, 44, 44}, {ID_CAL_MIN_GRAD, 12, 1.2, 12},
        {ID_CAL_PIX_THRESH, 7, 7, 7}, {ID_CAL_ACCEPT_RATIO, 29, 0.29, 29},
    };
    // All five are moved before anything is checked, so a slider that disturbed another's value
    // would show up below.
    for (const slider_case& c : cases)
        slide(c.id, c.position);
    EXPECT_DOUBLE_EQ(res->cal_sigma->read(), 3.7);
    EXPECT_EQ(res->cal_stripes->read(), 44);
    EXPECT_DOUBLE_EQ(res->cal_mingrad->read(), 1.2);
    EXPECT_EQ(res->cal_pixthresh->read(), 7);
    EXPECT_DOUBLE_EQ(res->cal_accept_ratio->read(), 0.29);
    // 100 x 0.29 is 28.999...: the slider stays where it was put instead of stepping back.
    EXPECT_EQ(control<wxSlider>(ID_CAL_ACCEPT_RATIO)->GetValue(), 29);
    EXPECT_EQ(page->ratio.value->GetLabel(), " 0.29  ");
    // Values from elsewhere move the slider to their rounded position.
    res->cal_accept_ratio->write(0.57);
    // 100 x 0.57 also falls just short of 57 in floating point, so truncating instead of rounding
    // would show 56.
    EXPECT_EQ(control<wxSlider>(ID_CAL_ACCEPT_RATIO)->GetValue(), 57);
    // Sigma is still 3.7 from the slider here: 13 samples either side of the centre make 27. The
    // check has to come before sigma is written again.
    EXPECT_EQ(frame->calib_object->kernel().length, 2 * 13 + 1) << "the detector follows sigma";
    res->cal_sigma->write(2.3);
    EXPECT_EQ(control<wxSlider>(ID_CAL_SIGMA)->GetValue(), 23);

    // The defaults reach the sliders through the resources, so both are checked: sigma 5.0 puts
    // its slider at 50.
    press(ID_CAL_DEFAULTS);
    EXPECT_EQ(res->cal_sigma->read(), 5.0);
    EXPECT_EQ(control<wxSlider>(ID_CAL_SIGMA)->GetValue(), 50);
    EXPECT_EQ(control<wxSlider>(ID_CAL_STRIPES)->GetValue(), 20);
    EXPECT_EQ(page->stripes.value->GetLabel(), " 20  ");
}

TEST_F(probe_calib_page_test, region_definition_disables_the_toggles_until_the_region_closes)
{
    press(ID_CAL_DEFINE_ROI);
    EXPECT_TRUE(res->calib_defining_roi->read());
    EXPECT_EQ(page->message_1->GetLabel(), "Left mouse: define region.");
    EXPECT_EQ(page->message_2->GetLabel(), "Right mouse: last point.");
    EXPECT_FALSE(control<wxToggleButton>(ID_CAL_TEMPORAL_TOGGLE)->IsEnabled());
    EXPECT_FALSE(control<wxToggleButton>(ID_MARK_FIRST_LINE)->IsEnabled());
    EXPECT_TRUE(frame->calib_object->roi().defining());
    // The last argument is the mouse button, matching the two messages above: 1 adds a corner, 3
    // adds the last one and closes the region, which is reported by returning true.
    frame->calib_object->add_roi_point(10, 10, 1);
    frame->calib_object->add_roi_point(10, 200, 1);
    ASSERT_TRUE(frame->calib_object->add_roi_point(300, 200, 3));
    res->calib_defining_roi->write(false);  // as the review view does on the closing click
    EXPECT_TRUE(control<wxToggleButton>(ID_CAL_TEMPORAL_TOGGLE)->IsEnabled());
    EXPECT_TRUE(control<wxToggleButton>(ID_MARK_SECOND_LINE)->IsEnabled());
}

TEST_F(probe_calib_page_test, the_temporal_toggle_starts_only_with_live_positions_and_stops_with_a_message)
{
    press(ID_CAL_TEMPORAL_TOGGLE, 1);
    EXPECT_FALSE(frame->calib_object->temporal_state().running()) << "no live images";
    // Live images and a position source are both in place before the second press.
    res->toggle_live->write(true);
    res->position_source->write(sensor_fastrak);
    press(ID_CAL_TEMPORAL_TOGGLE, 1);
    EXPECT_TRUE(frame->calib_object->temporal_state().running());
    EXPECT_EQ(page->message_1->GetLabel(), "Hold probe still and upright");
    press(ID_CAL_TEMPORAL_TOGGLE, 1);  // the button's own state is not consulted
    EXPECT_FALSE(frame->calib_object->temporal_state().running());
    EXPECT_EQ(page->message_1->GetLabel(), "Stopped temporal calibration");
}

TEST_F(probe_calib_page_test, accepted_lines_are_counted_and_deleted_on_request)
{
    // The buffer size has to match the 768 x 576 image made below, whose pixels are laid out row
    // by row without any size of their own.
    res->buf_width->write(768);
    res->buf_height->write(576);
    // Raises the flag by hand with no detection behind it. Accepting must look at the detector's
    // own result as well, log the mismatch and store nothing.
    res->calib_line_avail->write(true);
    captured_log log;
    press(ID_CAL_ACCEPT);
    EXPECT_TRUE(page->cal_lines.empty()) << "no accepted detection behind the flag";
    EXPECT_TRUE(log.contains(wxLOG_Error, "ERROR: res->calib_line_avail = 1, but"));

    // A frame whose line is accepted, taken twice.
    auto pixels = std::make_unique<std::uint8_t[]>(768 * 576);
    // A bright band, rows 300 to 329 at 200 on a background of 30, across the full width: a clear
    // horizontal line for the detector.
    for (int r = 0; r < 576; ++r)
        std::fill_n(pixels.get() + r * 768, 768, static_cast<std::uint8_t>(r >= 300 && r < 330 ? 200 : 30));
    frame->calib_object->detect_line(make_image_handle(std::move(pixels), 768 * 576), pose_handle(), 0);
    ASSERT_TRUE(res->calib_line_avail->read());
    // The same detection may be accepted more than once; each press adds an entry and duplicates
    // are not filtered out.
    press(ID_CAL_ACCEPT);
    press(ID_CAL_ACCEPT);
    EXPECT_EQ(page->cal_lines.size(), 2u);
    EXPECT_EQ(page->line_count->GetLabel(), "Currently have 2 lines.");

    // The confirmation is modal and would wait for a user, so its answer is prepared around the
    // press. Cancel must keep both lines.
    wxTEST_DIALOG(press(ID_CAL_DELETE_LINES), answer_message(wxID_CANCEL));
    EXPECT_EQ(page->cal_lines.size(), 2u);
    wxTEST_DIALOG(press(ID_CAL_DELETE_LINES), answer_message(wxID_OK));
    EXPECT_TRUE(page->cal_lines.empty());
    EXPECT_EQ(page->line_count->GetLabel(), "Currently have 0 lines.");
    // No answer is prepared for this press, so it relies on the empty list being handled before
    // any dialog opens.
    press(ID_CAL_DELETE_LINES);  // an empty list is not asked about
}

TEST_F(probe_calib_page_test, solving_refuses_what_it_cannot_use)
{
    captured_log log;
    press(ID_CAL_SOLVE);
    EXPECT_TRUE(log.contains(wxLOG_Error, "You must accept some lines before solving for spatial calibration."));

    // Lines are put in directly, without detection, to get past the empty-list refusal and reach
    // the scale check.
    page->cal_lines = plane_phantom().lines(3, 1.0);
    press(ID_CAL_SOLVE);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Some of the line end points are coincident: please repeat step 3."))
        << "no scale line marked since start-up";

    // Returning true makes the hook's scales the ones used. Zero scales stand for an image stream
    // that was never on, which has its own message.
    installed_calibration_page_hooks().image_scale = [](double& x, double& y) {
        x = 0.0;
        y = 0.0;
        return true;
    };
    press(ID_CAL_SOLVE);
    EXPECT_TRUE(log.contains(wxLOG_Error, "The image stream must have been turned on in order to calculate the image scales."));
    // None of the three refusals may leave a solution behind.
    EXPECT_EQ(page->cal_solution, nullptr);
}

TEST_F(probe_calib_page_test, a_solved_calibration_is_accepted_after_probe_and_depth_are_entered)
{
    // The solver seeds each pair of trials from the clock: let it move as the real one does.
    delete program_clock;
    program_clock = new timestamp(std::make_unique<stepping_tick_source>());
    res->buf_width->write(640);
    const plane_phantom phantom;
    // Supplies the phantom's own scales, so no scale lines need marking and the solver works with
    // exactly the scales the lines were made with.
    installed_calibration_page_hooks().image_scale = [&](double& x, double& y) {
        x = phantom.sx;
        y = phantom.sy;
        return true;
    };
    enter(ID_CAL_PROBE_TEXT, "early");  // entries before the solve count for nothing
    // The lines are made for the water's sound speed at the page's current temperature, relative
    // to 1540. Changing the temperature between here and the solve would make the lines and the
    // page disagree.
    page->cal_lines = phantom.lines(20, water_sound_speed(res->cal_temperature->read()) / 1540.0);
    press(ID_CAL_SOLVE);
    ASSERT_TRUE(page->cal_solved);
    EXPECT_TRUE(page->message_3->GetLabel().StartsWith("RMS error = "));
    EXPECT_EQ(page->message_1->GetLabel(), "Calibrated with 20 frames.");
    enter(ID_CAL_DEPTH_TEXT, "8 cm");
    EXPECT_EQ(res->cal_depth->read(), 8.0);
    // The depth alone is not enough. The probe name typed before the solve does not count, so it
    // has to be entered again before the button is enabled.
    EXPECT_FALSE(control<wxButton>(ID_CAL_ACCEPT_CALIBRATION)->IsEnabled());
    enter(ID_CAL_PROBE_TEXT, "C5-2");
    EXPECT_TRUE(control<wxButton>(ID_CAL_ACCEPT_CALIBRATION)->IsEnabled());

    press(ID_CAL_ACCEPT_CALIBRATION);
    EXPECT_FALSE(res->cal_date->read().empty());
    EXPECT_EQ(page->status_text->GetLabel(), "Probe calibrated on " + res->cal_date->read());
    // The translation is fitted, so it is compared with a tolerance; the scale is passed through
    // unchanged and must match exactly.
    EXPECT_NEAR(res->xtrans->read(), phantom.t[0], 0.01);
    EXPECT_EQ(res->xscale->read(), phantom.sx);
    EXPECT_EQ(res->cal_probe->read(), "C5-2");
    // Accepting uses up the entries: the button goes off again, so the same calibration is not
    // accepted twice by a second click.
    EXPECT_FALSE(control<wxButton>(ID_CAL_ACCEPT_CALIBRATION)->IsEnabled());
    EXPECT_EQ(page->cal_lines.size(), 20u) << "the lines stay for another solve";
}

TEST_F(probe_calib_page_test, a_failed_solve_dates_nothing)
{
    // Plausible non-zero scales, so the scale check passes and the failure below comes from the
    // solver itself.
    installed_calibration_page_hooks().image_scale = [](double& x, double& y) {
        x = 0.02;
        y = 0.02;
        return true;
    };
    // Four lines are enough to start a solve but not to converge, unlike the empty list, which is
    // refused before solving.
    page->cal_lines = plane_phantom().lines(4, 1.0);
    press(ID_CAL_SOLVE);
    EXPECT_FALSE(page->cal_solved);
    EXPECT_EQ(page->message_3->GetLabel(), "Failed to converge.");
    // The date is what makes the status line say the probe is calibrated, so accepting after a
    // failed solve must leave it empty.
    press(ID_CAL_ACCEPT_CALIBRATION);
    EXPECT_TRUE(res->cal_date->read().empty()) << "no date without a valid solution";
    EXPECT_EQ(page->status_text->GetLabel(), "No valid probe calibration");
}

} // namespace
