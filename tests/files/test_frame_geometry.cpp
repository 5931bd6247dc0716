// Sizes from a file header are checked before anything is allocated from them.
#include <gtest/gtest.h>

#include "files/frame_geometry.h"
#include "tests/files/temp_folder.h"

namespace {

// Checks the limits on sizes read from a header: samples per frame, the number of frames, and
// whether an image file is long enough for both. The first field of a geometry selects which pair
// of sizes counts: the first pair when false, the second when true.
struct geometry_case {
    frame_geometry geometry;
    std::optional<long> samples;
};

class header_sizes : public testing::TestWithParam<geometry_case> {};

TEST_P(header_sizes, give_the_samples_of_a_frame_or_none_when_out_of_range)
{
    EXPECT_EQ(GetParam().geometry.samples_per_frame(), GetParam().samples);
}

INSTANTIATE_TEST_SUITE_P(
    cases, header_sizes,
    testing::Values(geometry_case{{false, 640, 480, 0, 0}, 307200}, geometry_case{{true, 0, 0, 128, 2000}, 256000},
                    geometry_case{{false, 0, 480, 0, 0}, std::nullopt},
                    geometry_case{{false, -640, 480, 0, 0}, std::nullopt},
                    geometry_case{{false, 16384, 16384, 0, 0}, 268435456},
                    geometry_case{{false, 16385, 2, 0, 0}, std::nullopt},
                    geometry_case{{true, 0, 0, 8192, 65536}, std::nullopt},
                    geometry_case{{true, 0, 0, -1, 100}, std::nullopt},
                    geometry_case{{true, 640, 480, 0, 100}, std::nullopt}));

TEST(frame_count, must_be_zero_or_more_and_bounded)
{
    EXPECT_TRUE(frame_count_acceptable(0));
    EXPECT_TRUE(frame_count_acceptable(1000));
    EXPECT_FALSE(frame_count_acceptable(-1));
    EXPECT_FALSE(frame_count_acceptable(frame_geometry::max_frames + 1));
}

TEST(image_file_length, a_file_short_of_its_frames_is_refused_before_reading)
{
    temp_folder folder;
    const wxString path = folder.file("scan.qvi");
    // One byte short: three frames of 100 need 300 bytes and the file has 299. Two frames need
    // 200, and the surplus is accepted.
    write_bytes(path, std::string(3 * 100 - 1, '\0'));
    EXPECT_FALSE(image_file_long_enough(path, 3, 100));
    EXPECT_TRUE(image_file_long_enough(path, 2, 100));
    // A product beyond 32 bits is computed in 64.
    EXPECT_FALSE(image_file_long_enough(path, 100000000, 268435456));
}

} // namespace
