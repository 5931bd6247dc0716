// Spatial compounding of steered frames: which angles take part, how contributions average,
// and where a steered point target lands.
#include "strain/rf_conversion.h"
#include "strain/steered_compounding.h"
#include "tests/strain/rf_test_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Four lateral positions of 8 stored pairs per angle, one sample a display row, two pixels a
// position, on an 8 x 4 image.
class steered_compounding : public rf_test_session {
protected:
    // The inclusion flags live outside the fixture and outlast a test, so all sixteen are switched
    // on before each one.
    void SetUp() override
    {
        rf_test_session::SetUp();
        for (int a = 0; a < 16; ++a)
            rf_utility::set_angle_included(a, true);
    }

    // Restored before the base class is torn down, so angles excluded by a test do not leak into
    // other suites.
    void TearDown() override
    {
        for (int a = 0; a < 16; ++a)
            rf_utility::set_angle_included(a, true);
        rf_test_session::TearDown();
    }

    // Builds a whole probe and resource setup from scratch, so a later call in the same test
    // inherits nothing from an earlier one. Angles are given in degrees and stored in radians;
    // focus is the first angle in use and focii their number.
    void use_angles(const std::vector<double>& degrees, long focus, long focii)
    {
        rf_probe = cleared_probe_definition();
        rf_probe.vector_scale = rf_probe.effective_vector_scale = 0.02;
        for (double d : degrees)
            rf_probe.steering_angles.push_back(d * M_PI / 180);
        rf_probe.segments = static_cast<int>(degrees.size());
        probe_rate_block block;
        block.sample_rate = 7.7;
        rf_probe.rate_blocks = {block};
        res->rf_freq->write(0);
        res->rf_scale->write(0.01);
        res->rf_focus->write(focus);
        res->rf_focii->write(focii);
        // One vector for each angle at each of the four lateral positions, so the vector count has
        // to follow focii.
        res->rf_vectors->write(4 * focii);
        res->rf_samples->write(8);
        res->buf_width->write(8);
        res->buf_height->write(4);
        res->rf_sample_offset->write(-1);
        // The writes are queued until this call. It has to come last, because frame() reads focii
        // back to size and fill its buffer.
        base_res_t::make_pending_writes_happen();
    }

    // Each angle in use its own I value (Q 0) everywhere.
    std::vector<std::int16_t> frame(const std::vector<std::int16_t>& i_of_angle) const
    {
        const long focii = res->rf_focii->read();
        std::vector<std::int16_t> rf(static_cast<std::size_t>(4 * focii * 8), 0);
        for (long v = 0; v < 4; ++v)
            for (long a = 0; a < focii; ++a)
                for (long s = 0; s < 8; s += 2)
                    rf[static_cast<std::size_t>(((a + v * focii) * 8) + s)] = i_of_angle[static_cast<std::size_t>(a)];
        return rf;
    }

    std::vector<std::uint8_t> convert(const std::vector<std::int16_t>& rf) const
    {
        // The start value 77 is neither black nor an expected grey, so a pixel the conversion
        // fails to write shows up.
        std::vector<std::uint8_t> image(32, 77);
        rf_utility::filter_rf_into(rf.data(), static_cast<std::int32_t>(rf.size()), image.data(), 32, false);
        return image;
    }
};

// I values of grey 90, 100 and 110 (10 log10 I² against 20 dB over 60 dB).
constexpr std::int16_t grey90 = 115, grey100 = 151, grey110 = 198;

TEST_F(steered_compounding, contributions_average_over_the_angles_that_reach_a_pixel)
{
    // All three beams point straight down and cover the same pixels, so the image shows the plain
    // average (90 + 100 + 110) / 3 = 100.
    use_angles({0, 0, 0}, 0, 3);
    const std::vector<std::uint8_t> image = convert(frame({grey90, grey100, grey110}));
    EXPECT_EQ(image[1 * 8 + 2], 100);
    EXPECT_EQ(image[1 * 8 + 7], 0) << "the last column is never laid down";

    rf_utility::set_angle_included(1, false);
    EXPECT_EQ(convert(frame({grey90, grey100, grey110}))[1 * 8 + 2], 100) << "(90 + 110) / 2";
    // The exclusions add up: angle 1 is still off, which leaves angle 2 alone with its grey of
    // 110. The average divides by the angles that contribute, not by the three configured.
    rf_utility::set_angle_included(0, false);
    EXPECT_EQ(convert(frame({grey90, grey100, grey110}))[1 * 8 + 2], 110);
    rf_utility::set_angle_included(2, false);
    EXPECT_EQ(convert(frame({grey90, grey100, grey110})), std::vector<std::uint8_t>(32, 0)) << "no angle: black";
}

TEST_F(steered_compounding, angles_from_fifteen_on_are_never_used)
{
    // Starting at angle 14 with three in use asks for 14, 15 and 16. Only the first may count: the
    // other two would raise the mean of 90 to 103.
    use_angles(std::vector<double>(17, 0.0), 14, 3);
    EXPECT_EQ(convert(frame({grey90, grey110, grey110}))[1 * 8 + 2], 90);
}

