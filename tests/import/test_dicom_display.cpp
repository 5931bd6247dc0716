/*
 * Checks how 16-bit samples become display bytes and how the smoothing filter weighs neighbouring
 * pixels. The fixture's tests put window, size and filter settings into res, set static state in
 * dicom_utility, then convert, most of them through a helper that starts with no image. The
 * caching test instead keeps its image and stamp between calls. The smoothing tests call
 * smooth_dicom_frame directly and need no fixture.
 */
#include "import/dicom_display.h"
#include "tests/import/dicom_import_fixture.h"

#include <cmath>

namespace {

class dicom_display_test : public dicom_import_test {
protected:
    void SetUp() override
    {
        dicom_import_test::SetUp();
        res->buf_width->write(4);
        res->buf_height->write(1);
        // Without this flag a checkerboard is drawn in place of the samples.
        dicom_utility::data_loaded = true;
    }

    // The null image forces a fresh conversion on each call, and the bytes are copied out before
    // image frees them. Only a pointer is passed on, so samples must hold buf_width x buf_height
    // values.
    std::vector<std::uint8_t> show(const std::vector<std::uint16_t>& samples)
    {
        std::unique_ptr<std::uint8_t[]> image;
        std::int32_t size = 0;
        std::int32_t stamp = -1;
        dicom_utility::dicom_to_display(samples.data(), image, size, stamp);
        return {image.get(), image.get() + size};
    }
};

TEST_F(dicom_display_test, window_maps_samples_to_bytes_1_to_255)
{
    struct window_case {
        const char* name;
        double slope, intercept, centre, width;
        std::vector<std::uint16_t> samples;
        std::vector<std::uint8_t> bytes;
    };
    // In ct_window, sample 1024 becomes 1024 - 1024 = 0. The window runs from -160 to 240, so 0
    // lies 160/400 of the way up and shows as 102.
    const window_case cases[] = {
        // Defaults: byte = v / 8, clamped to 1..255; 0 is the padding value.
        {"defaults", 1, 0, 1024, 2048, {8, 1024, 2040, 0}, {1, 128, 255, 1}},
        {"above_the_window", 1, 0, 1024, 2048, {65535, 2047, 9, 15}, {255, 255, 1, 1}},
        {"ct_window", 1, -1024, 40, 400, {1024, 1064, 864, 1264}, {102, 127, 1, 255}},
        // A window narrower than one unit counts as one: a step, not a division by zero.
        {"zero_width", 1, 0, 100, 0, {99, 100, 101, 5}, {1, 128, 255, 1}},
        {"negative_width", 1, 0, 100, -50, {99, 100, 101, 5}, {1, 128, 255, 1}},
    };
    for (const window_case& c : cases) {
        // All four settings are written for each case, so nothing carries over from the one
        // before.
        res->dicom_hum->write(c.slope);
        res->dicom_hub->write(c.intercept);
        res->dicom_win_centre->write(c.centre);
        res->dicom_win_width->write(c.width);
        EXPECT_EQ(show(c.samples), c.bytes) << c.name;
    }
}

TEST_F(dicom_display_test, padding_is_always_1)
{
    // 2040 would otherwise show as 2040 / 8 = 255, as its neighbour 2041 does.
    dicom_utility::padding_value = 2040;
    EXPECT_EQ(show({2040, 2041, 1024, 8}), (std::vector<std::uint8_t>{1, 255, 128, 1}));
}

TEST_F(dicom_display_test, stamp_caches_until_redraw)
{
    std::vector<std::uint16_t> samples{1024, 1024, 1024, 1024};
    std::unique_ptr<std::uint8_t[]> image;
    std::int32_t size = 0;
    std::int32_t stamp = 123;
    // A null image is converted whatever the stamp.
    dicom_utility::dicom_to_display(samples.data(), image, size, stamp);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(image[0], 128);
    samples[0] = 2040;
    dicom_utility::dicom_to_display(samples.data(), image, size, stamp);
    // Still the byte of the old 1024: the stamp matched, so the changed sample was not converted.
    EXPECT_EQ(image[0], 128);
    res->dicom_redraw->write();
    dicom_utility::dicom_to_display(samples.data(), image, size, stamp);
    EXPECT_EQ(image[0], 255);
}

TEST_F(dicom_display_test, checkerboard_before_any_data)
{
    dicom_utility::data_loaded = false;
    res->buf_width->write(3);
    res->buf_height->write(2);
    // Rows are 0 255 0 and 255 0 255. Windowed, samples this small would all show as 1.
    EXPECT_EQ(show({1, 2, 3, 4, 5, 6}), (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255}));
}

