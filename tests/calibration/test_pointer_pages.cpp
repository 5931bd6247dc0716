// The Cal with pointer, Pointer and Isocentre pages in a main frame under the virtual display:
// points accepted from the detector and solved from the third on, the pointer's tip calibrated
// from pivoting readings and stored in the settings file at once, fiducials grabbed, renamed and
// deleted, and the isocentre grabbed direction by direction and fitted.
#include "tests/calibration/calibration_page_driver.h"

#include "app/control_ids.h"
#include "calibration/calib_internals.h"
#include "calibration/isocentre_bitmaps.h"
#include "calibration/isocentre_page.h"
#include "calibration/point_cal_page.h"
#include "calibration/pointer_page.h"
#include "calibration/rotation_zyx.h"
#include "captured_log.h"
#include "frame_fixture.h"
#include "point_target_phantom.h"
#include "positions/position_source_types.h"
#include "resources/settings_store.h"
#include "segmentation/landmarks.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using qv_test::answer_message;
using qv_test::control;

// The page notebook's task indices.
constexpr int isocentre_task = 3, pointer_task = 4, cal_with_pointer_task = 5;

// Shared by the three groups of page tests. Button presses go through the frame by control id, and
// pointer readings go through the capture event in the resource record, so the pages are driven by
// the same two inputs throughout.
class pointer_pages_test : public testing::Test, public qv_test::frame_fixture {
protected:
    void SetUp() override { build_frame(); }

    void press(int id, int value = 0) { qv_test::press(frame, id, value); }
    void enter(int id, const wxString& text) { qv_test::enter(frame, id, text); }

    // One pointer reading with the pose given (none for a null pose) and status.
    void reading(const pose_t* pose, std::int32_t status = pos_seen)
    {
        // The pose is copied into a new handle for each reading, so the caller's pose_t may be a
        // local that goes out of scope.
        sample.pose = pose ? make_pose_handle(std::make_unique<pose_t>(*pose)) : pose_handle();
        sample.status = status;
        // The event carries the address of sample, which is why sample is a member of the fixture
        // and not a local of this function.
        res->pointer_capture_event->write(&sample);
    }
    // Only the position matters to the callers. Pose fields are float, so coordinates lose some
    // digits here, and results derived from them are compared with a tolerance.
    void reading_at(double x, double y, double z)
    {
        pose_t pose;
        pose.x = static_cast<float>(x);
        pose.y = static_cast<float>(y);
        pose.z = static_cast<float>(z);
        reading(&pose);
    }

    landmarks& landmark_list() { return *res->landmarks->read(); }
    bool has_landmark(const wxString& name)
    {
        landmarks::position_t found;
        return landmark_list().find_by_label(name, found);
    }
    // Callers check has_landmark first, because there is no entry to return when the name is
    // missing. The reference points into the list itself and is meant for use before entries are
    // added or removed.
    landmark& landmark_named(const wxString& name)
    {
        landmarks::position_t found;
        EXPECT_TRUE(landmark_list().find_by_label(name, found)) << name;
        return *found;
    }

    pos_stat_t sample;
};

// --- Cal with pointer ------------------------------------------------------------------------

class cal_with_pointer_test : public pointer_pages_test {
protected:
    void SetUp() override
    {
        pointer_pages_test::SetUp();
        page = frame->point_cal;
        ASSERT_NE(page, nullptr) << "the page is the stand-in";
        // The buffer size has to match the size of the rendered frames handed to the detector, so
        // both come from the phantom.
        res->buf_width->write(truth.width);
        res->buf_height->write(truth.height);
        frame->task_notebook->SetSelection(cal_with_pointer_task);
        ASSERT_NE(frame->calib_object, nullptr);
    }

    // The detector sees the pointer's tip of a phantom point in a rendered frame.
    void show(const calib_point& p)
    {
        // The pixel position and angle go into the rendered image, while the pose and the tip's
        // position in space are passed beside it. The detector has to find the pixel again, so the
        // resulting point carries its detection error.
        frame->calib_object->detect_point(tip_frame(truth.width, truth.height, p.x, p.y, p.angle, 9), p.pose,
                                          point3{p.tip[0], p.tip[1], p.tip[2]});
        // A failed assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(res->calib_point_avail->read()) << res->cal_message_2->read();
    }
    // Accept takes the point detected last, so each point is shown and accepted before the next.
    // count must not exceed the number of points in the vector.
    void accept_points(const std::vector<calib_point>& points, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            show(points[i]);
            press(ID_POINTCAL_ACCEPT);
        }
    }
    std::vector<calib_point> phantom_points(int count)
    {
        // The points must be made for the temperature the page's solve will read, so a test that
        // changes it has to do so before calling this.
        return truth.points(count, water_sound_speed(res->cal_temperature->read()) / 1540.0);
    }
    wxButton* accept_button() { return control<wxButton>(frame, ID_POINTCAL_ACCEPT_CALIBRATION); }

    point_target_phantom truth;
    point_cal_page* page = nullptr;
};

