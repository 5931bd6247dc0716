// Bicubic point sampling and HU profiles along lines through a stack of 16-bit slices, and of
// RF slices through the display images their conversion derives.
#include "import/dicom_utility.h"
#include "resources/display_derivation.h"
#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/pose_handle.h"
#include "tests/files/data_set_fixture.h"
#include "tests/import/ct_stack.h"

#include <functional>

namespace {

constexpr int width = 40, height = 30;

class line_sampling_test : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        describe_ct_stack(width, height);
        dicom_utility::data_loaded = true;
        dicom_utility::padding_value = 0;
    }

    // Slices 1.25 mm apart along z (exact in the poses' floats); sample value v(column, row, slice).
    void load(int slices, const std::function<int(int, int, int)>& v)
    {
        for (int k = 0; k < slices; ++k) {
            auto samples = std::make_unique<std::uint16_t[]>(std::size_t(width * height));
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c)
                    samples[std::size_t(r * width + c)] = std::uint16_t(v(c, r, k));
            frame_buffer->push_image(make_16bit_image_handle(std::move(samples), width * height, nullptr));
            frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 0.125f * float(k), 0, 0, 0})));
        }
        res->buf_frames->write(slices);
        base_res_t::make_pending_writes_happen();
    }

    static double linear(double column, double row, double slice) { return 3 * column + 2 * row + 50 * slice + 1100; }
};

TEST_F(line_sampling_test, a_linear_volume_is_sampled_exactly_inside)
{
    load(6, [](int c, int r, int k) { return int(linear(c, r, k)); });
    point3 start{1.0, 1.2, 0.13};
    const point3 end{2.0, 1.5, 0.37};
    const point3 given = start;
    double values[5];
    ASSERT_TRUE(dicom_utility::sample_line_profile(start, end, 5, values, 0, false));
    for (int k = 0; k < 5; ++k) {
        const double t = k / 4.0;
        const double x = given.x + t * (end.x - given.x), y = given.y + t * (end.y - given.y),
                     z = given.z + t * (end.z - given.z);
        EXPECT_NEAR(values[k], linear(x / 0.1 - 0.5, y / 0.1 - 0.5, z / 0.125) - 1000, 1e-9) << k;
    }
    EXPECT_NEAR(start.x, 10, 1e-9);
    EXPECT_NEAR(start.y, 12, 1e-9);
}

TEST_F(line_sampling_test, bicubic_border_rules_and_weights)
{
    load(1, [](int c, int r, int) { return c == 5 && r == 5 ? 1900 : 1000; });
    const std::uint16_t* s = frame_buffer->images[0].data16();
    // On the spike with no fraction: 8/9 x 8/9 of it over the flat 0 HU.
    EXPECT_NEAR(dicom_utility::cubic_sample_16bit(s, 5, 5, 0, 0), 900.0 * 64 / 81, 1e-9);
    EXPECT_NEAR(dicom_utility::cubic_sample_16bit(s, 4, 5, 0, 0), 900.0 * 8 / 9 / 18, 1e-9);
    const double background = -1000;
    for (auto [c, r] : {std::pair{-1, 3}, std::pair{width - 1, 3}, std::pair{3, -1}, std::pair{3, height - 1}})
        EXPECT_EQ(dicom_utility::cubic_sample_16bit(s, c, r, 0.5, 0.5), background) << c << "," << r;
}

TEST_F(line_sampling_test, border_neighbours_repeat_their_neighbour)
{
    // Only column 0 is raised: at column 0 its missing left neighbour counts it twice.
    load(1, [](int c, int, int) { return c == 0 ? 1180 : 1000; });
    const std::uint16_t* s = frame_buffer->images[0].data16();
    EXPECT_NEAR(dicom_utility::cubic_sample_16bit(s, 0, 3, 0, 0), 180.0 * (1.0 / 18 + 8.0 / 9), 1e-9);
    load(1, [](int c, int, int) { return c == width - 1 ? 1180 : 1000; });
    const std::uint16_t* t = frame_buffer->images[1].data16();
    // At width - 2 the right neighbour column + 2 repeats column + 1.
    // Column + 1 carries the weights of offsets +1 and +2: k(0.5) + k(1.5) = 0.5.
    EXPECT_NEAR(dicom_utility::cubic_sample_16bit(t, width - 2, 3, 0.5, 0), 90, 1e-9);
}

