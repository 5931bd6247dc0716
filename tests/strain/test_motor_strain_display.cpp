// The strain of the last motor volume painted into its frames' display images: vectors land on
// their columns with their own palette indices, the frames are stamped with the redraw count,
// a frame skipped or of an earlier volume keeps its image and stamp, and displacement without a
// usable divisor shows as no data.
#include "resources/display_derivation.h"
#include "strain/motor_strain_display.h"
#include "strain/strain_display.h"
#include "tests/strain/elastogram_fixture.h"
#include "views/colour_tables.h"

#include <gtest/gtest.h>

namespace {

// Two volumes of three frames: 0 to 2 are the earlier one, 3 to 5 the last, which is the one the
// display is expected to paint.
constexpr int vectors = 16, height = 40, frames = 6, per_volume = 3;
constexpr int width = 3 * vectors;  // vectors three pixels apart
// Their ratio is exactly 3, the pixels per vector that the width assumes, so vector v falls on
// column 3 v without a rounding error.
constexpr double pixel_cm = 1.0 / 128, vector_cm = 3.0 / 128;  // exact in binary

class motor_display : public elastogram_test {
protected:
    void SetUp() override
    {
        elastogram_test::SetUp();
        // Frames are read as they stand: what the motor display did not write stays visible.
        install_rf_display_conversion([](const std::int16_t*, std::int32_t, std::unique_ptr<std::uint8_t[]>&,
                                         std::int32_t&, std::int32_t&, bool) {});
        rf_probe = probe_definition{};
        rf_probe.vectors = vectors;
        rf_probe.vector_scale = rf_probe.effective_vector_scale = vector_cm;
        rf_probe.centre_freq = rf_probe.baseband_freq = 5;
        probe_rate_block block;
        block.sample_rate = 40;
        block.filter_length = 25;
        rf_probe.rate_blocks = {block};
        res->rf_scale->write(pixel_cm);
        res->buf_width->write(width);
        res->buf_height->write(height);
        res->rf_vectors->write(vectors);
        res->rf_samples->write(200);
        res->frames_in_vol->write(per_volume);
        // Each image starts as a field of 7s, the mark by which the tests recognise pixels that
        // were not painted. The sample block behind it is zero throughout.
        for (int k = 0; k < frames; ++k) {
            auto image = std::make_unique<std::uint8_t[]>(width * height);
            std::fill(image.get(), image.get() + width * height, std::uint8_t{7});
            frame_buffer->push_image(make_rf_image_handle(std::make_unique<std::int16_t[]>(200 * vectors),
                                                          200 * vectors, std::move(image), width * height));
        }
        res->buf_frames->write(frames);
        base_res_t::make_pending_writes_happen();
    }

    void TearDown() override
    {
        // Takes the idle conversion out again, so that it does not outlast the test that needed
        // it.
        install_rf_display_conversion({});
        elastogram_test::TearDown();
    }

    // The result is dereferenced unchecked, so the settings passed in must yield a geometry. The
    // frames lie 0.05 cm apart.
    motor_volume_geometry geometry(const strain_settings& s) const
    {
        return *derive_motor_volume_geometry({frames, per_volume, width, height, 0.05}, s, rf_probe);
    }

    // Vector v reads strain 0.1 v at full quality in every row and frame.
    void volumes(const motor_volume_geometry& g, std::vector<float>& strain, std::vector<float>& quality) const
    {
        strain.resize(static_cast<std::size_t>(g.scanned_height) * vectors * per_volume);
        quality.assign(strain.size(), 1.0f);
        // Rows run fastest, then vectors, then frames. With 40 rows, entry 85 gives 85 / 40 = 2,
        // strain 0.2; entry 680 gives 17, which modulo 16 is vector 1 of the second frame, strain
        // 0.1.
        for (std::size_t i = 0; i < strain.size(); ++i)
            strain[i] = 0.1f * static_cast<float>(i / g.scanned_height % vectors);
    }

