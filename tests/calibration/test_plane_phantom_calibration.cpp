// A new user calibrates the probe in the program's main window from the plane-phantom
// recording: opens it from the File menu, sets the bath temperature, marks two scale lines in
// the review view, accepts the floor's line frame by frame, solves, enters the probe and the
// depth and accepts. The stored calibration must match the one the recording was made with.
#include "tests/app/program_window_test.h"
#include "tests/calibration/plane_calibration_user.h"

#include <cstdio>

namespace {

class plane_phantom_calibration : public program_window_test {
protected:
    plane_phantom_calibration() : program_window_test("qv_plane_calibration", true) {}
};

TEST_F(plane_phantom_calibration, a_new_user_finds_the_calibration_the_recording_was_made_with)
{
    qv_test::plane_calibration_user user(frame);
    const wxString data_file = wxFileName(folder, "plane.qv").GetFullPath();
    user.make_recording(data_file);
    user.open_recording(data_file);
    const long frames = res->buf_frames->read();
    ASSERT_GE(frames, 20);
    ASSERT_LE(frames, 30);
    EXPECT_TRUE(res->cal_date->read().empty()) << "the recording carries no calibration";

    user.calibrate();
    EXPECT_EQ(user.accepted, frames) << "the floor shows as a line in every frame";
    EXPECT_EQ(res->cal_probe->read(), "C5-2 phantom");
    EXPECT_DOUBLE_EQ(res->cal_depth->read(), 6.5);
    // How far the stored calibration puts the image from where the recording drew it: the
    // farthest corner in mm and the turn between the two rotations in degrees. The scales come
    // from the user's marks, whose ends are whole pixels and whose lengths are set to 0.1 mm.
    const qv_test::calibration_values found = qv_test::stored_calibration();
    const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
    const double corner_mm = qv_test::worst_corner_mm(found, user.truth, width, height);
    const double turn_degrees = qv_test::rotation_between(found, user.truth);
    std::printf("stored calibration: worst corner %.3f mm, rotation %.3f degrees\n", corner_mm, turn_degrees);
    EXPECT_LE(corner_mm, 0.25);
    EXPECT_LE(turn_degrees, 0.25);
}

} // namespace
