// The geometry of strain between motor volumes, worked out by hand for a linear probe with a
// filter pair and a curved probe giving in-phase and quadrature pairs; frames without a usable
// spacing switch the elevational axis off, unusable rates or scales give no geometry, and the
// sub-sampling keeps the probe's band on both routes.
#include "strain/elastogram_geometry.h"
#include "strain/motor_volume_geometry.h"
#include "tests/support/captured_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

probe_definition linear_probe(bool filter_pair)
{
    probe_definition probe;
    probe.vectors = 128;
    probe.vector_scale = probe.effective_vector_scale = 0.03;
    probe.centre_freq = probe.baseband_freq = 5;
    probe_rate_block block;
    block.sample_rate = 40;
    block.filter_length = filter_pair ? 25 : 0;
    probe.rate_blocks = {block};
    return probe;
}

// Three volumes of 32 frames 0.5 mm apart, 128 vectors of 1000 samples, 384 x 192 pixels of 0.1 mm.
motor_recording three_volumes(std::optional<double> spacing = 0.05)
{
    return {96, 32, 384, 192, spacing};
}

strain_settings defaults()
{
    strain_settings s;
    s.rf_samples = 1000;
    s.rf_vectors = 128;
    s.rf_scale = 0.01;
    return s;
}

TEST(motor_volume_geometry, a_linear_probe_with_a_filter_pair)
{
    const std::optional<motor_volume_geometry> g =
        derive_motor_volume_geometry(three_volumes(), defaults(), linear_probe(true));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ds, 5);
    EXPECT_EQ(g->scanned_height, 192);
    EXPECT_NEAR(g->spp, 5.194805, 1e-5);   // 40 MHz x 2e6 x 0.01 cm / 154000 cm/s
    EXPECT_NEAR(g->omega, 3.926991, 1e-5);  // 2 pi 5 / 8
    EXPECT_EQ(g->sub_samples, 200);
    EXPECT_EQ(g->volumes, 3);
    EXPECT_EQ(g->count, 3);
    EXPECT_EQ(g->first, 0);
    EXPECT_EQ(g->heights, 24);
    EXPECT_NEAR(g->a_v, 0.320833, 1e-5);
    EXPECT_NEAR(g->q_v, 1.0 / 3, 1e-6);
    EXPECT_NEAR(g->a_e, 0.1925, 1e-5);
    EXPECT_NEAR(g->q_e, 0.2, 1e-6);
    EXPECT_EQ(g->hm, 6);        // 4 cycles of 1.6 samples
    EXPECT_EQ(g->lat_half, 2);  // 6 x 0.32
    EXPECT_EQ(g->el_half, 1);   // 6 x 0.19
    EXPECT_EQ(g->g_lat, 1) << "rounds to 0 and is raised to 1";
    EXPECT_EQ(g->g_el, 1);
    EXPECT_EQ(g->lat_step, 2);  // 8 pixels are 2.67 vectors, truncated
    EXPECT_EQ(g->cols, 64);
    EXPECT_EQ(g->el_step, 2);   // 8 pixels are 1.6 frames, rounded
    EXPECT_EQ(g->planes, 16);
    EXPECT_EQ(g->axial_extent_rounded, 25);
    EXPECT_NEAR(g->lateral_extent, 33.3333, 1e-3);
    EXPECT_NEAR(g->elevational_extent, 20, 1e-4);
    EXPECT_EQ(g->passes, 2);
    EXPECT_EQ(g->seed_row, 12) << "160 pi 24 / omega / 200 = 15, at most half the rows";
    EXPECT_EQ(g->progress_maximum(), 2 * (64 + 3 * 16 + 10 * 2 * 24) + 6 * 32);
}

