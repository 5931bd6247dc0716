// A data set put back to its start in place (restart_data_set) against a record and frame
// buffer made anew, after reads that change values, segmentation, frames and the settings
// store: every file region the record writes, every resource's marks and the frame buffer
// must be the same.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "files/data_set_io.h"
#include "tests/files/data_set_fixture.h"
#include "tests/files/data_set_state.h"
#include "tools/synthetic_recording.h"

namespace {

// A data set without frames that sets values of both regions, a DICOM frame list, comments,
// every kind of segmentation and, being written by an old version, has its values upgraded,
// some of them into the settings store.
const char* const segmented_data_set =
    "# restarted data set\n"
    "RES_BUF_FRAMES 0\n"
    "RES_BUF_WIDTH 500\n"
    "RES_BUF_HEIGHT 300\n"
    "RES_POS_REC true\n"
    "RES_BUF_RF true\n"
    "RES_RF_VECTORS 4\n"
    "RES_RF_SAMPLES 3\n"
    "RES_DICOM_FRAME_LIST 3 1 2\n"
    "# a second comment\n"
    "RES_END_HEADER\n"
    "RES_VERSION 3.5\n"
    "RES_THICKNESS_SCALE_MM 7\n"
    "RES_RF_LOG_MULT 3\n"
    "RES_RF_LOG_OFFSET 40\n"
    "RES_FRAMES_IN_VOL 3\n"
    "RES_SWEEP_ADJUSTMENT 7\n"
    "RES_CAL_DATE yesterday\n"
    "RES_XTRANS 2.5\n"
    "SWEEPS 0 1\n"
    "LANDMARK 1.000000 2.000000 3.000000 Tip\n"
    "LANDMARK 2D 1.000000 2.000000 1.000000 Mark\n"
    "LANDMARK SURF 2 1.000000 1.000000 1.000000 0.000000 0.000000 1.000000 Top\n"
    "FIDUCIAL 4.000000 5.000000 6.000000 Nasion\n"
    "OBJECT 2 1 200 10 10 0.500 Liver\n"
    "CONT 2 0 1 1.00 1.00 3.00 1.00 2.00 2.00\n"
    "CONT 2 1 0 0.50 0.50 1.50 2.50\n"
    "CURVE 2 1 0.10000000 0.20000000 0.30000000 0.00000000 0.00000000 1.00000000 0.40000000 0.50000000 "
    "0.60000000 0.00000000 1.00000000 0.00000000 Rim\n";

void write_text(const wxString& path, const std::string& text)
{
    std::ofstream(path.fn_str(), std::ios::binary) << text;
}

class data_set_restart : public data_set_test {};

TEST_F(data_set_restart, equals_a_fresh_data_set_after_reads_that_succeed_and_fail)
{
    struct read_case {
        const char* what;
        std::string text;
        bool reads;
    };
    const read_case cases[] = {
        {"segmentation, comments, frame list and upgraded values", segmented_data_set, true},
        // Fiducials stay after a failed read, and the values the read set are still pending.
        {"the same, failing at its last line", std::string(segmented_data_set) + "RES_FRAMES_IN_VOL many\n", false},
        {"a header that never ends", "RES_BUF_WIDTH 20\n# header only\nRES_DICOM_FRAME_LIST 1 0\n", true},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(path("set.qv"), c.text);
        EXPECT_EQ(try_read_quorvane_file(path("set.qv")), c.reads);
        const data_set_state restarted = restarted_data_set_state();
        expect_same_state(restarted, fresh_data_set_state());
    }
}

TEST_F(data_set_restart, equals_a_fresh_data_set_after_reading_frames_with_poses)
{
    synthetic_recording_options options;
    options.frames = 3;
    options.width = 16;
    options.height = 8;
    ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), options));
    const data_set_state fresh = fresh_data_set_state();
    ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
    ASSERT_EQ(frame_buffer->images.size(), 3u);
    ASSERT_EQ(frame_buffer->timestamps.size(), 3u);
    expect_same_state(restarted_data_set_state(), fresh);
}

TEST_F(data_set_restart, reads_the_settings_store_again_as_a_fresh_record_does)
{
    // A settings value changed in the store after the record was made is what a record made
    // now starts from.
    write_setting(res->thickness_scale_mm->name_text(), std::int32_t{42});
    res->xtrans->write(9.0);
    const data_set_state restarted = restarted_data_set_state();
    EXPECT_EQ(res->thickness_scale_mm->current_value(), 42);
    EXPECT_EQ(res->xtrans->current_value(), 0.0);
    expect_same_state(restarted, fresh_data_set_state());
}

} // namespace