    std::uint8_t pixel(int frame, int x, int y) const { return frame_buffer->imagecp(frame).image()[y * width + x]; }
    std::int32_t redraw() const { return static_cast<std::int32_t>(res->rf_redraw->raise_count_value()); }
};

TEST_F(motor_display, vectors_land_on_their_columns_in_the_last_volumes_frames)
{
    const strain_settings s = read_strain_settings();
    const motor_volume_geometry g = geometry(s);
    std::vector<float> strain, quality;
    volumes(g, strain, quality);
    const std::int32_t old_stamp = frame_buffer->imagecp(0).rf_stamp();
    // Raises the redraw count after the old stamp was read, so that a frame stamped now can be
    // told from one left alone.
    res->rf_redraw->write();
    base_res_t::make_pending_writes_happen();
    // The predicate counts frames within the volume: refusing 1 leaves out buffer frame 3 + 1 = 4.
    display_motor_strain(g, s, strain.data(), quality.data(), 0, [](int f) { return f != 1; });

    for (int k = 0; k < per_volume; ++k) {
        EXPECT_EQ(frame_buffer->imagecp(k).rf_stamp(), old_stamp) << "an earlier volume's frame " << k;
        // Column 3 belongs to vector 1, so painting this frame would have gone over the pixel.
        EXPECT_EQ(pixel(k, 3, 5), 7);
    }
    EXPECT_EQ(frame_buffer->imagecp(4).rf_stamp(), old_stamp) << "the frame skipped";
    EXPECT_EQ(pixel(4, 3, 5), 7);
    for (int k : {3, 5}) {
        EXPECT_EQ(frame_buffer->imagecp(k).rf_stamp(), redraw()) << k;
        for (int v = 0; v < vectors; ++v) {
            float value = 0.1f * v, full = 1;
            std::uint16_t expected = 0;
            // Maps one value on a 1 x 1 field with the same offset and palette settings, so the
            // comparison below tests where a vector lands rather than repeating the palette's
            // arithmetic.
            elastography::strain_to_display(1, 1, 1, 1, 0, 0, s.diff_offset, &value, &full, &expected, s.display);
            // The strain is the same down a vector, so the first, middle and last rows must agree.
            for (int y : {0, height / 2, height - 1})
                ASSERT_EQ(pixel(k, 3 * v, y), expected) << "frame " << k << " vector " << v << " row " << y;
        }
    }
}

TEST_F(motor_display, displacement_without_a_usable_divisor_shows_no_data)
{
    // With an offset of 0 the values count as displacement, which needs a divisor before it can be
    // shown.
    res->strain_diff_offset->write(0);
    strain_settings s = read_strain_settings();
    motor_volume_geometry g = geometry(s);
    std::vector<float> strain, quality;
    volumes(g, strain, quality);
    EXPECT_EQ(motor_displacement_divisor(g, s, 0), 0.0) << "no mean gradient";
    display_motor_strain(g, s, strain.data(), quality.data(), 0, {});
    // Column 12 is vector 4, whose value of 0.4 is perfectly finite; segment 9 therefore comes
    // from the divisor of 0, not from the data.
    EXPECT_EQ(strain_segment_of(pixel(5, 3 * 4, height / 2)), 9);

    s.normalise = 10;  // millimetres need no gradient
    EXPECT_GT(motor_displacement_divisor(g, s, 0), 0.0);
    // The same data and the same zero gradient go over the same frame, so the change from segment
    // 9 to 0 is due to the normalisation alone.
    display_motor_strain(g, s, strain.data(), quality.data(), 0, {});
    EXPECT_EQ(strain_segment_of(pixel(5, 3 * 4, height / 2)), 0);
    s.normalise = 8;
    // An infinite gradient is as unusable as a zero one and gives the same divisor of 0.
    EXPECT_EQ(motor_displacement_divisor(g, s, std::numeric_limits<float>::infinity()), 0.0);
}

}  // namespace
