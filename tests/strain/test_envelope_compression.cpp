// The compression of a frame against its reference from their envelopes alone, over the whole
// range a sweep may hold: within the phase tracking's reach and far beyond it, where the
// phases wrap and their strains read low, the envelopes' slope still reads the frame's own
// compression; frames of unrelated speckle give none.
#include "strain/envelope_compression.h"
#include "tools/rf_phantom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The envelope of a phantom frame of in-phase and quadrature pairs, vector after vector.
std::vector<float> envelope_of(const std::vector<std::int16_t>& pairs)
{
    std::vector<float> envelope(pairs.size() / 2);
    for (std::size_t i = 0; i < envelope.size(); ++i)
        envelope[i] = static_cast<float>(std::hypot(pairs[2 * i], pairs[2 * i + 1]));
    return envelope;
}

struct compression_case {
    double strain;  // per frame
    int frame;      // against the one before
    unsigned seed;
    double slide = 0;  // vectors a frame, sideways
};

class envelope_compression_of : public testing::TestWithParam<compression_case> {};

TEST_P(envelope_compression_of, a_frame_reads_its_own_compression)
{
    const compression_case& c = GetParam();
    rf_phantom p;
    p.iq = true;
    p.strain = c.strain;
    p.seed = c.seed;
    p.disc_radius = 0.4;
    p.lateral_shift = c.slide;
    const std::vector<phantom_scatterer> scatterers = phantom_scatterers(p);
    const std::vector<float> reference = envelope_of(phantom_frame(p, scatterers, c.frame - 1));
    const std::vector<float> current = envelope_of(phantom_frame(p, scatterers, c.frame));
    const int samples = p.samples / 2;
    const std::optional<double> compression =
        envelope_compression({current.data(), reference.data(), samples, p.vectors, 16});
    ASSERT_TRUE(compression) << "seed " << c.seed << ", sliding " << c.slide;
    const double truth = c.strain / (1 - c.frame * c.strain);
    EXPECT_NEAR(*compression, truth, 0.002) << "seed " << c.seed << ", sliding " << c.slide;
}

INSTANTIATE_TEST_SUITE_P(within_and_beyond_the_phase_tracking_reach, envelope_compression_of,
                         testing::Values(compression_case{0.005, 1, 3}, compression_case{0.02, 1, 4},
                                         compression_case{0.05, 3, 5}, compression_case{0.05, 6, 6},
                                         compression_case{0.05, 8, 7}, compression_case{0.09, 1, 8},
                                         compression_case{0.12, 1, 9}));

// The probe sliding sideways a fraction of a vector to over two vectors a frame, either way,
// while it compresses or decompresses: the same column of the reference holds other speckle.
INSTANTIATE_TEST_SUITE_P(sliding_sideways, envelope_compression_of,
                         testing::Values(compression_case{0.05, 1, 10, 1.5}, compression_case{-0.05, 1, 11, -1.6},
                                         compression_case{0.03, 2, 12, 0.5}, compression_case{0.07, 1, 13, -2.5},
                                         compression_case{-0.03, 1, 14, 2.2}));

TEST(envelope_compression, frames_of_unrelated_speckle_give_none)
{
    rf_phantom p;
    p.iq = true;
    rf_phantom other = p;
    other.seed = p.seed + 1;
    const std::vector<float> a = envelope_of(phantom_frame(p, phantom_scatterers(p), 0));
    const std::vector<float> b = envelope_of(phantom_frame(other, phantom_scatterers(other), 0));
    EXPECT_FALSE(envelope_compression({a.data(), b.data(), p.samples / 2, p.vectors, 16}));
}

}  // namespace