// The demodulated signal keeps twice the probe's band on the 2-D and the motor route alike: a
// coarser sub-sampling is narrowed, a finer one or a probe without a band keeps the setting.
TEST(motor_volume_geometry, the_sub_sampling_keeps_twice_the_probes_band)
{
    struct band_case {
        double sample_rate, block_band, probe_band;
        int requested, expected;
    };
    const band_case cases[] = {
        {40, 0, 3.12, 5, 5},   // 8 MHz against 6.24: the setting stands
        {20, 0, 3.12, 5, 3},   // 4 MHz would fold the band; 6.67 MHz keeps it
        {25, 0, 3.12, 5, 4},
        {30, 0, 3.12, 5, 4},
        {80, 0, 3.12, 5, 5},
        {20, 0, 3.12, 2, 2},   // finer than the band needs
        {20, 0, 0, 5, 5},      // no band given
        {20, 4.0, 3.12, 5, 2}, // the sampling block's band before the probe's
        {20, 0, 12.0, 5, 1},   // a band wider than half the rate: no sub-sampling at all
    };
    for (const band_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample_rate << " MHz, band " << c.block_band << " / " << c.probe_band
                                        << " MHz, sub-sampling " << c.requested);
        probe_definition probe = linear_probe(true);
        probe.rate_blocks[0].sample_rate = c.sample_rate;
        probe.rate_blocks[0].bandwidth = c.block_band;
        probe.bandwidth = c.probe_band;
        strain_settings s = defaults();
        s.subsample = c.requested;
        const std::optional<motor_volume_geometry> motor = derive_motor_volume_geometry(three_volumes(), s, probe);
        ASSERT_TRUE(motor);
        EXPECT_EQ(motor->ds, c.expected);
        elastogram_call call;
        call.samples = s.rf_samples;
        call.vectors = s.rf_vectors;
        call.rows_out = 192;
        call.samples_per_row = static_cast<float>(c.sample_rate * 2e6 * s.rf_scale / 154000);
        const std::optional<elastogram_geometry> two_d = derive_elastogram_geometry(call, s, probe);
        ASSERT_TRUE(two_d);
        EXPECT_EQ(two_d->sub, c.expected);
        EXPECT_NEAR(two_d->omega, 2 * M_PI * 5 / (c.sample_rate / c.expected), 1e-5);
    }
}

TEST(motor_volume_geometry, a_curved_probe_without_a_filter_pair)
{
    probe_definition probe = linear_probe(false);
    probe.radius = 4;
    strain_settings s = defaults();
    s.tracking.from_top = false;
    s.persistence = 1;
    const std::optional<motor_volume_geometry> g = derive_motor_volume_geometry(three_volumes(), s, probe);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ds, 2) << "in-phase and quadrature pairs whatever the sub-sampling setting";
    EXPECT_EQ(g->scanned_height, 181) << "192 - trunc((1 - cos 0.24) 4 / 0.01)";
    EXPECT_EQ(g->heights, 23);
    EXPECT_NEAR(g->omega, 1.570796, 1e-5);
    EXPECT_EQ(g->sub_samples, 500);
    EXPECT_EQ(g->hm, 16);
    EXPECT_EQ(g->count, 2);
    EXPECT_EQ(g->first, 1);
    EXPECT_EQ(g->seed_row, 23 - 11 - 1) << "counted from the bottom";
}

TEST(motor_volume_geometry, tracking_from_zero_or_without_dropouts_starts_at_the_top)
{
    strain_settings s = defaults();
    s.tracking.from_zero = true;
    std::optional<motor_volume_geometry> g = derive_motor_volume_geometry(three_volumes(), s, linear_probe(true));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->passes, 2);
    EXPECT_EQ(g->seed_row, 0);
    s.tracking.dropouts = 0;
    g = derive_motor_volume_geometry(three_volumes(), s, linear_probe(true));
    EXPECT_EQ(g->passes, 1);
    EXPECT_EQ(g->seed_row, 0);
}