TEST_F(cal_with_pointer_test, the_page_shows_its_controls_and_resources)
{
    EXPECT_EQ(frame->task_notebook->GetPageText(cal_with_pointer_task), "Cal with pointer");
    EXPECT_EQ(page->status_text->GetLabel(), "No valid probe calibration");
    EXPECT_EQ(page->point_count->GetLabel(), "Currently have 0 points.");
    EXPECT_EQ(control<wxButton>(frame, ID_POINTCAL_DELETE_POINTS)->GetLabel(), " Delete all accepted points ");
    EXPECT_EQ(control<wxButton>(frame, ID_POINTCAL_DELETE_LAST)->GetLabel(), " Delete last accepted point ");
    EXPECT_EQ(control<wxButton>(frame, ID_POINTCAL_SET_TEMPERATURE)->GetLabel(), " Set ");
    EXPECT_EQ(page->point_button->GetLabel(), "         No valid point           ");
    EXPECT_EQ(page->region_button->GetId(), ID_CAL_DEFINE_ROI);
    EXPECT_FALSE(accept_button()->IsEnabled());
    // The temperature is shown with six decimals, unlike the depth below, which is shown with two.
    EXPECT_EQ(page->temperature_field->GetValue(), "10.000000");

    // From here on nothing is called on the page itself: writing a resource is enough to refresh
    // the labels that depend on it.
    res->calib_point_avail->write(true);
    EXPECT_EQ(page->point_button->GetLabel(), "  Accept point for calibration  ");
    res->cal_date->write("12 December 2026");
    EXPECT_EQ(page->status_text->GetLabel(), "Probe calibrated on 12 December 2026");
    res->cal_message_3->write("RMS error 0.10mm");
    EXPECT_EQ(page->message_3->GetLabel(), "RMS error 0.10mm");
    res->cal_depth->write(7.5);
    EXPECT_EQ(page->depth_field->GetValue(), "7.50");
}

TEST_F(cal_with_pointer_test, temperatures_are_shared_with_the_probe_calib_page_and_refused_out_of_range)
{
    captured_log log;
    // The number at the start of the text is used and the words after it are ignored, so this sets
    // 25.
    enter(ID_POINTCAL_TEMPERATURE_TEXT, "25 degrees");
    EXPECT_EQ(res->cal_temperature->read(), 25.0);
    EXPECT_EQ(control<wxTextCtrl>(frame, ID_TEMPERATURE_TEXT)->GetValue(), "25.000000");
    // One value below the range, one above it and one without any number. A refusal keeps the
    // resource at 25 and also puts the old number back in the fields of both pages.
    for (const char* refused : {"0.5", "90.5", "warm"}) {
        enter(ID_POINTCAL_TEMPERATURE_TEXT, refused);
        EXPECT_EQ(res->cal_temperature->read(), 25.0) << refused;
        EXPECT_EQ(page->temperature_field->GetValue(), "25.000000") << refused;
        EXPECT_EQ(control<wxTextCtrl>(frame, ID_TEMPERATURE_TEXT)->GetValue(), "25.000000") << refused;
    }
    EXPECT_TRUE(log.contains(wxLOG_Warning, "The temperature must be in the range 1-90 celcius"));
    // ChangeValue sets the text without sending a text event, so the value is judged only when the
    // other page's Set button is pressed.
    control<wxTextCtrl>(frame, ID_TEMPERATURE_TEXT)->ChangeValue("91");
    press(ID_SET_TEMPERATURE);
    EXPECT_EQ(page->temperature_field->GetValue(), "25.000000") << "a refusal on the other page restores this one";
}

TEST_F(cal_with_pointer_test, points_solve_from_the_third_and_accepting_waits_for_probe_and_depth)
{
    const std::vector<calib_point> points = phantom_points(12);
    // Accept is pressed twice, once with the flag as the page starts and once after writing it as
    // false; neither press may add a point.
    press(ID_POINTCAL_ACCEPT);  // nothing detected yet
    res->calib_point_avail->write(false);
    press(ID_POINTCAL_ACCEPT);
    EXPECT_TRUE(page->pointcal_points.empty());

    accept_points(points, 2);
    EXPECT_EQ(page->point_count->GetLabel(), "Currently have 2 points.");
    EXPECT_EQ(page->pointcal_solution, nullptr) << "no solve with one or two points";
    EXPECT_EQ(res->cal_message_3->read(), " ");

    // Continues with the third point, so the page ends up with all twelve in their original order.
    // The first of these ten is the one that starts the solving.
    accept_points(std::vector<calib_point>(points.begin() + 2, points.end()), 10);
    ASSERT_EQ(page->pointcal_points.size(), 12u);
    ASSERT_NE(page->pointcal_solution, nullptr);
    ASSERT_TRUE(page->pointcal_solved) << res->cal_message_3->read();
    EXPECT_EQ(res->cal_message_1->read(), "Calibrated with 12 points.");
    EXPECT_EQ(page->message_3->GetLabel(), res->cal_message_3->read());

    enter(ID_POINTCAL_DEPTH_TEXT, "9 cm");
    EXPECT_EQ(res->cal_depth->read(), 9.0);
    // The button needs a solved calibration, a depth and a probe name. Two of the three are
    // present at this stage.
    EXPECT_FALSE(accept_button()->IsEnabled()) << "the probe is not entered yet";
    enter(ID_POINTCAL_PROBE_TEXT, "L12-5");
    EXPECT_TRUE(accept_button()->IsEnabled());

    // Deleting the last point solves again; the button keeps its state through a new solve.
    press(ID_POINTCAL_DELETE_LAST);
    EXPECT_EQ(page->point_count->GetLabel(), "Currently have 11 points.");
    EXPECT_TRUE(page->pointcal_solved);
    // The new solve clears the record of the probe having been entered, yet the button stays
    // enabled. The two are separate pieces of state and must not be derived from each other.
    EXPECT_FALSE(page->pointcal_probe_entered);
    EXPECT_TRUE(accept_button()->IsEnabled());

    // Nine deletions take the count from 11 to 2, below the three points a solve needs, so the
    // earlier solution has to be dropped and the button disabled.
    for (int i = 0; i < 9; ++i)
        press(ID_POINTCAL_DELETE_LAST);
    EXPECT_EQ(page->point_count->GetLabel(), "Currently have 2 points.");
    EXPECT_FALSE(page->pointcal_solved);
    EXPECT_EQ(res->cal_message_3->read(), " ");
    EXPECT_FALSE(accept_button()->IsEnabled());

    // wxTEST_DIALOG answers the confirmation box that would otherwise wait for a user. Cancel must
    // leave both points in place, and only OK clears the list.
    wxTEST_DIALOG(press(ID_POINTCAL_DELETE_POINTS), answer_message(wxID_CANCEL));
    EXPECT_EQ(page->pointcal_points.size(), 2u);
    wxTEST_DIALOG(press(ID_POINTCAL_DELETE_POINTS), answer_message(wxID_OK));
    EXPECT_TRUE(page->pointcal_points.empty());
    EXPECT_EQ(page->point_count->GetLabel(), "Currently have 0 points.");
    // No answer is prepared for this press, so it relies on the page asking nothing when there are
    // no points.
    press(ID_POINTCAL_DELETE_POINTS);  // an empty list is not asked about
    press(ID_POINTCAL_DELETE_LAST);
    EXPECT_EQ(page->point_count->GetLabel(), "Currently have 0 points.");
}

