// Upgrade of parameters written by older program versions.
#include <gtest/gtest.h>

#include <limits>

#include "files/version_upgrade.h"
#include "tests/files/data_set_fixture.h"

namespace {

TEST(version_number, reads_the_text_or_the_text_without_one_trailing_letter)
{
    EXPECT_EQ(version_number("3.6"), 3.6);
    EXPECT_EQ(version_number("5.3a"), 5.3);
    // Only one letter may be dropped, and "5.3a" is still no number. The result is then empty
    // rather than 5.3.
    EXPECT_EQ(version_number("5.3ab"), std::nullopt);
    EXPECT_EQ(version_number(""), std::nullopt);
}

TEST(upgrade_arithmetic, never_divides_by_zero)
{
    // 2 / 8 is 0.25, which rounds to 0; the last argument raises that to at least 1. 100 / 8 is
    // 12.5 and rounds up to 13. A step of zero or less gives no result.
    EXPECT_EQ(strain_pixels_to_steps(2, 8, true), 1);
    EXPECT_EQ(strain_pixels_to_steps(2, 8, false), 0);
    EXPECT_EQ(strain_pixels_to_steps(100, 8, false), 13);
    EXPECT_EQ(strain_pixels_to_steps(100, 0, false), std::nullopt);
    EXPECT_EQ(strain_pixels_to_steps(100, -4, true), std::nullopt);
    EXPECT_FALSE(upgraded_rf_log_compression(0, 60).has_value());
    const auto rf = upgraded_rf_log_compression(20, 60);
    ASSERT_TRUE(rf.has_value());
    // The figures fit a division by the old multiplier: 1107 / 20 is 55.35, kept as 55, and 60 *
    // 4.3 / 20 is about 12.9, kept as 13. That is why a multiplier of 0 has no result.
    EXPECT_EQ(rf->multiplier, 55);
    EXPECT_EQ(rf->offset, 13);
}

TEST(upgrade_arithmetic, refuses_results_beyond_32_bits)
{
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(upgraded_thickness_scale(40), 400);
    // The scale grows tenfold. 214748364 times 10 still fits in 32 bits on either side of zero,
    // while 214748365 times 10 is 2147483650, just above the maximum of 2147483647.
    EXPECT_EQ(upgraded_thickness_scale(-most / 10), -most / 10 * 10);
    EXPECT_EQ(upgraded_thickness_scale(most / 10 + 1), std::nullopt);
    EXPECT_EQ(upgraded_thickness_scale(least), std::nullopt);
    // A multiplier of 1 becomes 1107, so an offset beyond about 2^31 / 4.3 leaves 32 bits.
    EXPECT_FALSE(upgraded_rf_log_compression(1, most).has_value());
    EXPECT_FALSE(upgraded_rf_log_compression(1, least).has_value());
    EXPECT_FALSE(upgraded_rf_log_compression(-1, most).has_value());
    // 400000000 times about 4.3 is roughly 1.72 billion, still within the limit, so large offsets
    // are not refused as such.
    EXPECT_TRUE(upgraded_rf_log_compression(1, 400000000).has_value());
}

class version_upgrade : public data_set_test {
protected:
    // Puts the parameters in the state a file of the given version would leave. The same starting
    // values, among them 3, 20 and 40, serve all the tests, so finding them again means nothing
    // was converted.
    void file_values(const wxString& version, bool rf)
    {
        res->version->write_no_changeprocs(version);
        res->buf_rf->write_no_changeprocs(rf);
        res->strain_skip_pixels->write_no_changeprocs(8);
        res->strain_diff_offset->write_no_changeprocs(3);
        res->strain_filter_range->write_no_changeprocs(100);
        res->rf_log_mult->write_no_changeprocs(20);
        res->rf_log_offset->write_no_changeprocs(60);
        res->rf_log_gamma->write_no_changeprocs(2.0);
        res->thickness_scale_mm->write_no_changeprocs(40);
        res->cal_date->write_no_changeprocs("2020-01-01");
        // Pending writes are carried out before the change marks are cleared. An unsaved mark seen
        // afterwards then comes from the upgrade and not from this setup.
        base_res_t::make_pending_writes_happen();
        base_res_t::clear_changed(-1);
    }
};

TEST_F(version_upgrade, the_worked_example_of_a_version_3_5_rf_file)
{
    file_values("3.5", true);
    captured_log log;
    update_resource_version();
    // With 8 pixels to a step, 3 / 8 rounds to 0 and is raised to 1, while the filter range of 100
    // becomes 13 steps.
    EXPECT_EQ(res->strain_diff_offset->current_value(), 1);
    EXPECT_EQ(res->strain_filter_range->current_value(), 13);
    EXPECT_EQ(res->rf_log_mult->current_value(), 55);
    EXPECT_EQ(res->rf_log_offset->current_value(), 13);
    EXPECT_EQ(res->rf_log_gamma->current_value(), 1.0);
    EXPECT_EQ(res->thickness_scale_mm->current_value(), 400);
    EXPECT_EQ(res->version->current_value(), "6.03");
    EXPECT_TRUE(res->version->is_unsaved());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Converting strain imaging parameters from a version 3.5 file to the "
                                            "current version 6.03."));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Please ensure the file is saved if you want to preserve the conversion."));
}

