// Recognition of the Strain page's presets and the gamma slider's positions.
#include "config/strain_presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A probe sampled at 40 MHz, centre 5 MHz, bandwidth 4 MHz, pixels of 0.01 mm equivalents.
strain_preset_settings default_settings()
{
    // Settings that count as the standard preset: subsample 3 and skip 10, with both directions
    // tracked. Fields not set here, such as the dropouts and half cycles, keep the struct's own
    // initial values, so changing those initial values can break the tests that start from this
    // function.
    strain_preset_settings s;
    s.sample_rate = 40;
    s.centre_freq = 5;
    s.bandwidth = 4;
    s.rf_scale = 0.01;
    const strain_preset_counts counts = expected_preset_counts(40, 5, 4, 0.01);
    s.subsample = counts.sub25;
    s.skip_pixels = counts.skip80;
    s.lateral = true;
    s.elevational = true;
    return s;
}

TEST(strain_presets, expected_counts_of_a_probe)
{
    // The 0.15 and 0.25 counts are that fraction of sample rate over bandwidth. Since 2.5 must
    // become 3, halves go up; rounding halves to even would give 2.
    const strain_preset_counts counts = expected_preset_counts(40, 5, 4, 0.01);
    EXPECT_EQ(counts.sub15, 2);   // 40 * 0.15 / 4 = 1.5 -> 2
    EXPECT_EQ(counts.sub25, 3);   // 2.5 -> 3
    // Wavelength 1.232e6 / 1e7 = 0.1232: skips 6.16, 9.856, 11.088.
    EXPECT_EQ(counts.skip50, 6);
    // Skips are a fraction of the wavelength divided by the scale: 0.8 * 0.1232 / 0.01 = 9.856,
    // which is rounded to 10 and not cut to 9.
    EXPECT_EQ(counts.skip80, 10);
    EXPECT_EQ(counts.skip90, 11);
    // Tiny counts are raised to 1.
    EXPECT_EQ(expected_preset_counts(1, 5, 400, 100).sub15, 1);
    // Here 0.5 * 0.1232 / 100 is about 0.0006 and would round to 0, a step that never advances.
    EXPECT_EQ(expected_preset_counts(1, 5, 400, 100).skip50, 1);
}

TEST(strain_presets, each_preset_and_its_neighbours)
{
    const strain_preset_counts counts = expected_preset_counts(40, 5, 4, 0.01);
    struct row { const char* name; void (*change)(strain_preset_settings&, const strain_preset_counts&); strain_preset expected; };
    // Each row changes a fresh copy of the default settings, so rows do not affect one another.
    // Turning lateral off alone matches nothing, because the fast preset also needs elevational
    // off and a skip of 11 instead of 10.
    const row rows[] = {
        {"default", [](strain_preset_settings&, const strain_preset_counts&) {}, strain_preset::standard},
        {"fast", [](strain_preset_settings& s, const strain_preset_counts& c) { s.skip_pixels = c.skip90; s.lateral = s.elevational = false; }, strain_preset::fast},
        {"fine", [](strain_preset_settings& s, const strain_preset_counts& c) { s.subsample = c.sub15; s.skip_pixels = c.skip50; }, strain_preset::fine},
        {"dropouts 2", [](strain_preset_settings& s, const strain_preset_counts&) { s.dropouts = 2; }, strain_preset::none},
        {"lateral off", [](strain_preset_settings& s, const strain_preset_counts&) { s.lateral = false; }, strain_preset::none},
        {"lateral-elevational smoothing", [](strain_preset_settings& s, const strain_preset_counts&) { s.latel_smooth = true; }, strain_preset::none},
        {"regularisation type", [](strain_preset_settings& s, const strain_preset_counts&) { s.reg_type = 1; }, strain_preset::none},
        {"half cycles", [](strain_preset_settings& s, const strain_preset_counts&) { s.half_cycles = 5; }, strain_preset::none},
        // Freehand 3-D data expects post-filter 3, other data 4.
        {"free 3-D with post-filter 4", [](strain_preset_settings& s, const strain_preset_counts&) { s.free3d = true; }, strain_preset::none},
        {"free 3-D with post-filter 3", [](strain_preset_settings& s, const strain_preset_counts&) { s.free3d = true; s.postfilter_algorithm = 3; }, strain_preset::standard},
        {"post-filter 3 without free 3-D", [](strain_preset_settings& s, const strain_preset_counts&) { s.postfilter_algorithm = 3; }, strain_preset::none},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        strain_preset_settings s = default_settings();
        r.change(s, counts);
        EXPECT_EQ(recognise_strain_preset(s), r.expected);
    }
}

TEST(strain_presets, unusable_probe_values_recognise_nothing)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const double bad[] = {0.0, -1.0, nan, inf};
    for (double value : bad) {
        for (int field = 0; field < 4; ++field) {
            SCOPED_TRACE(::testing::Message() << "field " << field << " value " << value);
            strain_preset_settings s = default_settings();
            // The pointers let the loop spoil one field at a time while the other three stay
            // usable, so each field's check is tested separately for zero, negative, NaN and
            // infinite values.
            double* fields[] = {&s.sample_rate, &s.centre_freq, &s.bandwidth, &s.rf_scale};
            *fields[field] = value;
            EXPECT_EQ(recognise_strain_preset(s), strain_preset::none);
        }
    }
    // Huge values do not overflow a conversion.
    const strain_preset_counts huge = expected_preset_counts(1e300, 1e-300, 1e-300, 1e-300);
    // These quotients overflow to infinity, and converting such a double to an integer is
    // undefined in C++. The counts must therefore be limited before the conversion, and still be
    // at least 1.
    EXPECT_GE(huge.sub15, 1);
    EXPECT_GE(huge.skip50, 1);
}

TEST(strain_presets, gamma_slider_positions)
{
    struct row { double gamma; int position; };
    // The position is 50 + 50 * log10(gamma), rounded and held within 0 to 100: for 2 that is 50 +
    // 15.05, so 65. Zero, negative and NaN gammas have no usable logarithm and go to 0, while
    // infinity goes to 100.
    const row rows[] = {{1, 50}, {10, 100}, {0.1, 0}, {100, 100}, {0.001, 0}, {0, 0}, {-1, 0},
                        {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 100}, {2, 65}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.gamma);
        EXPECT_EQ(gamma_slider_position(r.gamma), r.position);
    }
}

} // namespace
