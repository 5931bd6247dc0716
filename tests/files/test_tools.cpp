// The synthetic recordings and the command-line summary of a data set.
#include <gtest/gtest.h>

#include "files/data_set_io.h"
#include "tests/files/data_set_fixture.h"
#include "tools/data_set_summary_text.h"
#include "tools/synthetic_recording.h"

namespace {

TEST_F(data_set_test, a_synthetic_recording_shows_its_phantom_and_its_sweep)
{
    synthetic_recording_options o;
    o.frames = 20;
    ASSERT_TRUE(write_synthetic_recording(path("phantom.qv"), o));
    // The plane reflector crosses every frame at its depth; the water above it is dark.
    const std::uint8_t* image = frame_buffer->images[10].image();
    const int plane_row = static_cast<int>(3.9 / o.pixel_size_cm);
    EXPECT_GT(image[plane_row * o.width + 5], 140);
    EXPECT_LT(image[5 * o.width + 5], 40);
    EXPECT_LT(frame_buffer->positions.front().pose()->z, frame_buffer->positions.back().pose()->z);
}

TEST_F(data_set_test, the_summary_reports_frames_kind_poses_calibration_and_segmentation)
{
    synthetic_recording_options o;
    o.frames = 5;
    o.rf = true;
    o.rf_vectors = 16;
    o.rf_samples = 50;
    ASSERT_TRUE(write_synthetic_recording(path("phantom.qv"), o));
    clear_data();
    ASSERT_TRUE(try_read_quorvane_file(path("phantom.qv")));
    const wxString summary = data_set_summary_text();
    EXPECT_NE(summary.Find("Frames:       5, RF, 16 vectors of 50 samples"), wxNOT_FOUND) << summary;
    EXPECT_NE(summary.Find("Pose range:   x"), wxNOT_FOUND) << summary;
    EXPECT_NE(summary.Find("z 0.50..6.50 cm"), wxNOT_FOUND) << summary;
    EXPECT_NE(summary.Find("Calibration:  synthetic, probe phantom probe"), wxNOT_FOUND) << summary;
    EXPECT_NE(summary.Find("Segmentation: 0 contours in 0 objects, 0 curves, 0 landmarks, 0 fiducials, 0 sweeps"),
              wxNOT_FOUND)
        << summary;
    EXPECT_NE(summary.Find("Time span:    0.16 s (25.0 frames per second)"), wxNOT_FOUND) << summary;
}

} // namespace
