// Windowed least-squares gradients in two and three dimensions: ramps, a naive reference
// fit, short windows and half-widths below 1.
#include "strain/least_squares_gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// With no weights given, this value also marks a missing sample on input; on output it stands
// where a window has no slope.
constexpr float null_value = 0.0f;

// A fit computed from scratch: Σ over the samples given as (u, x, t) of a window.
struct naive_fit {
    // The first five are sums over the fit weight v; the last three sum over 1 / t and serve only
    // weight().
    double w = 0, wu = 0, wuu = 0, wx = 0, wux = 0, uu_t = 0, u_t = 0, one_t = 0;

    void add(double u, double x, double t, bool weighted)
    {
        // A weighted fit takes t as it is. An unweighted one counts each sample with nonzero t as
        // 1, so t is then only a mask.
        const double v = (weighted || t == 0) ? t : 1;
        w += v; wu += v * u; wuu += v * u * u; wx += v * x; wux += v * u * x;
        if (t != 0) {
            uu_t += u * u / t; u_t += u / t; one_t += 1 / t;
        }
    }
    // The weighted sum of squared distances of u from its mean. It is 0 when the valid samples
    // share one u, so slope() needs at least two different ones.
    double spread() const { return wuu - wu * wu / w; }
    // For (u, x) = (0, 5) and (1, 7.5) with weight 1, the numerator is 7.5 - 12.5 * 1 / 2 = 1.25
    // and the spread 0.5, giving 2.5.
    double slope() const { return (wux - wx * wu / w) / spread(); }
    double weight(bool weighted) const
    {
        if (weighted)
            return spread();
        // The denominator below expands the sum of (u - m)² / t over the valid samples. If they
        // share one t, the result is that t, whatever the unit of u.
        const double m = wu / w;
        return spread() / (uu_t - 2 * m * u_t + m * m * one_t);
    }
};

void expect_relative(double actual, double expected, double tolerance, const char* what)
{
    EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::fabs(expected))) << what;
}

}  // namespace

TEST(LsGradient2d, RampGivesItsSlopeInBothLayoutsWeightedOrNot)
{
    struct ramp_case {
        bool rows_contiguous, with_weights, weighted;
        int half_along, half_across;
    };
    // The last case asks for a half-width of 0 along the fit, which has to act as 1. With weights
    // but no weighted flag, the slope uses the weights only as a mask.
    const ramp_case cases[] = {
        {true, false, false, 2, 0}, {false, false, false, 2, 0}, {true, true, true, 3, 1},
        {false, true, true, 1, 2},  {true, true, false, 4, 1},   {false, true, false, 0, 0},
    };
    const int samples = 30, lines = 5;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> weight(0.5f, 2.0f);
    for (const ramp_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows_contiguous << c.with_weights << c.weighted << c.half_along
                                        << c.half_across);
        std::vector<float> image(samples * lines), weights(samples * lines);
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < samples; ++j) {
                // With contiguous rows the samples of a line are adjacent; otherwise the lines
                // interleave and one step along the fit is 5 elements.
                const int k = c.rows_contiguous ? i * samples + j : i + j * lines;
                // Lines differ by an offset only where the fit stays within its line.
                image[k] = 0.25f * j + (c.half_across == 0 ? 2.0f * i : 0.0f) + 1;
                weights[k] = weight(random);
            }
        // The call overwrites image with the slope at each sample and returns one slope for the
        // whole image. The image starts at 1 and rises, so no input equals the null value.
        const float global = ls_gradient_2d(image.data(), samples, lines, c.half_along, c.half_across,
                                            c.rows_contiguous, c.weighted, null_value,
                                            c.with_weights ? weights.data() : nullptr);
        EXPECT_NEAR(global, 0.25f, 1e-5f);
        for (float v : image)
            ASSERT_NEAR(v, 0.25f, 1e-5f);
    }
}