TEST(motor_volume_geometry, frames_without_a_usable_spacing_switch_the_elevational_axis_off)
{
    const std::optional<double> spacings[] = {std::nullopt, 0.5e-4, 0.0, std::numeric_limits<double>::quiet_NaN()};
    for (const std::optional<double>& spacing : spacings) {
        captured_log log;
        const std::optional<motor_volume_geometry> g =
            derive_motor_volume_geometry(three_volumes(spacing), defaults(), linear_probe(true));
        ASSERT_TRUE(g);
        EXPECT_EQ(log.count(wxLOG_Warning), 1u);
        EXPECT_FALSE(g->elevational_axis);
        EXPECT_EQ(g->el_half, 0);
        EXPECT_EQ(g->g_el, 0);
        EXPECT_EQ(g->el_step, 1);
        EXPECT_EQ(g->planes, 32);
        EXPECT_EQ(g->elevational_extent, 0.0f);
        EXPECT_EQ(g->a_e, 0.0f);
        EXPECT_EQ(g->q_e, 0.0f);
        EXPECT_LT(g->grid_points(), std::int64_t(24) * 64 * 32 + 1);
    }
}

TEST(motor_volume_geometry, unusable_rates_or_scales_give_none_with_one_warning)
{
    struct bad_case {
        const char* name;
        double sample_rate, centre_freq, scale;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const bad_case cases[] = {{"zero sample rate", 0, 5, 0.01},       {"sample rate not a number", nan, 5, 0.01},
                              {"negative centre frequency", 40, -5, 0.01}, {"infinite centre frequency", 40, inf, 0.01},
                              {"zero scale", 40, 5, 0}};
    for (const bad_case& c : cases) {
        probe_definition probe = linear_probe(true);
        probe.rate_blocks[0].sample_rate = c.sample_rate;
        probe.centre_freq = c.centre_freq;
        strain_settings s = defaults();
        s.rf_scale = c.scale;
        captured_log log;
        EXPECT_FALSE(derive_motor_volume_geometry(three_volumes(), s, probe)) << c.name;
        EXPECT_EQ(log.count(wxLOG_Warning), 1u) << c.name;
    }
    strain_settings s = defaults();
    s.rf_freq = 3;
    captured_log log;
    EXPECT_FALSE(derive_motor_volume_geometry(three_volumes(), s, linear_probe(true))) << "no rate block 3";
    EXPECT_EQ(log.count(wxLOG_Warning), 1u);
}

TEST(motor_volume_geometry, work_arrays_beyond_a_quarter_of_the_memory_are_refused)
{
    const strain_settings s = defaults();
    const std::optional<motor_volume_geometry> g =
        derive_motor_volume_geometry(three_volumes(), s, linear_probe(true));
    ASSERT_TRUE(g);
    // Two volumes of 128 x 200 x 32 (complex, envelope, phase: 16 bytes a sample) dominate.
    const std::uint64_t bytes = motor_work_bytes(*g, s);
    EXPECT_GT(bytes, 2ull * 16 * 128 * 200 * 32);
    EXPECT_LT(bytes, 3ull * 16 * 128 * 200 * 32 + 2ull * 4 * 32 * 192 * 128 + 1'000'000);
    captured_log log;
    EXPECT_TRUE(motor_work_fits(*g, s, 4 * bytes));
    EXPECT_EQ(log.count(wxLOG_Warning), 0u);
    EXPECT_FALSE(motor_work_fits(*g, s, 4 * bytes - 4));
    EXPECT_EQ(log.count(wxLOG_Warning), 1u);

    // A volume of 2^31 frames counts in 64 bits instead of wrapping.
    motor_recording huge = three_volumes();
    huge.frames_in_volume = 1L << 31;
    huge.frames = huge.frames_in_volume * 2;
    const std::optional<motor_volume_geometry> big = derive_motor_volume_geometry(huge, s, linear_probe(true));
    ASSERT_TRUE(big);
    EXPECT_GT(motor_work_bytes(*big, s), (1ull << 31) * 128 * 200 * 16);
    EXPECT_FALSE(motor_work_fits(*big, s, physical_memory_bytes()));
}

}  // namespace