TEST_F(cal_with_pointer_test, an_accepted_solution_is_the_probe_calibration_and_dated_only_when_valid)
{
    // The solution is planted directly in the page, in the state before any run, to reach the
    // handler with something that is not valid. It must be discarded without writing a date, since
    // a date is what marks the probe as calibrated.
    page->pointcal_solution = std::make_unique<point_solve>();  // a solve that found nothing
    press(ID_POINTCAL_ACCEPT_CALIBRATION);
    EXPECT_TRUE(res->cal_date->read().empty()) << "no date without a valid solution";
    EXPECT_EQ(page->pointcal_solution, nullptr);

    accept_points(phantom_points(12), 12);
    ASSERT_TRUE(page->pointcal_solved) << res->cal_message_3->read();
    enter(ID_POINTCAL_PROBE_TEXT, "L12-5");
    enter(ID_POINTCAL_DEPTH_TEXT, "6");
    press(ID_POINTCAL_ACCEPT_CALIBRATION);
    EXPECT_FALSE(res->cal_date->read().empty());
    EXPECT_EQ(page->status_text->GetLabel(), "Probe calibrated on " + res->cal_date->read());
    // Detection places each tip within a pixel or two: the calibration follows within a millimetre.
    EXPECT_NEAR(res->xtrans->read(), truth.pose[0], 0.1);
    EXPECT_NEAR(res->ytrans->read(), truth.pose[1], 0.1);
    EXPECT_NEAR(res->ztrans->read(), truth.pose[2], 0.1);
    EXPECT_NEAR(res->xscale->read(), truth.sx, 0.05 * truth.sx);
    EXPECT_NEAR(res->yscale->read(), truth.sy, 0.05 * truth.sy);
    // Accepting uses the solution up, so the same one cannot be accepted twice; a new solve is
    // needed before the button comes back.
    EXPECT_EQ(page->pointcal_solution, nullptr);
    EXPECT_FALSE(accept_button()->IsEnabled());
    EXPECT_EQ(page->pointcal_points.size(), 12u) << "the points stay for another solve";
}

TEST_F(cal_with_pointer_test, the_region_button_waits_while_a_scale_line_is_marked)
{
    // The flag is changed without running change procedures, so the page does not notice it at
    // once. The message written next runs the page's procedure, which then reads the flag; the
    // same pair of steps enables the button again below.
    res->calib_defining_scaleline->write_no_changeprocs(true);
    res->cal_message_1->write("marking");  // a pass in which the page's procedure runs
    EXPECT_FALSE(page->region_button->IsEnabled());
    res->calib_defining_scaleline->write_no_changeprocs(false);
    res->cal_message_1->write("done");
    EXPECT_TRUE(page->region_button->IsEnabled());
}

// --- Pointer ---------------------------------------------------------------------------------

const pivot_phantom pointer;