TEST(LsGradient2d, PrefixSumsEqualANaiveWindowedFit)
{
    const int samples = 40, lines = 7, half_along = 3, half_across = 1;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f), weight(0.0f, 3.0f);
    for (bool weighted : {true, false}) {
        SCOPED_TRACE(weighted);
        std::vector<float> image(samples * lines), weights(samples * lines);
        for (size_t k = 0; k < image.size(); ++k) {
            image[k] = value(random);
            // 40 samples per line is a multiple of 5, so the masked samples fall in the same
            // columns of each line: 0, 5, 10 and so on.
            weights[k] = k % 5 == 0 ? 0.0f : weight(random);
        }
        // Filled before the call, because the call replaces both image and weights by its results.
        std::vector<float> expected(image.size()), expected_weight(image.size());
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < samples; ++j) {
                naive_fit fit;
                // At the borders the window is cut short, not padded: at a corner it has 2 lines
                // of 4 samples.
                for (int l = std::max(i - half_across, 0); l <= std::min(i + half_across, lines - 1); ++l)
                    for (int m = std::max(j - half_along, 0); m <= std::min(j + half_along, samples - 1); ++m)
                        fit.add(static_cast<double>(m) / half_along, image[l * samples + m], weights[l * samples + m],
                                weighted);
                expected[i * samples + j] = static_cast<float>(fit.slope() / half_along);
                // The weighted fit's weight stays in units of u, the half-width. The unweighted
                // ratio does not depend on that unit, so the factor of 9 is part of what the call
                // is expected to return.
                expected_weight[i * samples + j] =
                    static_cast<float>(fit.weight(weighted) * (weighted ? 1 : half_along * half_along));
            }
        ls_gradient_2d(image.data(), samples, lines, half_along, half_across, true, weighted, null_value,
                       weights.data());
        for (size_t k = 0; k < image.size(); ++k) {
            expect_relative(image[k], expected[k], 1e-4, "slope");
            expect_relative(weights[k], expected_weight[k], 1e-4, "weight");
        }
    }
}

TEST(LsGradient2d, ShortWindowsAndMissingSamples)
{
    // One line; weights mark samples 3 and 4 valid only. Half-width 1.
    std::vector<float> line = {9, 9, 9, 5, 7.5f, 9, 9};
    std::vector<float> weights = {0, 0, 0, 1, 1, 0, 0};
    ls_gradient_2d(line.data(), 7, 1, 1, 0, true, true, null_value, weights.data());
    // Windows with one valid sample: null value, weight 0; with the two adjacent ones: their difference.
    const float expected[] = {null_value, null_value, null_value, 2.5f, 2.5f, null_value, null_value};
    // The two valid samples lie half a step either side of their mean, so the spread is 2 * 0.25 =
    // 0.5.
    const float expected_weight[] = {0, 0, 0, 0.5f, 0.5f, 0, 0};
    for (int j = 0; j < 7; ++j) {
        EXPECT_FLOAT_EQ(line[j], expected[j]) << j;
        EXPECT_FLOAT_EQ(weights[j], expected_weight[j]) << j;
    }

    // Without weights a null sample stays null, and its neighbours fit around it.
    std::vector<float> gap = {1, 2, null_value, 4, 5};
    ls_gradient_2d(gap.data(), 5, 1, 1, 0, true, false, null_value, nullptr);
    // Sample 1 fits 1 and 2, sample 3 fits 4 and 5. A fit across the gap would also give 1, but
    // the gap itself is left null.
    const float expected_gap[] = {1, 1, null_value, 1, 1};
    for (int j = 0; j < 5; ++j)
        EXPECT_FLOAT_EQ(gap[j], expected_gap[j]) << j;
}

TEST(LsGradient2d, HalfWidthBelowOneAlongTheFitCountsAsOne)
{
    // Both values must give the fit of half-width 1, which is 2 at the ends as well. With a single
    // line the two layouts coincide, so the layout flag does not matter here.
    for (int half : {0, -3}) {
        std::vector<float> line = {1, 3, 5, 7};
        std::vector<float> weights = {1, 1, 1, 1};
        const float global = ls_gradient_2d(line.data(), 4, 1, half, 0, false, false, null_value, weights.data());
        EXPECT_FLOAT_EQ(global, 2);
        for (int j = 0; j < 4; ++j) {
            EXPECT_FLOAT_EQ(line[j], 2) << j;
            EXPECT_TRUE(std::isfinite(weights[j])) << j;
        }
    }
}

