// Analytic signal: demodulation tables and steps, envelope and phase per sample, and the
// phase-weighting tables.
#include "strain/analytic_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The tables' own float recipe, for a bit-exact comparison.
float recipe_t(int i)
{
    // Entry i belongs to the phase (i - 2048) / 651.8986: entry 0 lies at about -π, 2048 at 0 and
    // 3072 at about π/2. The quotient is computed in double and narrowed once; dividing in float
    // could change the last bit and fail the exact comparisons.
    const float x = static_cast<float>((i - 2048) / 651.8986469044033);
    const float magnitude = static_cast<float>(std::fabs(static_cast<double>(x)));
    return static_cast<float>(1.0 - magnitude / 3.141592653589793);
}

// Complex samples of the filter's analytic signal at angle θ per sample: A e^(i(φ - θk)).
std::vector<float> carrier(int n, double theta, double phase, const std::vector<double>& amplitude)
{
    // Real and imaginary parts alternate, so sample k sits at 2k and 2k + 1. The amplitude vector
    // must hold at least n values.
    std::vector<float> z(2 * n);
    for (int k = 0; k < n; ++k) {
        z[2 * k] = static_cast<float>(amplitude[k] * std::cos(phase - theta * k));
        z[2 * k + 1] = static_cast<float>(amplitude[k] * std::sin(phase - theta * k));
    }
    return z;
}

}  // namespace

TEST(PhaseWeightingTables, FollowTheFloatRecipe)
{
    const float* linear = phase_weighting_table(phase_weighting::linear);
    const float* quadratic = phase_weighting_table(phase_weighting::quadratic);
    const float* cubic = phase_weighting_table(phase_weighting::cubic);
    const float* sinc = phase_weighting_table(phase_weighting::sinc);
    // Covers both ends, the peak with its two neighbours, and points on either slope.
    for (int i : {0, 1, 700, 1024, 2047, 2048, 2049, 3072, 4095}) {
        SCOPED_TRACE(i);
        const float t = recipe_t(i);
        const float x = static_cast<float>((i - 2048) / 651.8986469044033);
        EXPECT_EQ(linear[i], t);
        EXPECT_EQ(quadratic[i], t * t);
        EXPECT_EQ(cubic[i], t * t * t);
        // At the centre x is 0 and sin(x) / x would be NaN, which equals nothing, so that entry is
        // checked on its own below.
        if (i != 2048) {
            EXPECT_EQ(sinc[i], std::sin(x) / x);
        }
    }
    EXPECT_EQ(sinc[2048], 1.0f);
    EXPECT_EQ(linear[2048], 1.0f);
    EXPECT_NEAR(linear[0], 0.0f, 1e-7f);
    // Entry 1024 lies at -π/2, where sin(x) / x = 1 / (π/2) = 2/π.
    EXPECT_NEAR(sinc[1024], 2 / std::numbers::pi, 1e-6);
    EXPECT_EQ(phase_weighting_table(phase_weighting::sinc), sinc);  // built once
}

TEST(PhaseWeightingTables, IndexOfAPhaseDifference)
{
    struct index_case {
        float difference;
        int index;
    };
    // The fraction is dropped, not rounded: 3.14 * 651.8986 + 2048 is about 4094.96 and gives
    // 4094. For 3.1425 the sum is about 4096.6, one past the last entry 4095, and the index
    // returns to 0.
    const index_case cases[] = {
        {0, 2048}, {-3.14159f, 0}, {3.14f, 4094}, {static_cast<float>(std::numbers::pi / 2), 3072},
        {3.1425f, 0},  // just past π wraps to the low end
    };
    for (const index_case& c : cases)
        EXPECT_EQ(phase_table_index(c.difference), c.index) << c.difference;
}

TEST(Demodulation, AngleAndWhetherToDemodulate)
{
    struct demodulation_case {
        bool baseband;
        double centre, base;
        bool needed;
        double theta;  // for a sub-sampled rate of 20 MHz
    };
    // Without baseband data the centre frequency sets the angle, here 5/20 of a turn per sample.
    // With it only the offset from the base counts: 5 - 4 = 1 gives 1/20 of a turn, and equal
    // frequencies leave nothing to remove.
    const demodulation_case cases[] = {
        {false, 5, 5, true, 2 * std::numbers::pi * 5 / 20},
        {true, 5, 5, false, 0},
        {true, 5, 4, true, 2 * std::numbers::pi * 1 / 20},
    };
    for (const demodulation_case& c : cases) {
        EXPECT_EQ(needs_demodulation(c.baseband, c.centre, c.base), c.needed);
        EXPECT_DOUBLE_EQ(demodulation_angle(c.baseband, c.centre, c.base, 20), c.theta);
    }
    float sine[4], cosine[4];
    make_demodulation_tables(0.3, 4, sine, cosine);
    for (int k = 0; k < 4; ++k) {
        // Exact equality holds only if each entry is computed in double from its own k and then
        // narrowed; a running rotation would gather rounding errors.
        EXPECT_EQ(cosine[k], static_cast<float>(std::cos(0.3 * k)));
        EXPECT_EQ(sine[k], static_cast<float>(std::sin(0.3 * k)));
    }
}

