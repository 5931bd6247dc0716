// The plane-phantom recording of qv_make_phantom: every frame shows the bath floor as a line
// that the detector finds where the floor lies, and the lines of all frames give back the
// calibration the recording was made with.
#include "tools/plane_calibration_recording.h"

#include "calibration/calib_internals.h"
#include "calibration/plane_solve.h"
#include "calibration/rotation_zyx.h"
#include "plane_phantom.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "tests/support/test_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr double radians = std::numbers::pi / 180.0;

vec3 image_point(double x, double y, double z, double az, double el, double roll, double sx, double sy, double column,
                 double row)
{
    const vec3 turned = rotation_zyx(az * radians, el * radians, roll * radians).r * vec3{sx * column, sy * row, 0.0};
    return {x + turned[0], y + turned[1], z + turned[2]};
}

class plane_calibration_recording_test : public testing::Test {
protected:
    plane_calibration_recording_test()
    {
        res = new resource_record();
        frame_buffer = new dynabuf;
        // The solver seeds each pair of trials from the clock: let it move as the real one does.
        program_clock = new timestamp(std::make_unique<stepping_tick_source>());
    }
    ~plane_calibration_recording_test() override
    {
        delete program_clock;
        program_clock = nullptr;
        delete frame_buffer;
        frame_buffer = nullptr;
        delete res;
        res = nullptr;
    }

    // Makes the recording, finds the line in each of its frames and stores the plane calibration
    // solved from them; a step that fails ends the caller's check through a fatal failure.
    void calibrate_from_the_recording()
    {
        make_plane_calibration_recording(options);
        res->cal_temperature->write(options.bath_celsius);
        calib_internals detector;
        std::vector<calib_line_status> lines;
        for (int i = 0; i < options.poses; ++i) {
            detector.detect_line(frame_buffer->imagecp(i), frame_buffer->positioncp(i), 0);
            ASSERT_TRUE(res->calib_line_avail->read()) << "frame " << i << ": " << res->cal_message_2->read();
            lines.push_back(detector.latest_status());
        }
        plane_solve solve;
        ASSERT_TRUE(solve.run_plane_solve(lines, options.truth.x_scale, options.truth.y_scale)) << res->cal_message_3->read();
        solve.apply_plane_solution();
    }

    plane_calibration_options options;
};

// How far the calibration found lies from the truth: the largest distance of an image corner
// (mm) and the angle of the rotation between the two (degrees).
struct calibration_error {
    double corner_mm = 0.0;
    double rotation_degrees = 0.0;
};

calibration_error error_of_stored_calibration(const plane_calibration_options& options)
{
    const plane_calibration_truth& t = options.truth;
    calibration_error error;
    for (double column : {0.0, double(options.width)})
        for (double row : {0.0, double(options.height)}) {
            const vec3 expected = image_point(t.x, t.y, t.z, t.azimuth, t.elevation, t.roll, t.x_scale, t.y_scale, column, row);
            const vec3 found = image_point(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                           res->azimuth->read(), res->elevation->read(), res->roll->read(), t.x_scale,
                                           t.y_scale, column, row);
            const vec3 d{found[0] - expected[0], found[1] - expected[1], found[2] - expected[2]};
            error.corner_mm = std::max(error.corner_mm, 10.0 * std::sqrt(dot(d, d)));
        }
    const mat3 truth = rotation_zyx(t.azimuth * radians, t.elevation * radians, t.roll * radians).r;
    const mat3 found = rotation_zyx(res->azimuth->read() * radians, res->elevation->read() * radians,
                                    res->roll->read() * radians).r;
    double trace = 0.0;  // of truth^T found
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            trace += truth.a[k][i] * found.a[k][i];
    error.rotation_degrees = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) / radians;
    return error;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

TEST_F(plane_calibration_recording_test, carries_its_frames_and_poses_but_no_calibration)
{
    res->cal_date->write("old");
    res->xtrans->write(3.0);
    make_plane_calibration_recording(options);
    EXPECT_EQ(res->buf_frames->read(), options.poses);
    EXPECT_GE(options.poses, 20);
    EXPECT_LE(options.poses, 30);
    EXPECT_EQ(res->buf_width->read(), options.width);
    EXPECT_TRUE(res->pos_rec->read());
    EXPECT_TRUE(res->cal_date->read().empty());
    EXPECT_EQ(res->xtrans->read(), 0.0);
    for (int i = 0; i < options.poses; ++i) {
        const pose_t* pose = frame_buffer->positioncp(i).pose();
        ASSERT_NE(pose, nullptr);
        EXPECT_LE(std::fabs(pose->elevation), 90.0f);
    }
    const std::string text = describe_plane_calibration_truth(options);
    EXPECT_NE(text.find("Bath temperature: 20.0 degrees Celsius."), std::string::npos) << text;
    EXPECT_NE(text.find("True calibration: translation 2.1000 -1.4000 0.6500 cm, azimuth 14.0000 elevation -6.0000 "
                        "roll 93.0000 degrees, scales 0.020000 0.025000 cm per pixel."),
              std::string::npos)
        << text;
}

TEST_F(plane_calibration_recording_test, the_detected_lines_give_back_the_calibration)
{
    calibrate_from_the_recording();
    ASSERT_FALSE(HasFatalFailure());
    const calibration_error error = error_of_stored_calibration(options);
    EXPECT_LE(error.corner_mm, 0.25) << res->cal_message_3->read();
    EXPECT_LE(error.rotation_degrees, 0.25) << res->cal_message_3->read();
}

// Twenty pose sets, each drawn clean and with the recording's own speckle: the lines the
// detector finds in the frames give back the calibration the frames were drawn with.
TEST_F(plane_calibration_recording_test, twenty_pose_sets_give_back_the_calibration_to_a_tenth_of_a_millimetre)
{
    for (double noise : {0.0, 1.0}) {
        std::vector<double> corners, rotations;
        for (std::uint32_t seed = 101; seed < 101 + draws(20, 4); ++seed) {
            options.seed = seed;
            options.noise = noise;
            options.bath_celsius = seed % 2 ? 20.0 : 10.0;
            {
                SCOPED_TRACE(testing::Message() << "seed " << seed);
                calibrate_from_the_recording();
            }
            ASSERT_FALSE(HasFatalFailure());
            const calibration_error error = error_of_stored_calibration(options);
            corners.push_back(error.corner_mm);
            rotations.push_back(error.rotation_degrees);
            if (noise == 0.0) {
                EXPECT_LE(error.corner_mm, 0.25) << "seed " << seed;
                EXPECT_LE(error.rotation_degrees, 0.25) << "seed " << seed;
            }
        }
        const double limit = noise == 0.0 ? 0.1 : 0.2;
        std::printf("noise %.0f: worst corner median %.3f mm, largest %.3f mm; rotation median %.3f, largest %.3f degrees\n",
                    noise, median(corners), *std::max_element(corners.begin(), corners.end()), median(rotations),
                    *std::max_element(rotations.begin(), rotations.end()));
        EXPECT_LE(median(corners), limit) << "noise " << noise;
        EXPECT_LE(median(rotations), limit) << "noise " << noise;
    }
}

} // namespace
