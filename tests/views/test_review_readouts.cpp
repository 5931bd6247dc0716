// The Drag tool's status-line read-outs: grey values, strain, Hounsfield units, bone density
// and the binary map's thresholds, within the shown image's own size.
#include "review_test_support.h"

#include "views/review_readouts.h"

#include <limits>

namespace {

// Adds one helper to the shared fixture for the read-outs that need 16-bit samples. The resources
// written through res in each test are the inputs that the read-out functions are expected to
// follow.
class review_readouts_test : public review_test {
protected:
    // Every sample holds the same value, so the expected text does not depend on which pixel is
    // hit. The samples are filled before the move, since the handle owns both arrays afterwards;
    // the 8-bit picture stays all zero.
    static image_handle sixteen_bit(int width, int height, std::uint16_t value)
    {
        auto samples = std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(width) * height);
        std::fill_n(samples.get(), width * height, value);
        auto image = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height);
        return make_16bit_image_handle(std::move(samples), width * height, std::move(image));
    }
};

TEST_F(review_readouts_test, strain_positions_read_as_normalised_or_absolute_strain)
{
    // The 0.75 rows use a range of 3.0, so normalised strain is 0.75 * 3.0 = 2.25. Either
    // strain_display 1 or normalise 10 is enough to switch to the absolute reading, and a negative
    // position means that no strain is known.
    struct strain_case {
        long strain_display, normalise;
        double position;
        const char* want;
    };
    res->strain_norm_range->write(3.0);
    for (const strain_case& c : {strain_case{0, 8, 0.75, "Pixel (3,4) normalised strain 2.2500"},
                                 strain_case{1, 8, 0.75, "Pixel (3,4) absolute strain 1.5000%"},
                                 strain_case{0, 10, 0.75, "Pixel (3,4) absolute strain 1.5000%"},
                                 strain_case{0, 8, 0.1, "Pixel (3,4) normalised strain 0.3000"},
                                 strain_case{0, 8, -1.0, "Pixel (3,4) strain unknown"}}) {
        res->rf_strain_display->write(c.strain_display);
        res->strain_normalise->write(c.normalise);
        EXPECT_EQ(strain_readout(c.position, {3, 4}), wxString(c.want)) << c.want;
    }
}

TEST_F(review_readouts_test, a_grey_value_reads_at_the_rounded_pixel_inside_the_shown_image_only)
{
    res->buf_width->write(8);  // larger than the shown live frame
    res->buf_height->write(4);
    auto pixels = std::make_unique<std::uint8_t[]>(8);
    for (int i = 0; i < 8; ++i)
        pixels[i] = static_cast<std::uint8_t>(100 + i);
    // Index 5 would hold 105; the odd value 200 proves that the row is multiplied by the shown
    // width of 4 and not by buf_width, which is 8.
    pixels[1 + 1 * 4] = 200;
    const image_handle shown = make_image_handle(std::move(pixels), 8);  // 4 x 2
    struct point_case {
        double x, y;
        const char* want;  // null: no read-out
    };
    // Coordinates round to the nearest pixel before the range check: -0.4 becomes 0 and is inside,
    // while 3.6 becomes 4 and is outside a width of 4. The point at x = 5 would still fit the
    // buffer's width of 8, so it catches a check against the wrong size.
    for (const point_case& c : {point_case{0.6, 1.4, "Pixel (1,1) value 200"}, point_case{-0.4, -0.4, "Pixel (0,0) value 100"},
                                point_case{3.4, 1.0, "Pixel (3,1) value 107"}, point_case{3.6, 1.0, nullptr},
                                point_case{5.0, 1.0, nullptr}, point_case{1.0, 1.6, nullptr},
                                point_case{-1.6, 0.0, nullptr}}) {
        const std::optional<wxString> got = pixel_readout(shown, 4, 2, {c.x, c.y});
        if (c.want)
            EXPECT_EQ(got, wxString(c.want)) << c.x << ", " << c.y;
        else
            EXPECT_FALSE(got) << c.x << ", " << c.y;
    }
    // An empty handle gives no read-out even for a point inside the given size.
    EXPECT_FALSE(pixel_readout(image_handle(), 4, 2, {1.0, 1.0}));
}

TEST_F(review_readouts_test, sixteen_bit_samples_read_as_hounsfield_units_density_or_thresholds)
{
    res->dicom_hum->write(1.0);
    res->dicom_hub->write(-1024.0);
    res->dicom_win_centre->write(40.0);
    res->dicom_win_width->write(400.0);
    // With slope 1 and intercept -1024 the sample reads as 1124 - 1024 = 100 HU. The window text
    // shows half the width: 400 / 2 = 200.
    const image_handle shown = sixteen_bit(4, 2, 1124);
    EXPECT_EQ(hounsfield_readout(shown, 4, 2, {1.0, 1.0}), wxString("Window 40+/-200, pixel (1,1) value 100 (HU)"));
    // Density is the HU value divided by this scale: 100 / 2 = 50.
    res->dicom_bmd_scale->write(2.0);
    EXPECT_EQ(hounsfield_readout(shown, 4, 2, {1.0, 1.0}),
              wxString("Window 40+/-200, pixel (1,1) value 100 HU 50 mg/cm^3"));
    // A scale of 0 or not a number from a file gives no density instead of a division by zero.
    for (double unusable : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
        res->dicom_bmd_scale->write(unusable);
        EXPECT_EQ(hounsfield_readout(shown, 4, 2, {1.0, 1.0}), wxString("Window 40+/-200, pixel (1,1) value 100 (HU)"));
    }
    // The scale is usable again, so the next text shows that the binary map's thresholds replace
    // both the value and the density.
    res->dicom_bmd_scale->write(2.0);
    res->cmap_binary->write(true);
    res->cmap_grey_lo->write(127);
    res->cmap_grey_hi->write(255);
    res->cmap_grey_anti->write(0);
    // Grey 127 reads as the window centre 40 and grey 255 as its upper end, 40 + 200 = 240. Grey 0
    // reads as -157, not as the lower end of -160.
    EXPECT_EQ(hounsfield_readout(shown, 4, 2, {1.0, 1.0}),
              wxString("Window 40+/-200, pixel (1,1), thresholds (40,240,-157) HU"));
    EXPECT_FALSE(hounsfield_readout(shown, 4, 2, {4.0, 1.0}));
    EXPECT_FALSE(hounsfield_readout(grey_frame(4, 2, 7), 4, 2, {1.0, 1.0}));  // no 16-bit samples
}

} // namespace
