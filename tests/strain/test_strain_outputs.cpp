// Raw strain export read back by its own reader, and the stage timer's rate report.
#include "strain/raw_strain_output.h"
#include "strain/strain_rate_timer.h"

#include "tests/support/captured_log.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the test in a fresh working folder and goes back afterwards.
class in_temporary_folder : public ::testing::Test {
protected:
    // The export writes to bare file names, so the working folder decides where they land. The
    // process id keeps test processes running side by side apart, and clearing the folder first
    // matters because records are appended: leftovers would shift every record.
    void SetUp() override
    {
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("qv_strain_raw_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    void TearDown() override
    {
        // Leave the folder before deleting it, or the process would be left in a working folder
        // that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    fs::path previous_, folder_;
};

// Reads the record-th block of count floats; record 1 of a 40 x 60 grid starts at byte 9600. The
// bytes are put together as little-endian whatever the host's order, and a file that is too short
// fails the stream check at the end.
std::vector<float> read_record(const char* name, std::size_t record, std::size_t count)
{
    std::ifstream in(name, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(record * count * 4));
    std::vector<float> values(count);
    for (float& v : values) {
        unsigned char b[4];
        in.read(reinterpret_cast<char*>(b), 4);
        const std::uint32_t bits = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        std::memcpy(&v, &bits, 4);
    }
    EXPECT_TRUE(in) << name << " record " << record;
    return values;
}

// Only text ended by CR LF counts as a line, so an unterminated last line is dropped. Binary mode
// keeps the CR from being translated away.
std::vector<std::string> lines_of(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

TEST_F(in_temporary_folder, raw_records_append_and_read_back_in_grid_order)
{
    std::ofstream("strain_info.txt", std::ios::binary) << "earlier line\r\n";
    const long width = 40, height = 60;
    std::vector<float> strain(width * height), quality(width * height);
    for (long i = 0; i < width * height; ++i) {
        strain[i] = 0.01f * i - 3;
        quality[i] = 1.0f / (i + 1);
    }
    captured_log log;
    ASSERT_TRUE(elastography::output_raw_data(width, height, strain.data(), quality.data(), {"scan_a", 7}));
    // Negating the strain makes the two records differ, so an overwrite or a swapped order would
    // show in the comparisons below.
    for (float& v : strain)
        v = -v;
    ASSERT_TRUE(elastography::output_raw_data(width, height, strain.data(), quality.data(), {"scan_a", 8}));

    EXPECT_EQ(fs::file_size("strain_values.bin"), 2u * 9600);
    EXPECT_EQ(fs::file_size("strain_quality.bin"), 2u * 9600);
    EXPECT_EQ(read_record("strain_values.bin", 1, width * height), strain);
    EXPECT_EQ(read_record("strain_quality.bin", 0, width * height), quality);
    EXPECT_EQ(read_record("strain_values.bin", 0, width * height)[61], 0.01f * 61 - 3);
    const std::vector<std::string> expected{"earlier line", "File 'scan_a', frame 7, size 40 x 60",
                                            "File 'scan_a', frame 8, size 40 x 60"};
    EXPECT_EQ(lines_of("strain_info.txt"), expected);
    EXPECT_TRUE(log.contains(wxLOG_Message, "Each frame is floating point, size 40 x 60."));
}

TEST_F(in_temporary_folder, a_file_that_cannot_be_written_is_named)
{
    // The values are written before the quality fails and are not rolled back: the 4 bytes and the
    // info line remain after the call returns false.
    fs::create_directory("strain_quality.bin");  // a folder where the file should be
    const float value = 1;
    captured_log log;
    EXPECT_FALSE(elastography::output_raw_data(1, 1, &value, &value, {"scan", 0}));
    EXPECT_TRUE(log.contains(wxLOG_Error, "strain_quality.bin"));
    EXPECT_EQ(log.count(wxLOG_Error), 1u);
    EXPECT_EQ(fs::file_size("strain_values.bin"), 4u);
    EXPECT_EQ(lines_of("strain_info.txt").size(), 1u);
    EXPECT_FALSE(elastography::output_raw_data(0, 5, &value, &value, {"scan", 0}));
}

TEST(strain_rate_timer, reports_images_per_second)
{
    std::uint64_t now = 0;
    // The clock is captured by reference, so assigning to now moves the timer's time. The expected
    // rates imply 5,000,000 ticks a second.
    elastography::strain_rate_timer timer([&] { return now; });
    now = 5'000'000;  // stopped without a start: measured from tick 0
    EXPECT_EQ(timer.lap("Stop", 2), "Strain images calculated at 2.00 Hz");
    now = 100'000'000;
    EXPECT_EQ(timer.lap("Start", 1), "");
    EXPECT_EQ(timer.lap("Start", 1), "");
    EXPECT_EQ(timer.lap("Stop", 2), "") << "no time has passed";
    now += 250'000;
    EXPECT_EQ(timer.lap("Analytic signal", 0), "");
    now += 250'000;
    // The lap named Analytic signal did not restart the clock: 500,000 ticks since the start are
    // 0.1 s, and 2 images in that time make 20 Hz. Another 500,000 ticks halve the rate.
    EXPECT_EQ(timer.lap("Stop", 2), "Strain images calculated at 20.00 Hz");
    now += 500'000;
    EXPECT_EQ(timer.lap("Stop", 2), "Strain images calculated at 10.00 Hz") << "stopped twice: the same start";
}

}  // namespace