TEST_F(line_sampling_test, past_the_stack_and_between_bone_and_background)
{
    load(2, [](int, int, int k) { return k == 0 ? 1500 : 0; });
    point3 start{2.0, 1.5, 0.0};
    double values[5];
    ASSERT_TRUE(dicom_utility::sample_line_profile(start, point3{2.0, 1.5, 0.25}, 5, values, 0, false));
    EXPECT_NEAR(values[0], 500, 1e-9);
    EXPECT_EQ(values[1], -1000) << "between bone and background without keep_low";
    EXPECT_EQ(values[4], -1000) << "beyond the last slice";
    start = {2.0, 1.5, 0.0};
    ASSERT_TRUE(dicom_utility::sample_line_profile(start, point3{2.0, 1.5, 0.25}, 5, values, 0, true));
    EXPECT_NEAR(values[1], 0.5 * 500 + 0.5 * -1000, 1e-9);
}

TEST_F(line_sampling_test, a_disc_needs_more_than_half_its_square)
{
    // A line down the rows: the disc's cells step across columns and through the slices. With
    // no fraction the cell at column 15 sees only background; the other four see bone.
    load(3, [](int c, int, int) { return c >= 17 ? 1200 : 0; });
    double values[3];
    point3 start{1.65, 0.5, 0.125};
    ASSERT_TRUE(dicom_utility::sample_line_profile(start, point3{1.65, 1.5, 0.125}, 3, values, 1, false));
    for (double v : values)
        EXPECT_EQ(v, -1000);
    start = {2.05, 0.5, 0.125};
    ASSERT_TRUE(dicom_utility::sample_line_profile(start, point3{2.05, 1.5, 0.125}, 3, values, 1, false));
    for (double v : values)
        EXPECT_NEAR(v, 200, 1e-9);
}

TEST_F(line_sampling_test, refusals)
{
    load(2, [](int, int, int) { return 1000; });
    point3 start{1, 1, 0};
    double values[2];
    EXPECT_FALSE(dicom_utility::sample_line_profile(start, point3{2, 1, 0}, 1, values, 0, false)) << "count 1";
    dicom_utility::data_loaded = false;
    EXPECT_FALSE(dicom_utility::sample_line_profile(start, point3{2, 1, 0}, 2, values, 0, false));
}

// RF slices hold no 16-bit samples: they are sampled on the display image that the installed
// RF conversion derives, exactly as 8-bit slices of that picture are.
TEST_F(line_sampling_test, rf_slices_are_sampled_on_their_converted_display_images)
{
    const auto picture = [] {
        auto image = std::make_unique<std::uint8_t[]>(std::size_t(width * height));
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                image[std::size_t(r * width + c)] = std::uint8_t(4 * c + 2 * r);
        return image;
    };
    const auto add_slices = [](const std::function<image_handle()>& slice) {
        for (int k = 0; k < 3; ++k) {
            frame_buffer->push_image(slice());
            frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 0.125f * float(k), 0, 0, 0})));
        }
        res->buf_frames->write(3);
        base_res_t::make_pending_writes_happen();
    };
    const point3 end{2.5, 1.5, 0.2};
    add_slices([&] { return make_image_handle(picture(), width * height); });
    point3 start{1.0, 1.2, 0.13};
    double plain[6];
    ASSERT_TRUE(dicom_utility::sample_line_profile(start, end, 6, plain, 0, false));

    frame_buffer->erase_frames(0, 0);
    int conversions = 0;
    install_rf_display_conversion([&](const std::int16_t*, std::int32_t, std::unique_ptr<std::uint8_t[]>& image,
                                      std::int32_t& image_size, std::int32_t& stamp, bool) {
        ++conversions;
        image = picture();
        image_size = width * height;
        stamp = 0;
    });
    add_slices([] { return make_rf_image_handle(std::make_unique<std::int16_t[]>(64), 64, nullptr, 0); });
    start = {1.0, 1.2, 0.13};
    double from_rf[6];
    const bool sampled = dicom_utility::sample_line_profile(start, end, 6, from_rf, 0, false);
    install_rf_display_conversion({});
    ASSERT_TRUE(sampled);
    EXPECT_GT(conversions, 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_DOUBLE_EQ(from_rf[k], plain[k]) << k;
}

} // namespace