TEST_F(dicom_display_test, smoothing_runs_when_the_filter_is_set)
{
    res->dicom_filter->write(1);
    // Kernel 0.754579, 1, 0.754579 renormalised at the borders.
    const std::vector<std::uint8_t> bytes = show({0 + 8, 800, 8, 8});
    // (0.754579 x 8 + 800 + 0.754579 x 8) / 2.509158 rounds to 324, shown as 324 / 8.
    EXPECT_EQ(bytes[1], 40);
}

// Weight m of a kernel of extent e: x climbs from -2 in steps of 2 / e, reaching about 0 at m = e.
// For e = 3 the weights start near 0.018, 0.169 and 0.641.
double plain_gaussian(int m, int e)
{
    double x = -2.0;
    for (int k = 0; k < m; ++k)
        x += 2.0 / e;
    return std::exp(-x * x);
}

TEST(smooth_dicom_frame, kernels_of_extent_1_2_3)
{
    struct kernel_case {
        int extent;
        std::vector<double> weights;
    };
    const kernel_case cases[] = {
        {1, {0.754579, 1, 0.754579}},
        {2, {0.116484, 0.525910, 1, 0.525910, 0.116484}},
        {3, {plain_gaussian(0, 3), plain_gaussian(1, 3), plain_gaussian(2, 3), 1, plain_gaussian(2, 3),
             plain_gaussian(1, 3), plain_gaussian(0, 3)}},
    };
    for (const kernel_case& c : cases) {
        // An impulse in the middle of a wide row of zeros shows the kernel (one row, so the
        // column pass changes nothing); a large impulse keeps the rounding small.
        const int width = 21;
        std::vector<std::uint16_t> row(width, 0), out(width, 0);
        row[10] = 60000;
        // Padding is 65535, which the row lacks; with 0 the zeros would keep their value and hide
        // the kernel.
        smooth_dicom_frame(row.data(), width, 1, c.extent, out.data(), 65535);
        double sum = 0;
        for (double w : c.weights)
            sum += w;
        for (int k = 0; k < 2 * c.extent + 1; ++k) {
            const int column = 10 - c.extent + k;
            // The weight index runs backwards because a pixel left of the impulse sees it on its
            // right. For extent 1, column 10 expects 60000 / 2.509158, about 23912.
            EXPECT_NEAR(out[std::size_t(column)], 60000 * c.weights[std::size_t(2 * c.extent - k)] / sum, 0.51)
                << "extent " << c.extent << " column " << column;
        }
    }
}

TEST(smooth_dicom_frame, padding_keeps_its_value_and_counts_raw_beside_others)
{
    // 3 x 1: padding 0 at the left; the middle pixel sees the raw 0 of its neighbour.
    const std::vector<std::uint16_t> row{0, 100, 100};
    std::vector<std::uint16_t> out(3);
    smooth_dicom_frame(row.data(), 3, 1, 1, out.data(), 0);
    EXPECT_EQ(out[0], 0);
    // 175.4579 / 2.509158 is about 69.9, so 70: the padding adds nothing to the sum, but its
    // weight still counts in the divisor.
    EXPECT_EQ(out[1], std::uint16_t((0.754579 * 0 + 100 + 0.754579 * 100) / 2.509158 + 0.5));
    EXPECT_EQ(out[2], std::uint16_t((0.754579 * 100 + 100) / 1.754579 + 0.5));
}

} // namespace