// Settings go to a folder made for each test, so what a test stores is not seen by the next one.
// The page must be selected after the store is open, as the SetUp order has it.
class pointer_page_test : public pointer_pages_test {
protected:
    void SetUp() override
    {
        pointer_pages_test::SetUp();
        page = frame->pointer_calib;
        ASSERT_NE(page, nullptr) << "the page is the stand-in";
        // CreateTempFileName creates a file to reserve a unique name. The file is removed so that
        // a directory can take the same name.
        folder = wxFileName::CreateTempFileName("qv_pointer");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        open_settings_store(folder);
        frame->task_notebook->SetSelection(pointer_task);
    }
    void TearDown() override
    {
        // The store is closed before its folder is deleted, so that nothing is still using the
        // settings file at that point.
        close_settings_store();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    // Successive calls continue the same random sequence, so each reading holds the pointer
    // differently around the pivot. A shake above zero disturbs the readings so that they no
    // longer share one fixed tip.
    void pivot_readings(int count, double shake = 0.0)
    {
        for (int i = 0; i < count; ++i) {
            const pose_t pose = pointer.pose(random, shake);
            reading(&pose);
        }
    }
    wxString settings_file_text() const
    {
        // Reads the file from disk while the store is still open, which shows that a value was
        // written out at once and not just kept in memory.
        wxString text;
        wxFFile(wxFileName(folder, settings_file_name).GetFullPath()).ReadAll(&text);
        return text;
    }
    wxButton* button(int id) { return control<wxButton>(frame, id); }

    pointer_task_page* page = nullptr;
    wxString folder;
    // The fixed seed gives each test the same readings in every run.
    std::mt19937 random{17};
};

TEST_F(pointer_page_test, the_buttons_follow_the_pointer_source_and_its_calibration)
{
    EXPECT_EQ(frame->task_notebook->GetPageText(pointer_task), "Pointer");
    EXPECT_EQ(page->pointer_date_text->GetLabel(), "No valid pointer calibration");
    EXPECT_EQ(page->tavelin_date_text->GetLabel(), "No valid Tavelin pointer calibration");
    EXPECT_EQ(page->location_text_control->GetLabel(), "Location: (--.--, --.--, --.--) mm");
    struct enabling_case {
        std::int32_t source;
        const char* pointer_date;
        const char* tavelin_date;
        bool recording_disabled;
        bool calibrate, grab;
        const char* sensor;
    };
    // Grabbing depends on the source. Fastrak, Optitrack, Bird and Liberty need no date; Polaris
    // needs the pointer's date; the pointer-only source needs the Tavelin date, and the ordinary
    // one does not count for it. Disabled recording blocks grabbing but not calibrating, and no
    // sensor blocks both.
    const enabling_case cases[] = {
        {sensor_none, "", "", false, false, false, "No pointer sensor available"},
        {sensor_fastrak, "", "", false, true, true, "Detected Fastrak pointer sensor"},
        {sensor_polaris, "", "", false, true, false, "Detected Polaris pointer sensor"},
        {sensor_polaris, "1 May", "", false, true, true, "Detected Polaris pointer sensor"},
        {sensor_polaris, "1 May", "", true, true, false, "Detected Polaris pointer sensor"},
        {sensor_pointer_only, "1 May", "", false, true, false, "Detected Tavelin pointer sensor"},
        {sensor_pointer_only, "", "2 May", false, true, true, "Detected Tavelin pointer sensor"},
        {sensor_optitrack, "", "", false, true, true, "Detected Optitrack pointer sensor"},
        {sensor_bird, "", "", false, true, true, "Detected Bird or Star pointer sensor"},
        {sensor_liberty, "", "", false, true, true, "Detected Liberty/Patriot pointer sensor"},
    };
    for (const enabling_case& c : cases) {
        // The dates and the flag are set silently, so the buttons are brought up to date by the
        // source writes that follow, with the whole case already in place.
        res->pointer_cal_date->write_no_changeprocs(c.pointer_date);
        res->pointcal_cal_date->write_no_changeprocs(c.tavelin_date);
        res->disable_recording->write_no_changeprocs(c.recording_disabled);
        // A different source is written first, so the second write is a real change even when the
        // previous case ended with the same source. Fastrak itself needs another stand-by, hence
        // the choice of Bird.
        res->pointer_source->write(sensor_t(c.source == sensor_fastrak ? sensor_bird : sensor_fastrak));
        res->pointer_source->write(sensor_t(c.source));
        EXPECT_EQ(button(ID_POINTER_CALIBRATE)->IsEnabled(), c.calibrate) << c.sensor << " " << c.pointer_date;
        EXPECT_EQ(button(ID_POINTER_GRAB)->IsEnabled(), c.grab) << c.sensor << " " << c.pointer_date;
        EXPECT_EQ(page->sensor_text->GetLabel(), c.sensor);
    }
}

TEST_F(pointer_page_test, pivoting_readings_calibrate_the_tip_which_stop_stores_in_the_settings_file)
{
    res->pointer_source->write(sensor_fastrak);
    press(ID_POINTER_CALIBRATE);
    EXPECT_EQ(button(ID_POINTER_CALIBRATE)->GetLabel(), " Stop pointer calibration ");
    EXPECT_EQ(page->status_text->GetLabel(), "Waiting for pointer position\n\n");
    pivot_readings(3);
    reading(nullptr);                   // no pose: skipped
    pose_t unseen = pointer.pose(random);
    // This reading has a perfectly good pose and is rejected for its status alone, whereas the one
    // before it had no pose at all.
    reading(&unseen, pos_not_seen);     // not seen: skipped
    EXPECT_EQ(page->status_text->GetLabel(), "Waiting for pointer position\n\n") << "three readings fit nothing";
    // The count in the message is 4, not 6, which shows that the two skipped readings were not
    // collected. Four is also the first count for which a fit is shown.
    pivot_readings(1);
    EXPECT_TRUE(page->status_text->GetLabel().Contains("from    4 values\nGood convergence"))
        << page->status_text->GetLabel();
    pivot_readings(20);
    EXPECT_TRUE(page->status_text->GetLabel().Contains("from   24 values")) << page->status_text->GetLabel();

    // The same button starts and stops. Only this second press stores the tip; the fits shown
    // while collecting are previews.
    press(ID_POINTER_CALIBRATE);
    EXPECT_EQ(button(ID_POINTER_CALIBRATE)->GetLabel(), " Start pointer calibration ");
    EXPECT_NEAR(res->pointer_xtrans->read(), pointer.tip.x, 0.01);
    EXPECT_NEAR(res->pointer_ytrans->read(), pointer.tip.y, 0.01);
    EXPECT_NEAR(res->pointer_ztrans->read(), pointer.tip.z, 0.01);
    EXPECT_FALSE(res->pointer_cal_date->read().empty());
    EXPECT_EQ(page->pointer_date_text->GetLabel(), "Pointer calibrated on " + res->pointer_cal_date->read());
    // The resources hold cm and the label shows mm, hence the factor of 10.
    EXPECT_EQ(page->tip_text->GetLabel(),
              wxString::Format("Calibration: (%7.2lf, %7.2lf, %7.2lf) mm", 10.0 * res->pointer_xtrans->read(),
                               10.0 * res->pointer_ytrans->read(), 10.0 * res->pointer_ztrans->read()));
    const wxString stored = settings_file_text();
    EXPECT_TRUE(stored.Contains("RES_POINTER_ZTRANS=")) << stored;
    EXPECT_TRUE(stored.Contains("RES_POINTER_CAL_DATE=" + res->pointer_cal_date->read())) << stored;

    // The collection has ended, so further readings must not alter the stored tip, even though
    // they come from the same pivot.
    const double before = res->pointer_ztrans->read();
    pivot_readings(5);
    EXPECT_EQ(res->pointer_ztrans->read(), before) << "readings after Stop are not collected";
}

TEST_F(pointer_page_test, the_tavelin_pointer_stores_its_own_tip_with_its_offset)
{
    res->pointer_source->write(sensor_pointer_only);
    // The tip offset added for this pointer depends on the position source: 2.2 cm along x with
    // the Bird here, and 1.95 cm along z with the Polaris further down.
    res->position_source->write(sensor_bird);
    press(ID_POINTER_CALIBRATE);
    pivot_readings(10);
    press(ID_POINTER_CALIBRATE);
    EXPECT_NEAR(res->pointcal_xtrans->read(), pointer.tip.x + 2.2, 0.01);
    EXPECT_NEAR(res->pointcal_ztrans->read(), pointer.tip.z, 0.01);
    EXPECT_FALSE(res->pointcal_cal_date->read().empty());
    // This pointer has resources of its own, so the ordinary pointer's date stays empty and its
    // tip stays at zero.
    EXPECT_TRUE(res->pointer_cal_date->read().empty());
    EXPECT_EQ(res->pointer_xtrans->read(), 0.0);

    res->position_source->write(sensor_polaris);
    press(ID_POINTER_CALIBRATE);
    pivot_readings(10);
    EXPECT_TRUE(page->status_text->GetLabel().StartsWith(
        wxString::Format("Calibration: (%7.2lf", 10.0 * page->pointer_tip.x)));
    press(ID_POINTER_CALIBRATE);
    // The second calibration replaces the first completely: x is back at the bare tip without the
    // 2.2 cm, and the offset now appears in z.
    EXPECT_NEAR(res->pointcal_xtrans->read(), pointer.tip.x, 0.01);
    EXPECT_NEAR(res->pointcal_ztrans->read(), pointer.tip.z + 1.95, 0.01);
}

TEST_F(pointer_page_test, stop_after_a_rejected_fit_stores_nothing_and_a_source_change_cancels)
{
    res->pointer_source->write(sensor_fastrak);
    press(ID_POINTER_CALIBRATE);
    pivot_readings(6);
    ASSERT_TRUE(page->status_text->GetLabel().EndsWith("Good convergence"));
    // The three bad readings join the six good ones already collected, so the fit over all nine is
    // rejected.
    pivot_readings(3, 10.0);  // the pointer slipped off its pivot
    EXPECT_TRUE(page->status_text->GetLabel().StartsWith("No new calibration\n")) << page->status_text->GetLabel();
    // Stop judges the latest fit. The good one reached after six readings is not kept as a
    // fallback, so the tip and the date stay empty.
    press(ID_POINTER_CALIBRATE);
    EXPECT_TRUE(res->pointer_cal_date->read().empty());
    EXPECT_EQ(res->pointer_ztrans->read(), 0.0);

    press(ID_POINTER_CALIBRATE);
    pivot_readings(8);
    // Eight readings would be enough to store a tip, but changing the source drops the collection
    // without storing. The page goes back to idle, and readings that arrive afterwards are
    // ignored.
    res->pointer_source->write(sensor_polaris);
    EXPECT_EQ(button(ID_POINTER_CALIBRATE)->GetLabel(), " Start pointer calibration ");
    EXPECT_EQ(page->pointer_state, pointer_task_page::idle);
    pivot_readings(2);
    EXPECT_TRUE(res->pointer_cal_date->read().empty()) << "nothing stored";
    EXPECT_EQ(res->pointer_ztrans->read(), 0.0);
}

TEST_F(pointer_page_test, a_grab_makes_a_fiducial_at_the_tip_which_can_be_renamed_and_deleted)
{
    res->pointer_source->write(sensor_optitrack);
    // With a tip 2 cm along the pointer's z axis, the grabbed position differs from the sensor's
    // reading, so the check on z below can tell them apart.
    res->pointer_ztrans->write(2.0);
    auto* name_field = control<wxTextCtrl>(frame, ID_FIDUCIAL_NAME);
    EXPECT_FALSE(name_field->IsEditable());

    // A press arms the page for a single reading. The missing pose uses that up and is reported
    // without making a landmark, so the next attempt needs another press.
    press(ID_POINTER_GRAB);
    reading(nullptr);
    EXPECT_EQ(page->status_text->GetLabel(), "No reading - pointer missing");
    EXPECT_TRUE(landmark_list().entries.empty());

    press(ID_POINTER_GRAB);
    reading_at(1.0, 2.0, 3.0);
    ASSERT_TRUE(has_landmark("Fiducial 1"));
    const landmark& grabbed = landmark_named("Fiducial 1");
    EXPECT_EQ(grabbed.type, landmark_fiducial);
    EXPECT_DOUBLE_EQ(grabbed.position[2], 5.0) << "the tip, 2 cm along the pointer's z";
    EXPECT_EQ(name_field->GetValue(), "Fiducial 1");
    EXPECT_TRUE(name_field->IsEditable());
    EXPECT_EQ(page->location_text_control->GetLabel(), "Location: (  10.00,   20.00,   50.00) mm");
    reading_at(9.0, 9.0, 9.0);
    EXPECT_EQ(landmark_list().entries.size(), 1u) << "one press grabs one reading";

    // Shown in isocentre coordinates once there are some.
    res->isocentre_xtrans->write(-1.0);
    EXPECT_EQ(page->location_text_control->GetLabel(), "Location: (   0.00,   20.00,   50.00) mm");

    captured_log log;
    // Names with this beginning belong to the isocentre page, which stores its points under them.
    // The refusal puts the old name back in the field and leaves the landmark unchanged.
    enter(ID_FIDUCIAL_NAME, "Fiducial Isocentre 2");
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Landmarks starting with the words Fiducial Isocentre are reserved."));
    EXPECT_EQ(name_field->GetValue(), "Fiducial 1");
    EXPECT_TRUE(has_landmark("Fiducial 1"));
    enter(ID_FIDUCIAL_NAME, "Fiducial nasion");
    EXPECT_TRUE(has_landmark("Fiducial nasion"));
    // The page remembers the fiducial by name, so it has to follow the rename; otherwise the
    // Delete press below would not find the landmark.
    EXPECT_EQ(page->latest_fiducial_name, "Fiducial nasion");

    press(ID_FIDUCIAL_DELETE);
    EXPECT_TRUE(landmark_list().entries.empty());
    EXPECT_EQ(name_field->GetValue(), "");
    EXPECT_FALSE(name_field->IsEditable());
    EXPECT_EQ(page->location_text_control->GetLabel(), "Location: (--.--, --.--, --.--) mm");

    // A landmark of another type, added straight to the list, shows that deleting all fiducials
    // leaves the rest alone.
    landmark_list().add({0, 0, 0}, "Knee", landmark_3d);
    for (int i = 0; i < 2; ++i) {
        press(ID_POINTER_GRAB);
        reading_at(i, 0, 0);
    }
    // No fiducial was left after the deletion, so numbering starts at 1 again and the second grab
    // becomes number 2.
    EXPECT_EQ(page->latest_fiducial_name, "Fiducial 2");
    press(ID_FIDUCIAL_DELETE_ALL);
    ASSERT_EQ(landmark_list().entries.size(), 1u);
    EXPECT_EQ(landmark_list().entries[0].name, "Knee");
    EXPECT_EQ(name_field->GetValue(), "");
}

// --- Isocentre -------------------------------------------------------------------------------

// The isocentre frame to find: world into isocentre coordinates.
constexpr double iso_truth[6] = {4.0, -6.0, 30.0, 20.0, 10.0, -35.0};

// Gives the world position of a point lying on an axis of the isocentre frame, by applying the
// inverse of the pose the fit has to find. The order is -z, -x, +y, +x, +z, with no point on -y.
// The distances differ on purpose of the data: 14, 19, 16, 21 and 15 cm, so the fit cannot assume
// equal ones.
point3 iso_world_point(int direction)
{
    const point3 on_axes[isocentre_directions] = {{0, 0, -14}, {-19, 0, 0}, {0, 16, 0}, {21, 0, 0}, {0, 0, 15}};
    const mtx to_world = mtx_rigid_inverse(
        mtx_from_pose(iso_truth[0], iso_truth[1], iso_truth[2], iso_truth[3], iso_truth[4], iso_truth[5]));
    return mtx_transform_point(to_world, on_axes[direction]);
}

class isocentre_page_test : public pointer_pages_test {
protected:
    void SetUp() override
    {
        pointer_pages_test::SetUp();
        page = frame->isocentre_calib;
        ASSERT_NE(page, nullptr) << "the page is the stand-in";
        frame->task_notebook->SetSelection(isocentre_task);
    }
    // The date is written silently first, so that the page sees a calibrated pointer when the
    // source change refreshes its buttons.
    void calibrated_polaris()
    {
        res->pointer_cal_date->write_no_changeprocs("1 May");
        res->pointer_source->write(sensor_polaris);
    }
    // The five button ids follow one another in the order of the directions. The pointer's tip
    // offset is zero in these tests, so the reading's position is the grabbed point itself.
    void grab(int direction, const point3& at)
    {
        press(ID_ISOCENTRE_GRAB_FIRST + direction);
        reading_at(at.x, at.y, at.z);
    }
    // The colour at the centre of a direction's dot on its button.
    wxColour dot_colour(int direction)
    {
        const wxImage image = page->grab_buttons[static_cast<std::size_t>(direction)]->GetBitmapLabel().ConvertToImage();
        // The faces lie in a cross on a 32 by 32 bitmap: direction 0 at the top, 1 at the left, 2
        // in the middle, 3 at the right and 4 at the bottom. The bitmap test uses the same
        // centres, and both tables have to follow a change in the drawing.
        const int centre[isocentre_directions][2] = {{16, 6}, {6, 16}, {16, 16}, {26, 16}, {16, 26}};
        return {image.GetRed(centre[direction][0], centre[direction][1]),
                image.GetGreen(centre[direction][0], centre[direction][1]),
                image.GetBlue(centre[direction][0], centre[direction][1])};
    }

