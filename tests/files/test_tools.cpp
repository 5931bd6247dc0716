// The synthetic recordings, the command-line summary of a data set and the tools' command lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tuple>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>

#include "files/data_set_io.h"
#include "tests/files/child_process.h"
#include "tests/files/data_set_fixture.h"
#include "tests/files/stopped_save.h"
#include "tools/data_set_summary_text.h"
#include "tools/synthetic_recording.h"

namespace {

TEST_F(data_set_test, a_synthetic_recording_shows_its_phantom_and_its_sweep)
{
    synthetic_recording_options o;
    o.frames = 20;
    ASSERT_TRUE(write_synthetic_recording(path("phantom.qv"), o));
    // The plane reflector crosses every frame at its depth, seen on the probe's axis (the middle
    // column) through the frame's turn in its own plane; the water above it is dark.
    const std::uint8_t* image = frame_buffer->images[10].image();
    const double turn = frame_buffer->positions[10].pose()->azimuth * std::numbers::pi / 180;
    const int plane_row = static_cast<int>(3.9 / std::cos(turn) / o.pixel_size_cm);
    const int middle = o.width / 2;
    EXPECT_GT(image[plane_row * o.width + middle], 140);
    EXPECT_LT(image[5 * o.width + middle], 40);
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

// Runs a command through the shell; its exit code and what it wrote to standard output, and
// to standard error as well when asked.
std::pair<int, std::string> run_command(const std::string& command, bool with_errors = false)
{
    std::FILE* pipe = popen((command + (with_errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!pipe)
        return {-1, {}};
    std::string output;
    char chunk[256];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Runs `command` through the shell in a child process that sees `folder` read-only: a
// read-only bind mount of it in a mount namespace of the child's own, so nothing outside the
// child ever sees the mount. Exit code 77 when the system lets the child make no such mount.
std::pair<int, std::string> run_with_read_only_folder(const std::string& command, const wxString& folder)
{
    return run_in_child([&] {
        const std::string path(folder.fn_str());
        std::string why;
        if (!enter_private_mount_namespace(why) || !bind_mount(path, path, true, why)) {
            std::fprintf(stderr, "cannot mount %s read-only: %s\n", path.c_str(), why.c_str());
            return no_mount_exit_code;
        }
        if (!refuses_writes(path)) {
            std::fprintf(stderr, "%s is writable after the read-only mount\n", path.c_str());
            return 78;
        }
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
}

TEST_F(data_set_test, a_data_set_on_a_read_only_medium_is_summarised_without_an_error)
{
    synthetic_recording_options o;
    o.frames = 4;
    ASSERT_TRUE(write_synthetic_recording(path("phantom.qv"), o));
    const std::string command = std::string(QV_SUMMARY) + " '" + path("phantom.qv").utf8_string() + "'";
    auto [exit_code, output] = run_with_read_only_folder(command, folder.path());
    if (exit_code == no_mount_exit_code) {
        // Without the right to mount, a folder without write permission stands in for the
        // medium; the superuser writes there regardless, so it would show nothing.
        if (::geteuid() == 0)
            GTEST_SKIP() << "neither a read-only mount nor a folder without write permission can be made: " << output;
        ::chmod(folder.path().fn_str(), 0555);
        std::tie(exit_code, output) = run_command(command, true);
        ::chmod(folder.path().fn_str(), 0755);
    }
    EXPECT_EQ(exit_code, 0) << output;
    EXPECT_NE(output.find("Frames:       4"), std::string::npos) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
}

TEST_F(data_set_test, the_summary_of_a_data_set_whose_folder_another_program_is_saving_in_says_so_and_ends)
{
    synthetic_recording_options o;
    o.frames = 4;
    ASSERT_TRUE(write_synthetic_recording(path("phantom.qv"), o));
    stopped_save saver(folder.path(), "new");
    ASSERT_TRUE(saver.stopped());
    const std::string command = std::string(QV_SUMMARY) + " '" + path("phantom.qv").utf8_string() + "'";
    auto [exit_code, output] = run_command(command, true);
    EXPECT_EQ(exit_code, 75) << output;
    EXPECT_NE(output.find("Another program is saving in the folder " + folder.path().utf8_string()), std::string::npos)
        << output;
    // Once the other program has finished, the same command summarises the data set.
    ASSERT_TRUE(saver.finish());
    std::tie(exit_code, output) = run_command(command, true);
    EXPECT_EQ(exit_code, 0) << output;
    EXPECT_NE(output.find("Frames:       4"), std::string::npos) << output;
}

// The tools' command lines: help is asked for and given, wrong arguments are refused
// before any file is touched.
struct command_line_case {
    const char* tool;
    const char* arguments;
    int exit_code;
    const char* standard_output;  // what standard output starts with
};

TEST(tool_command_lines, help_exits_zero_and_wrong_arguments_are_refused)
{
    const command_line_case cases[] = {
        {QV_MAKE_PHANTOM, "--help", 0, "usage: qv_make_phantom [--frames N]"},
        {QV_MAKE_PHANTOM, "-h", 0, "usage: qv_make_phantom"},
        {QV_MAKE_PHANTOM, "", 2, ""},
        {QV_MAKE_PHANTOM, "--frames 0 x.qv", 2, ""},
        {QV_SUMMARY, "--help", 0, "usage: qv_summary FILE.qv\n"},
        {QV_SUMMARY, "-h", 0, "usage: qv_summary FILE.qv\n"},
        {QV_SUMMARY, "--frames", 2, ""},
        {QV_SUMMARY, "", 2, ""},
        {QV_SUMMARY, "a.qv b.qv", 2, ""},
    };
    for (const command_line_case& c : cases) {
        const std::string command = std::string(c.tool) + " " + c.arguments;
        const auto [exit_code, output] = run_command(command);
        EXPECT_EQ(exit_code, c.exit_code) << command;
        EXPECT_EQ(output.rfind(c.standard_output, 0), 0u) << command << " wrote: " << output;
        if (!*c.standard_output) {
            EXPECT_EQ(output, "") << command;
        }
    }
}

} // namespace
