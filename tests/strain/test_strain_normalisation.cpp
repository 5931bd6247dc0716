// Normalisation of strain by the eleven trend models: manufactured trends, the sign limits,
// the weights of the fit and the divisors that cannot be used.
#include "strain/strain_normalisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int frames = 5, lines = 12, samples = 40;

using trend_function = std::function<double(double x, double y, double z)>;

// The trend receives bare indices, not millimetres or fractions of the image, so its slopes are
// per line, per sample and per frame. The loop order must stay frame, line, sample, because k only
// counts upwards and the tests index the result by that layout.
std::vector<float> manufactured(const trend_function& f, int frame_count)
{
    std::vector<float> v(static_cast<size_t>(frame_count) * lines * samples);
    size_t k = 0;
    for (int z = 0; z < frame_count; ++z)
        for (int x = 0; x < lines; ++x)
            for (int y = 0; y < samples; ++y)
                v[k++] = static_cast<float>(f(x, y, z));
    return v;
}

// A failed ASSERT returns from this helper only: the first bad sample is reported and the calling
// test carries on with its next check.
void expect_all_finite(const std::vector<float>& v, const char* what)
{
    for (size_t k = 0; k < v.size(); ++k)
        ASSERT_TRUE(std::isfinite(v[k])) << what << " at " << k;
}

}  // namespace

// Dividing a field by a fit of its own form must leave 1 everywhere, so the expected value needs
// no knowledge of the fitted coefficients. A fit that misses a term leaves a slope in the quotient
// and fails.
TEST(NormaliseStrain, ManufacturedTrendOfEachModelNormalisesToOne)
{
    struct model_case {
        int model;
        bool three_d;
        trend_function trend;
        double tolerance;
    };
    // Every trend keeps one sign over the whole grid, so the limits on zero crossings, tested
    // further down, do not alter the divisor: 0.02 - 0.0002 y is still 0.0122 at y = 39. The
    // constant -0.03 must give +1, as its mean is negative too. Model 9 is quadratic in depth in
    // 2-D but across the lines in 3-D. The models that multiply a depth factor by a lateral one
    // have the looser tolerance of 1e-3.
    const model_case cases[] = {
        {0, false, [](double, double, double) { return 0.02; }, 1e-4},
        {1, false, [](double, double y, double) { return 0.02 + 0.0003 * y; }, 1e-4},
        {2, false, [](double x, double y, double) { return 0.02 + 0.0003 * y + 0.001 * x; }, 1e-4},
        {3, false, [](double x, double y, double) { return 0.02 * (1 + 0.01 * y) * (1 + 0.05 * x); }, 1e-3},
        {4, false, [](double x, double, double) { return 0.02 + 0.001 * x; }, 1e-4},
        {5, false, [](double x, double, double) { return 0.02 * (1 + 0.05 * x - 0.002 * x * x); }, 1e-4},
        {6, false, [](double x, double y, double) { return 0.02 * (1 + 0.01 * y) * (1 + 0.05 * x - 0.002 * x * x); },
         1e-3},
        {7, false, [](double x, double y, double) { return 0.02 + 0.0003 * y + 0.001 * x; }, 1e-4},
        {8, false, [](double x, double y, double) { return 0.02 * (1 + 0.01 * y) * (1 + 0.05 * x); }, 1e-3},
        {9, false, [](double x, double y, double) { return 0.02 * (1 + 0.01 * y - 0.0002 * y * y) * (1 + 0.05 * x); },
         1e-3},
        {0, true, [](double, double, double) { return -0.03; }, 1e-4},
        {1, true, [](double, double y, double) { return 0.02 - 0.0002 * y; }, 1e-4},
        {3, true, [](double x, double y, double) { return 0.02 * (1 + 0.01 * y) * (1 + 0.05 * x); }, 1e-3},
        {5, true, [](double x, double, double) { return 0.02 * (1 + 0.05 * x - 0.002 * x * x); }, 1e-4},
        {7, true, [](double x, double y, double z) { return 0.02 + 0.0003 * y + 0.001 * x + 0.002 * z; }, 1e-4},
        {8, true, [](double x, double y, double z) { return 0.02 * (1 + 0.01 * y) * (1 + 0.05 * x + 0.04 * z); },
         1e-3},
        {9, true, [](double x, double y, double) { return 0.02 * (1 + 0.01 * y) * (1 + 0.05 * x - 0.002 * x * x); },
         1e-3},
    };
    for (const model_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << (c.three_d ? " 3-D" : " 2-D"));
        const int frame_count = c.three_d ? frames : 1;
        std::vector<float> strain = manufactured(c.trend, frame_count);
        if (c.three_d)
            normalise_strain_3d(strain.data(), nullptr, frames, lines, samples, 1, nullptr, nullptr, c.model);
        else
            normalise_strain_2d(strain.data(), nullptr, lines, samples, 1, nullptr, nullptr, c.model);
        for (size_t k = 0; k < strain.size(); ++k)
            ASSERT_NEAR(strain[k], 1, c.tolerance) << "at " << k;
    }
}