    isocentre_task_page* page = nullptr;
};

TEST(isocentre_bitmaps, five_nets_with_their_dot_red_or_green)
{
    const int centre[isocentre_directions][2] = {{16, 6}, {6, 16}, {16, 16}, {26, 16}, {16, 26}};
    for (int d = 0; d < isocentre_directions; ++d)
        for (bool grabbed : {false, true}) {
            const wxImage image = isocentre_bitmap(d, grabbed).ConvertToImage();
            ASSERT_EQ(image.GetWidth(), 32);
            ASSERT_EQ(image.GetHeight(), 32);
            EXPECT_TRUE(image.HasMask() || image.HasAlpha()) << "a transparent background";
            const wxColour dot(image.GetRed(centre[d][0], centre[d][1]), image.GetGreen(centre[d][0], centre[d][1]),
                               image.GetBlue(centre[d][0], centre[d][1]));
            EXPECT_EQ(dot, grabbed ? wxColour(0, 255, 0) : wxColour(255, 0, 0)) << d;
            // The other four faces must be plain grey, so a dot drawn on the wrong face, or on
            // more than one, is caught.
            for (int other = 0; other < isocentre_directions; ++other)
                if (other != d) {
                    const wxColour face(image.GetRed(centre[other][0], centre[other][1]),
                                        image.GetGreen(centre[other][0], centre[other][1]),
                                        image.GetBlue(centre[other][0], centre[other][1]));
                    EXPECT_EQ(face, wxColour(0xc3, 0xc3, 0xc3)) << d << " on " << other;
                }
        }
}

TEST_F(isocentre_page_test, grab_buttons_need_a_calibrated_polaris_pointer)
{
    EXPECT_EQ(frame->task_notebook->GetPageText(isocentre_task), "Isocentre");
    EXPECT_EQ(page->date_text->GetLabel(), "No valid isocentre calibration");
    EXPECT_FALSE(page->calibrate_button->IsEnabled());
    struct enabling_case {
        std::int32_t source;
        const char* date;
        bool enabled;
    };
    // Only a Polaris source together with a pointer date enables the grabs. The remaining rows
    // take away the date or change the source while keeping the date.
    for (const enabling_case& c : {enabling_case{sensor_polaris, "", false}, {sensor_polaris, "1 May", true},
                                   {sensor_fastrak, "1 May", false}, {sensor_optitrack, "1 May", false},
                                   {sensor_none, "1 May", false}}) {
        res->pointer_cal_date->write(c.date);
        res->pointer_source->write(sensor_t(c.source));
        for (wxBitmapButton* button : page->grab_buttons)
            EXPECT_EQ(button->IsEnabled(), c.enabled) << c.source << " " << c.date;
    }
}

TEST_F(isocentre_page_test, five_grabs_calibrate_the_isocentre_and_clearing_keeps_it)
{
    calibrated_polaris();
    for (int d = 0; d < isocentre_directions; ++d) {
        EXPECT_EQ(dot_colour(d), wxColour(255, 0, 0)) << d;
        grab(d, iso_world_point(d));
        EXPECT_TRUE(has_landmark(isocentre_point_name(d))) << d;
        EXPECT_EQ(dot_colour(d), wxColour(0, 255, 0)) << d;
        // The index is 3 at the fourth grab: four of the five points are enough for a fit, so the
        // button comes on before the last one.
        EXPECT_EQ(page->calibrate_button->IsEnabled(), d >= 3) << d;
    }
    const point3 last = iso_world_point(4);
    EXPECT_EQ(page->location->GetLabel(), location_text(last)) << "world coordinates before any calibration";

    press(ID_ISOCENTRE_CALIBRATE);
    EXPECT_TRUE(page->result->GetLabel().EndsWith("Good convergence")) << page->result->GetLabel();
    EXPECT_FALSE(res->isocentre_cal_date->read().empty());
    EXPECT_EQ(page->date_text->GetLabel(), "Isocentre calibrated on " + res->isocentre_cal_date->read());
    // The frame is rebuilt from the stored resources, not from the page, so this checks the six
    // values that were written.
    const mtx found = mtx_from_pose(res->isocentre_xtrans->read(), res->isocentre_ytrans->read(),
                                    res->isocentre_ztrans->read(), res->isocentre_azimuth->read(),
                                    res->isocentre_elevation->read(), res->isocentre_roll->read());
    for (int d = 0; d < isocentre_directions; ++d) {
        const point3 q = mtx_transform_point(found, iso_world_point(d));
        // Measures how far a point lies from its axis, ignoring the position along it: directions
        // 0 and 4 use x and y, 2 uses x and z, and 1 and 3 use y and z.
        const double off_axis = d == 0 || d == 4 ? std::hypot(q.x, q.y) : d == 2 ? std::hypot(q.x, q.z) : std::hypot(q.y, q.z);
        EXPECT_LT(off_axis, 0.01) << d;
    }
    // The isocentre is the origin of its own frame, so carrying zero through the inverse of the
    // true pose gives the world position expected for the landmark.
    const point3 origin = mtx_transform_point(
        mtx_rigid_inverse(mtx_from_pose(iso_truth[0], iso_truth[1], iso_truth[2], iso_truth[3], iso_truth[4], iso_truth[5])),
        point3{0, 0, 0});
    ASSERT_TRUE(has_landmark("Fiducial Isocentre"));
    EXPECT_NEAR(landmark_named("Fiducial Isocentre").position[0], origin.x, 0.01);
    EXPECT_NEAR(landmark_named("Fiducial Isocentre").position[1], origin.y, 0.01);
    EXPECT_NEAR(landmark_named("Fiducial Isocentre").position[2], origin.z, 0.01);

    // Clearing removes the five direction points and turns the dots red again. The isocentre
    // landmark is a result, not an input, and stays.
    press(ID_ISOCENTRE_CLEAR);
    for (int d = 0; d < isocentre_directions; ++d) {
        EXPECT_FALSE(has_landmark(isocentre_point_name(d)));
        EXPECT_EQ(dot_colour(d), wxColour(255, 0, 0));
    }
    EXPECT_TRUE(has_landmark("Fiducial Isocentre"));
    EXPECT_FALSE(page->calibrate_button->IsEnabled());
    EXPECT_EQ(page->location->GetLabel(), "");
}

TEST_F(isocentre_page_test, a_mirrored_point_set_warns_and_stores_nothing)
{
    calibrated_polaris();
    for (int d = 0; d < isocentre_directions; ++d) {
        point3 p = iso_world_point(d);
        // Negating one world coordinate reverses the handedness of the set. No rotation and shift
        // can then lay the points on their axes, so the fit has to fail however accurate they are.
        p.x = -p.x;
        grab(d, p);
    }
    // The failed fit shows a message box, which is answered here so that the press can return.
    wxTEST_DIALOG(press(ID_ISOCENTRE_CALIBRATE), answer_message(wxID_OK));
    EXPECT_EQ(page->result->GetLabel(), "No new calibration\nPoints failed to converge");
    EXPECT_TRUE(res->isocentre_cal_date->read().empty());
    EXPECT_EQ(res->isocentre_xtrans->read(), 0.0);
    EXPECT_FALSE(has_landmark("Fiducial Isocentre"));
}

TEST_F(isocentre_page_test, a_source_change_cancels_a_grab_and_too_few_points_are_named)
{
    calibrated_polaris();
    for (int d = 0; d < 4; ++d)
        grab(d, iso_world_point(d));
    press(ID_ISOCENTRE_GRAB_FIRST + 4);
    // The source is switched away and back, so the Polaris is in use again when the reading
    // arrives. The armed grab must stay cancelled all the same.
    res->pointer_source->write(sensor_fastrak);
    res->pointer_source->write(sensor_polaris);
    reading_at(1, 2, 3);
    EXPECT_FALSE(has_landmark(isocentre_point_name(4))) << "the grab was cancelled";
    // The four grabbed points are still in the list, but the change of source disabled the button,
    // and only a completed grab enables it again.
    EXPECT_FALSE(page->calibrate_button->IsEnabled()) << "until the next completed grab";
    EXPECT_EQ(page->result->GetLabel(), "\n\n");

    press(ID_ISOCENTRE_GRAB_FIRST + 1);
    reading(nullptr);
    EXPECT_EQ(page->location->GetLabel(), "No reading - pointer missing");
    // Grabbing direction 1 again replaces its point. The list still holds four directions, which
    // is enough for the button.
    grab(1, iso_world_point(1));
    EXPECT_TRUE(page->calibrate_button->IsEnabled());

    // Direction points deleted elsewhere: the fit says why it does nothing.
    landmark_list().remove_fiducials();
    press(ID_ISOCENTRE_CALIBRATE);
    EXPECT_EQ(page->result->GetLabel(), "No new calibration\nAt least four of the five points must be grabbed");
    EXPECT_TRUE(res->isocentre_cal_date->read().empty());
}

} // namespace