TEST(Demodulation, ComplexExponentialAtTheDemodulationAngleHasOnePhase)
{
    const int n = 200, vectors = 2;
    const double theta = demodulation_angle(false, 3.5, 3.5, 13);
    std::vector<float> sine(n), cosine(n);
    make_demodulation_tables(theta, n, sine.data(), cosine.data());
    std::vector<float> signal = carrier(n, theta, 0.7, std::vector<double>(n, 900));
    const std::vector<float> second = carrier(n, theta, -2.0, std::vector<double>(n, 300));
    // Vectors lie back to back, sample k of vector v at k + n * v. Giving the second one another
    // phase and amplitude shows that the tables start again at each vector.
    signal.insert(signal.end(), second.begin(), second.end());
    demodulate(signal.data(), n, vectors, sine.data(), cosine.data());
    std::vector<float> envelope(n * vectors), phase(n * vectors);
    // Algorithm 2 is needed here, since 0 and 1 leave the phase at zero.
    envelope_and_phase(signal.data(), envelope.data(), phase.data(), n * vectors, 2, false);
    for (int v = 0; v < vectors; ++v)
        for (int k = 1; k < n; ++k) {
            ASSERT_NEAR(phase[k + n * v], phase[n * v], 1e-5) << v << ", " << k;
            ASSERT_NEAR(envelope[k + n * v], v == 0 ? 900 : 300, 1e-2);
        }
    // conj(A e^(iφ)) = (A cos φ, -A sin φ), whose phase atan2(re, im) is atan2(cos φ, -sin φ).
    EXPECT_NEAR(phase[0], std::atan2(std::cos(0.7), -std::sin(0.7)), 1e-5);
}

TEST(Demodulation, GaussianPulseEnvelopePeaksAtThePulse)
{
    const int n = 160, centre = 83;
    const double theta = 0.9;
    std::vector<double> amplitude(n);
    for (int k = 0; k < n; ++k)
        amplitude[k] = 2000 * std::exp(-std::pow((k - centre) / 6.0, 2));
    const std::vector<float> pulse = carrier(n, theta, 0.2, amplitude);
    // The conversion to 16 bits cuts each part towards zero, an error below 1. The peak of 2000
    // exceeds its neighbours, 2000 * exp(-1/36) or about 1945, by far more, so the maximum stays
    // at the centre.
    std::vector<std::int16_t> filtered(pulse.begin(), pulse.end());
    std::vector<float> signal(2 * n), sine(n), cosine(n), envelope(n), phase(n);
    rf_pairs_to_float(filtered.data(), signal.data(), n);
    make_demodulation_tables(theta, n, sine.data(), cosine.data());
    demodulate(signal.data(), n, 1, sine.data(), cosine.data());
    envelope_and_phase(signal.data(), envelope.data(), phase.data(), n, 0, false);
    int peak = 0;
    for (int k = 1; k < n; ++k)
        if (envelope[k] > envelope[peak])
            peak = k;
    EXPECT_EQ(peak, centre);
}

TEST(EnvelopeAndPhase, TableOfSamples)
{
    struct sample_case {
        const char* name;
        float re, im;
        int algorithm;
        bool compress;
        float out_re, out_im, envelope, phase;
    };
    const float c = static_cast<float>(std::log(10.0 * 5 + 1) * 1000);  // |(3, 4)| = 5
    // Compression scales both parts by the same factor and so keeps the direction: the envelope 5
    // becomes c = 1000 * ln(51), about 3932, and (3, 4) becomes about (2359, 3145). In the
    // underflow case the square of 1e-30 is too small for a float, so the sample counts as (0, 0).
    const sample_case cases[] = {
        {"algorithm 0 has no phase", 3, 4, 0, false, 3, 4, 5, 0},
        {"algorithm 1 has no phase", 3, 4, 1, false, 3, 4, 5, 0},
        {"algorithm 2 phase atan2(re, im)", 3, 4, 2, false, 3, 4, 5, std::atan2(3.0f, 4.0f)},
        {"algorithm 3 phase", -1, -1, 3, false, -1, -1, std::sqrt(2.0f), std::atan2(-1.0f, -1.0f)},
        {"compressed with algorithm 0", 3, 4, 0, true, c * 3 / 5, c * 4 / 5, c, 0},
        {"compressed with algorithm 1", 3, 4, 1, true, c * 3 / 5, c * 4 / 5, c, 0},
        {"no compression with algorithm 2", 3, 4, 2, true, 3, 4, 5, std::atan2(3.0f, 4.0f)},
        {"(0, 0)", 0, 0, 2, true, 0, 0, 0, 0},
        {"(0, 0) compressed", 0, 0, 0, true, 0, 0, 0, 0},
        {"power underflow under compression", 1e-30f, 0, 0, true, 0, 0, 0, 0},
    };
    for (const sample_case& s : cases) {
        SCOPED_TRACE(s.name);
        // Both outputs start at -1, a value no case expects, so an output left unwritten fails
        // even where 0 is the right answer.
        float z[2] = {s.re, s.im}, envelope = -1, phase = -1;
        envelope_and_phase(z, &envelope, &phase, 1, s.algorithm, s.compress);
        EXPECT_FLOAT_EQ(z[0], s.out_re);
        EXPECT_FLOAT_EQ(z[1], s.out_im);
        EXPECT_FLOAT_EQ(envelope, s.envelope);
        EXPECT_FLOAT_EQ(phase, s.phase);
    }
}