// "Disabled" shows the strain in percent with its own sign, in 2-D and 3-D: a decompression
// reads negative, and a minority of strongly weighted windows of the other sign, as slipped
// windows give, turns neither the rest nor themselves.
TEST(NormaliseStrain, DisabledModelKeepsEachSamplesSign)
{
    struct sign_case {
        const char* name;
        float strain;           // of most samples
        float minority;         // of every fifth line
        float minority_weight;  // its weight against 1 elsewhere
    };
    const sign_case cases[] = {
        {"compression", 0.01f, 0.01f, 1},
        {"decompression", -0.01f, -0.01f, 1},
        {"compression with heavy windows of the other sign", 0.01f, -0.03f, 50},
        {"decompression with heavy windows of the other sign", -0.01f, 0.03f, 50},
    };
    // A scale other than 1 shows where it enters: the strain is multiplied by it, while it cancels
    // out of the quality.
    const float scale = 4;
    for (const sign_case& c : cases)
        for (bool three_d : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (three_d ? ", 3-D" : ", 2-D"));
            const int frame_count = three_d ? frames : 1;
            const auto minority_line = [](size_t k) { return (k / samples) % lines % 5 == 0; };
            std::vector<float> strain(static_cast<size_t>(frame_count) * lines * samples), quality(strain.size());
            std::vector<float> shear(strain.size(), 0.5f);
            for (size_t k = 0; k < strain.size(); ++k) {
                strain[k] = minority_line(k) ? c.minority : c.strain;
                quality[k] = minority_line(k) ? c.minority_weight : 1.0f;
            }
            // The call overwrites strain, shear and quality in place, so the expected values need
            // copies of the input.
            const std::vector<float> before = strain, quality_before = quality;
            if (three_d)
                normalise_strain_3d(strain.data(), shear.data(), frames, lines, samples, scale, nullptr, quality.data(),
                                    10);
            else
                normalise_strain_2d(strain.data(), shear.data(), lines, samples, scale, nullptr, quality.data(), 10);
            // The disabled model divides by this constant: at scale 4 it is 0.0025, so a strain of
            // 0.01 reads 4. The quality is multiplied by m² x scale² = 1e-4 at any finite scale
            // but 0, and the shear becomes the angle atan2(m, shear).
            const float m = 0.01f / scale;
            for (size_t k = 0; k < strain.size(); ++k) {
                ASSERT_NEAR(strain[k], before[k] * 100 * scale, 1e-4) << "at " << k;  // percent, sign kept
                ASSERT_NEAR(quality[k], quality_before[k] * 1e-4f, 1e-9 * quality_before[k]) << "at " << k;
                ASSERT_FLOAT_EQ(shear[k], std::atan2(m, 0.5f)) << "at " << k;
            }
        }
}

// The limited divisor stays positive down to the last sample, 1 - 39 / 40 = 0.025, so strain below
// the crossing keeps its negative sign: y = 10 gives 0.5 / 0.75 = 0.67, y = 30 gives -0.5 / 0.25 =
// -2.
TEST(NormaliseStrain, LineThatWouldCrossZeroReachesZeroAtTheImageDepth)
{
    // 1 - 0.05 y crosses zero at y = 20 of 40: the divisor becomes 1 - y / 40 instead.
    std::vector<float> strain = manufactured([](double, double y, double) { return 1 - 0.05 * y; }, 1);
    normalise_strain_2d(strain.data(), nullptr, lines, samples, 1, nullptr, nullptr, 1);
    for (int x = 0; x < lines; ++x)
        for (int y = 0; y < samples; ++y)
            ASSERT_NEAR(strain[x * samples + y], (1 - 0.05 * y) / (1 - y / 40.0), 1e-4) << x << ", " << y;
}