TEST_F(steered_compounding, angle_settings_outside_the_table_give_black)
{
    struct spoiled {
        long focus, focii;
    };
    // With three angles defined, these ask for none, for one past the end, for one before the
    // start and for four from the start.
    for (const spoiled& s : {spoiled{0, 0}, spoiled{2, 2}, spoiled{-1, 2}, spoiled{0, 4}}) {
        // Valid settings first, so that each round spoils only focus and focii.
        use_angles({0, 0, 0}, 0, 3);
        res->rf_focus->write(s.focus);
        res->rf_focii->write(s.focii);
        // Twelve vectors of 8 values match the 96 values passed in for each case, so the buffer
        // size is the same throughout.
        res->rf_vectors->write(12);
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(convert(std::vector<std::int16_t>(96, grey100)), std::vector<std::uint8_t>(32, 0))
            << s.focus << " " << s.focii;
    }
}

TEST_F(steered_compounding, the_compounding_choice_takes_filter_one)
{
    use_angles({0}, 0, 1);
    rf_probe.filters = 2;
    probe_rate_block& block = rf_probe.rate_blocks[0];
    block.filter_length = 3;
    // The centre taps carry the gain: 16384 * 1200 / 65536 = 300 and 16384 * 400 / 65536 = 100.
    // The power is 300² + 100² = 100000, or 50 dB; 30 dB above the 20 dB floor is half of the 60
    // dB range, grey 127.
    block.filter_half = 1;
    // RF of 16384 everywhere: filter 0 gives nothing, filter 1 (I, Q) = (300, 100), grey 127.
    block.filter_pairs = {{{0, 0, 0}, {0, 0, 0}}, {{0, 1200, 0}, {0, 400, 0}}};
    res->rf_sample_offset->write(-2);
    res->rf_filter->write(2);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(convert(std::vector<std::int16_t>(32, 16384))[1 * 8 + 2], 127);
}

TEST_F(steered_compounding, strain_pairs_only_opposite_angles)
{
    // Both angles lean to the same side, so neither has a partner of opposite sign and the strain
    // display stays black.
    use_angles({5, 10}, 0, 2);
    res->rf_display->write(3);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(convert(frame({grey90, grey100})), std::vector<std::uint8_t>(32, 0));
}

TEST_F(steered_compounding, a_steered_point_target_lands_on_its_slanted_beam)
{
    // 40 MHz, 0.01 cm a pixel, 0.03 cm between lateral positions, angles -10, 0 and +10 degrees.
    const double k0 = 0.01 / (154000.0 / 80e6);
    for (const auto& [angle, index] : {std::pair{-10.0, 0L}, std::pair{0.0, 1L}, std::pair{10.0, 2L}}) {
        use_angles({-10, 0, 10}, 0, 3);
        rf_probe.vector_scale = 0.03;
        rf_probe.rate_blocks[0].sample_rate = 40;
        // All three angles stay configured and only one is included, so the image geometry is the
        // same in each round and the brightest pixel belongs to that beam.
        for (long a = 0; a < 3; ++a)
            rf_utility::set_angle_included(static_cast<int>(a), a == index);
        res->rf_vectors->write(3 * 127);
        res->rf_samples->write(3000);
        res->buf_width->write(768);
        res->buf_height->write(576);
        res->rf_sample_offset->write(0);
        base_res_t::make_pending_writes_happen();
        std::vector<std::int16_t> rf(static_cast<std::size_t>(3 * 127 * 3000), 0);
        const long v0 = 60, s0 = 1500;
        // The target is a small round blob centred on position 60, sample 1500. A lateral step
        // counts as 3 pixels, so the neighbouring positions reach only 3000 * exp(-9 / 4) = 316
        // and the peak is unambiguous.
        for (long v = v0 - 1; v <= v0 + 1; ++v)
            for (long s = s0 - 12; s <= s0 + 12; s += 2) {
                const double r = std::hypot(static_cast<double>(v - v0) * 3, static_cast<double>(s - s0) / 4);
                rf[static_cast<std::size_t>((index + v * 3) * 3000 + s)] =
                    static_cast<std::int16_t>(3000 * std::exp(-r * r / 4));
            }
        std::vector<std::uint8_t> image(768 * 576);
        rf_utility::filter_rf_into(rf.data(), static_cast<std::int32_t>(rf.size()), image.data(), 768 * 576, false);
        // The position is an index into the row-major image: the remainder by 768 is the column,
        // the quotient the row.
        const long at = std::max_element(image.begin(), image.end()) - image.begin();
        const double theta = angle * M_PI / 180;
        const double y = s0 * std::cos(theta) / k0;
        const double shift = std::max(0.0, std::tan(-10 * M_PI / 180) * 3000 * (154000.0 / 80e6) / 0.01);
        // The shift is 0 in all three rounds, as its second argument is negative. The straight
        // beam gives x = 180, y = 288.75; at +10 degrees y is 284.4 and x = 180 - 0.176 * 284.4 =
        // 129.9, at -10 degrees x = 230.1.
        const double x = v0 * 3 + shift - std::tan(theta) * y;
        EXPECT_NEAR(at % 768, x, 1.0) << angle;
        EXPECT_NEAR(at / 768, y, 1.0) << angle;
    }
}

}  // namespace
