// Complex filtering of RF vectors into sub-sampled in-phase and quadrature pairs.
#include "strain/rf_complex_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rf_utility::complex_filter_rf;

// Three taps centred on the output: real (1, 2, 1), imaginary (-1, 0, 1), in units of 2^16.
probe_rate_block three_tap_block()
{
    probe_rate_block block;
    block.sample_rate = 40;
    block.filter_length = 3;
    block.filter_half = 1;
    block.filter_pairs = {{{65536, 131072, 65536}, {-65536, 0, 65536}}};
    return block;
}

TEST(rf_complex_filter, filter_pairs_centred_and_shortened_at_the_ends)
{
    const probe_rate_block block = three_tap_block();
    // Two vectors of six samples.
    const std::vector<std::int16_t> rf{1, 2, 3, 4, 5, 6, 10, 0, 0, 0, 0, 20};
    std::vector<std::int16_t> out(12, -1);
    ASSERT_TRUE(complex_filter_rf(rf.data(), out.data(), 2, 0, 0, 0, 0, &block, 0, {6, 2, 6}));
    // Vector 0 at samples 0, 2, 4: (0+2·1+2, 2-0), (2+6+4, 4-2), (4+10+6, 6-4).
    // Vector 1 at 0, 2, 4: (20, 0), (0, 0), (20, 20).
    const std::vector<std::int16_t> expected{4, 2, 12, 2, 20, 2, 20, 0, 0, 0, 20, 20};
    EXPECT_EQ(out, expected);
}

TEST(rf_complex_filter, windows_steps_and_refusals)
{
    const probe_rate_block block = three_tap_block();
    const std::vector<std::int16_t> rf{1, 2, 3, 4, 5, 6, 10, 0, 0, 0, 0, 20};
    std::vector<std::int16_t> out(4, -1);
    // Vector 1 only, from sample 3, step 3, a count that overruns: positions 3 only.
    ASSERT_TRUE(complex_filter_rf(rf.data(), out.data(), 3, 1, 3, 1, 99, &block, 0, {6, 2, 6}));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], -1) << "nothing beyond the window";

    EXPECT_FALSE(complex_filter_rf(rf.data(), out.data(), 2, 0, 0, 0, 0, nullptr, 0, {6, 2, 6}));
    EXPECT_FALSE(complex_filter_rf(rf.data(), out.data(), 2, 0, 0, 0, 0, &block, 1, {6, 2, 6}));

    probe_rate_block pairs;  // no filter: the data are pairs already
    std::vector<std::int16_t> copied(12, -1);
    ASSERT_TRUE(complex_filter_rf(rf.data(), copied.data(), 2, 0, 0, 0, 0, &pairs, 0, {6, 2, 6}));
    EXPECT_EQ(copied, rf);
    EXPECT_FALSE(complex_filter_rf(rf.data(), copied.data(), 5, 0, 0, 0, 0, &pairs, 0, {6, 2, 6}));
}

TEST(rf_complex_filter, steering_angles_interleave_vectors)
{
    const probe_rate_block block = three_tap_block();
    // Two angles of 4 samples per vector: the stride is 8; the caller starts at its angle.
    const std::vector<std::int16_t> rf{0, 8, 0, 0, 1, 1, 1, 1, 0, 0, 16, 0, 1, 1, 1, 1};
    std::vector<std::int16_t> out(8);
    ASSERT_TRUE(complex_filter_rf(rf.data(), out.data(), 2, 0, 0, 0, 0, &block, 0, {4, 2, 8}));
    const std::vector<std::int16_t> expected{8, 8, 8, -8, 0, 0, 32, 0};
    EXPECT_EQ(out, expected);
}

}  // namespace