TEST(NormaliseStrain, FitLeavesOutTheTopSixthAndPrefersFitWeightsOverQuality)
{
    std::vector<float> strain(lines * samples), quality(strain.size()), fit_weights(strain.size(), 0.0f);
    for (int x = 0; x < lines; ++x)
        for (int y = 0; y < samples; ++y) {
            const int k = x * samples + y;
            // 40 / 6 is 6 in integers, so samples 0 to 5 hold the outlier 100. Were they fitted,
            // the mean of the first six lines would be 16.7 instead of 2.
            strain[k] = y < samples / 6 ? 100.0f : (x < 6 ? 2.0f : 6.0f);
            quality[k] = x < 6 ? 1.0f : 3.0f;       // quality-weighted mean (2 + 18) / 4 = 5
            fit_weights[k] = x < 6 ? 1.0f : 0.0f;   // fit-weighted mean 2
        }
    std::vector<float> by_quality = strain, by_fit = strain;
    normalise_strain_2d(by_quality.data(), nullptr, lines, samples, 1, nullptr, quality.data(), 0);
    // With this uniform quality as the weight the mean would be 4 and the last sample 0.5, so the
    // 1 expected below shows that the fit weights were used. The quality is still rescaled by the
    // divisor though it took no part in the fit.
    std::vector<float> quality_copy(strain.size(), 1.0f);
    normalise_strain_2d(by_fit.data(), nullptr, lines, samples, 1, fit_weights.data(), quality_copy.data(), 0);
    EXPECT_FLOAT_EQ(by_quality[samples - 1], 2.0f / 5);
    EXPECT_FLOAT_EQ(by_fit[samples - 1], 1);
    EXPECT_FLOAT_EQ(by_fit[0], 50);           // the top sixth is divided too
    EXPECT_FLOAT_EQ(quality_copy[0], 4);      // m² x scale² x quality
}

// When the fit as a whole cannot be used, the divisor falls back to 1 for every sample, which the
// shear shows as atan2(1, 1). This differs from a usable fit that reaches zero at some samples,
// where only those samples are nulled.
TEST(NormaliseStrain, FitWithoutWeightOrSingularLeavesTheStrain)
{
    struct unusable_fit {
        const char* name;
        int model, lines;
        float fit_weight;
        float value;
    };
    // With a single line x is 0 throughout, so no lateral slope can be determined. Zero data leave
    // the alternating and quadratic models a trend of zero, which must not become the divisor.
    const unusable_fit cases[] = {
        {"no weight", 2, lines, 0.0f, 0.3f},
        {"one line cannot fit a lateral slope", 2, 1, 1.0f, 0.3f},
        {"one line, alternating", 3, 1, 1.0f, 0.3f},
        {"zero data, alternating", 8, lines, 1.0f, 0.0f},
        {"zero data, quadratic", 5, lines, 1.0f, 0.0f},
    };
    for (const unusable_fit& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> strain(c.lines * samples, c.value), weights(strain.size(), c.fit_weight);
        std::vector<float> shear(strain.size(), 1.0f);
        normalise_strain_2d(strain.data(), shear.data(), c.lines, samples, 1, weights.data(), nullptr, c.model);
        for (size_t k = 0; k < strain.size(); ++k) {
            // Exact equality is intended: the strain has to come back unchanged, not merely close.
            ASSERT_EQ(strain[k], c.value);
            ASSERT_FLOAT_EQ(shear[k], std::atan2(1.0f, 1.0f));
        }
    }
}

TEST(NormaliseStrain, DivisorZeroOrNotFiniteGivesTheNullValueWithoutQuality)
{
    // a + c x fitted exactly to 2 - x: line 2's divisor is 0.
    std::vector<float> strain = manufactured([](double x, double, double) { return 2 - x; }, 1);
    std::vector<float> quality(strain.size(), 1.0f), shear(strain.size(), 0.25f);
    normalise_strain_2d(strain.data(), shear.data(), lines, samples, 1, nullptr, quality.data(), 4);
    expect_all_finite(strain, "strain");
    expect_all_finite(quality, "quality");
    expect_all_finite(shear, "shear");
    for (int x = 0; x < lines; ++x) {
        const int k = x * samples + 7;
        if (x == 2) {
            EXPECT_EQ(strain[k], 0);
            EXPECT_EQ(quality[k], 0);
            EXPECT_EQ(shear[k], 0);
        } else {
            EXPECT_NEAR(strain[k], 1, 1e-4) << x;
        }
    }

    // A strain scale of 0 makes the disabled model's divisor infinite.
    std::vector<float> scaled(lines * samples, 0.5f), scaled_quality(scaled.size(), 1.0f);
    // The divisor is 0.01 / 0. Dividing by infinity would give strain 0 unaided, but the quality
    // factor m² x scale² would be infinity times 0, a NaN, so it has to be set to 0 explicitly.
    normalise_strain_2d(scaled.data(), nullptr, lines, samples, 0, nullptr, scaled_quality.data(), 10);
    for (size_t k = 0; k < scaled.size(); ++k) {
        ASSERT_EQ(scaled[k], 0);
        ASSERT_EQ(scaled_quality[k], 0);
    }
}

// The disabled model would give 0.04 x 100 = 4 here, so a result of 1 shows that an unknown number
// does not switch normalisation off.
TEST(NormaliseStrain, UnknownModelActsAsTheMean)
{
    std::vector<float> strain(lines * samples, 0.04f);
    normalise_strain_2d(strain.data(), nullptr, lines, samples, 1, nullptr, nullptr, 42);
    for (float v : strain)
        ASSERT_FLOAT_EQ(v, 1);
}