// The three numbers are the values expected after the upgrade: 3, 20 and 40 where the parameter is
// left alone, 1, 55 and 400 where it is converted.
struct upgrade_case {
    const char* version;
    bool rf;
    std::int32_t diff_offset;
    std::int32_t log_mult;
    std::int32_t thickness;
    const char* version_after;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one the fixture already has.
class upgrade_thresholds : public version_upgrade, public testing::WithParamInterface<upgrade_case> {};

TEST_P(upgrade_thresholds, convert_only_what_the_version_lacks)
{
    file_values(GetParam().version, GetParam().rf);
    update_resource_version();
    EXPECT_EQ(res->strain_diff_offset->current_value(), GetParam().diff_offset);
    EXPECT_EQ(res->rf_log_mult->current_value(), GetParam().log_mult);
    EXPECT_EQ(res->thickness_scale_mm->current_value(), GetParam().thickness);
    EXPECT_EQ(res->version->current_value(), GetParam().version_after);
}

INSTANTIATE_TEST_SUITE_P(cases, upgrade_thresholds,
                         testing::Values(upgrade_case{"6.03", true, 3, 20, 40, "6.03"},
                                         upgrade_case{"6.1", true, 3, 20, 40, "6.1"},
                                         upgrade_case{"7", false, 3, 20, 40, "7"},
                                         upgrade_case{"3.6", true, 1, 55, 400, "6.03"},
                                         upgrade_case{"3.6", false, 3, 20, 400, "6.03"},
                                         upgrade_case{"3.65", true, 3, 55, 400, "6.03"},
                                         upgrade_case{"5.3a", true, 3, 20, 40, "5.3a"},
                                         upgrade_case{"4.2", true, 3, 20, 400, "6.03"},
                                         upgrade_case{"5.3ab", true, 3, 20, 40, "5.3ab"}));

TEST_F(version_upgrade, zero_divisors_keep_the_old_values)
{
    file_values("3.5", true);
    // The zeros are written after file_values, which would set 8 and 20 again. Each zero holds
    // back only the values that are divided by it, so the thickness is still converted.
    res->strain_skip_pixels->write(0);
    res->rf_log_mult->write(0);
    update_resource_version();
    EXPECT_EQ(res->strain_diff_offset->current_value(), 3);
    EXPECT_EQ(res->strain_filter_range->current_value(), 100);
    EXPECT_EQ(res->rf_log_mult->current_value(), 0);
    EXPECT_EQ(res->rf_log_offset->current_value(), 60);
    EXPECT_EQ(res->thickness_scale_mm->current_value(), 400);
}

TEST_F(version_upgrade, values_whose_conversion_overflows_are_kept_with_a_warning)
{
    file_values("3.5", true);
    res->thickness_scale_mm->write(std::numeric_limits<std::int32_t>::max());
    res->rf_log_mult->write(1);
    res->rf_log_offset->write(std::numeric_limits<std::int32_t>::max());
    captured_log log;
    update_resource_version();
    EXPECT_EQ(res->thickness_scale_mm->current_value(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(res->rf_log_offset->current_value(), std::numeric_limits<std::int32_t>::max());
    // The new multiplier, 1107, would fit, but the offset would not. The two are converted
    // together or not at all, since one without the other would describe a different curve.
    EXPECT_EQ(res->rf_log_mult->current_value(), 1);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "RES_THICKNESS_SCALE_MM 2147483647 is out of range"));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "RES_RF_LOG_OFFSET 2147483647 is out of range"));
}

TEST_F(version_upgrade, repairs_the_scales_of_uncalibrated_rf_data_only_when_both_differ)
{
    // The version is already the current one, so this repair doesn't depend on a version
    // conversion being due.
    file_values("6.03", true);
    res->cal_date->write("");
    res->rf_scale->write(0.05);
    res->xscale->write(0.05);
    res->yscale->write(0.02);
    update_resource_version();
    // xscale equals rf_scale here, and one matching scale is enough to leave yscale at 0.02.
    EXPECT_EQ(res->yscale->current_value(), 0.02);

    // Now both scales differ from rf_scale, 0.01 and 0.02 against 0.05, and both take its value.
    // The log is opened only at this point, so the warning must come from the second call.
    res->xscale->write(0.01);
    captured_log log;
    update_resource_version();
    EXPECT_EQ(res->xscale->current_value(), 0.05);
    EXPECT_EQ(res->yscale->current_value(), 0.05);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "This is an RF data file with no valid calibration"));
}

} // namespace