TEST(LsGradient3d, RampAlongEachAxisGivesItsSlope)
{
    const int nx = 9, ny = 12, nz = 7;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> weight(0.5f, 2.0f);
    const float slope[3] = {0.5f, -1.25f, 2.0f};
    for (int axis = 0; axis < 3; ++axis)
        for (int variant = 0; variant < 3; ++variant) {  // unweighted, weighted, weights as a mask
            SCOPED_TRACE(testing::Message() << "axis " << axis << " variant " << variant);
            std::vector<float> volume(nx * ny * nz), weights(volume.size());
            size_t k = 0;
            for (int z = 0; z < nz; ++z)
                for (int y = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x, ++k) {
                        const int p[3] = {x, y, z};
                        // The offset keeps the falling ramp off the null value: along y it passes
                        // from 0.75 at y = 5 to -0.5 at y = 6.
                        volume[k] = 7 + slope[axis] * p[axis];
                        weights[k] = weight(random);
                    }
            const float global = ls_gradient_3d(volume.data(), nx, ny, nz, 2, 3, 1, axis, null_value, variant == 1,
                                                variant == 0 ? nullptr : weights.data());
            EXPECT_NEAR(global, slope[axis], 1e-5f);
            for (float v : volume)
                ASSERT_NEAR(v, slope[axis], 1e-5f);
        }
}

TEST(LsGradient3d, BoxSumsEqualANaiveFitAndHalfWidthsAreCut)
{
    const int nx = 6, ny = 5, nz = 4, hx = 9, hy = 1, hz = 2;  // hx beyond the volume: cut to nx - 1
    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(-5.0f, 5.0f), weight(0.1f, 2.0f);
    std::vector<float> volume(nx * ny * nz), weights(volume.size());
    for (size_t k = 0; k < volume.size(); ++k) {
        volume[k] = value(random);
        weights[k] = weight(random);
    }
    std::vector<float> expected(volume.size()), expected_weight(volume.size());
    const auto at = [&](int x, int y, int z) { return x + nx * (y + ny * z); };
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                naive_fit fit;
                // Windows are cut at the volume's ends in z and y. In x a half-width of 5 or more
                // already spans the 6 samples from any x, so a runs over the full row.
                for (int c = std::max(z - hz, 0); c <= std::min(z + hz, nz - 1); ++c)
                    for (int b = std::max(y - hy, 0); b <= std::min(y + hy, ny - 1); ++b)
                        for (int a = 0; a < nx; ++a)
                            fit.add(c + 1, volume[at(a, b, c)], weights[at(a, b, c)], false);
                // Here u counts in samples, so the slope needs no scaling, and the constant offset
                // in u changes neither slope nor weight.
                expected[at(x, y, z)] = static_cast<float>(fit.slope());
                expected_weight[at(x, y, z)] = static_cast<float>(fit.weight(false));
            }
    ls_gradient_3d(volume.data(), nx, ny, nz, hx, hy, hz, 2, null_value, false, weights.data());
    for (size_t k = 0; k < volume.size(); ++k) {
        expect_relative(volume[k], expected[k], 1e-4, "slope");
        expect_relative(weights[k], expected_weight[k], 1e-4, "weight");
    }
}

TEST(LsGradient3d, OneValidSampleGivesNullAndTwoGiveTheirDifference)
{
    // A 1 x 4 x 1 column along y: only y = 1 and 2 carry weight.
    std::vector<float> volume = {3, 4, 6.5f, 8};
    std::vector<float> weights = {0, 1, 1, 0};
    ls_gradient_3d(volume.data(), 1, 4, 1, 0, 1, 0, 1, null_value, true, weights.data());
    // Windows at the ends hold one valid sample each; the inner two hold both, one step apart, so
    // 6.5 - 4 = 2.5.
    const float expected[] = {null_value, 2.5f, 2.5f, null_value};
    for (int j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(volume[j], expected[j]) << j;
    EXPECT_EQ(weights[0], 0);

    std::vector<float> single = {3};
    // Half-widths of 1 are cut to 0 in a volume of one sample, which leaves nothing to fit.
    ls_gradient_3d(single.data(), 1, 1, 1, 1, 1, 1, 0, null_value, false, nullptr);
    EXPECT_EQ(single[0], null_value);
}
