// One-dimensional mean, Gaussian and median filters: windows, edges, wrap-around, null
// samples and weights.
#include "strain/smoothing_filters_1d.h"

#include "tests/support/captured_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Zero marks a missing sample, so a 0 in an unweighted run below is a gap and not a measured
// value. Where weights are given to the mean filter, the weight decides instead.
constexpr float null_value = 0.0f;
const float nan_value = std::numeric_limits<float>::quiet_NaN();

// The size check is fatal and leaves this helper at once, so the loop cannot read past the shorter
// vector. A tolerance of 0 asks for exact equality.
void expect_floats(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

// Median of the window with the run extended by its end samples, non-null values only.
std::vector<float> naive_median(const std::vector<float>& x, int h)
{
    // Brute-force reference for the running median: each window is gathered and sorted anew. The
    // run must not be empty, since the clamp needs n - 1 >= 0, and must hold no NaN, which
    // std::sort cannot order.
    const int n = static_cast<int>(x.size());
    std::vector<float> out(n);
    for (int k = 0; k < n; ++k) {
        std::vector<float> w;
        for (int j = k - h; j <= k + h; ++j) {
            // Positions beyond the run repeat its end sample, so an end value can count several
            // times: with h = 1 output 0 reads x[0], x[0], x[1].
            const float v = x[std::clamp(j, 0, n - 1)];
            if (v != null_value)
                w.push_back(v);
        }
        std::sort(w.begin(), w.end());
        // More than h of the 2h + 1 positions must be valid, otherwise the output is null; a null
        // centre stays null whatever surrounds it. With an even number of valid values the upper
        // of the middle two is taken.
        out[k] = (x[k] == null_value || static_cast<int>(w.size()) <= h) ? null_value : w[w.size() / 2];
    }
    return out;
}

}  // namespace

TEST(MeanFilter1d, UnweightedAveragesTheNonNullSamplesOfTheCutOrWrappedWindow)
{
    struct mean_case {
        const char* name;
        std::vector<float> run;
        int half;
        bool wrap;
        std::vector<float> expected;
    };
    const mean_case cases[] = {
        {"half-width 0 keeps everything", {3, 0, 5, 7}, 0, false, {3, 0, 5, 7}},
        {"window cut at both ends", {2, 4, 6, 8}, 1, false, {3, 4, 6, 7}},
        {"null samples left out, all-null window stays null", {2, 0, 0, 0, 8}, 1, false, {2, 2, 0, 8, 8}},
        {"wrapped window reads the far end", {2, 4, 6, 8}, 1, true, {14.0f / 3, 4, 6, 16.0f / 3}},
        // A window of 7 over 3 samples: output 0 reads 0,1,2,0,1,2,0.
        {"wrapped window wider than the run", {1, 2, 4}, 3, true, {15.0f / 7, 16.0f / 7, 18.0f / 7}},
        {"wrapped window of twice the run", {1, 2, 4}, 6, true, {29.0f / 13, 30.0f / 13, 32.0f / 13}},
        {"negative half-width leaves the run", {1, 2, 4}, -1, false, {1, 2, 4}},
    };
    for (const mean_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> run = c.run;
        // Null weights select the unweighted mode, in which null samples are left out of sum and
        // count. A gap next to data is therefore filled: in {2, 0, 0, 0, 8} output 1 averages the
        // 2 alone, while output 2 sees only gaps and stays null.
        mean_filter_1d(run.data(), static_cast<int>(run.size()), 1, c.half, null_value, nullptr, c.wrap);
        expect_floats(run, c.expected, 1e-6f);
    }
}

TEST(MeanFilter1d, WeightedGivesTheWeightedMeanAndTheWindowWeight)
{
    // Both arrays are overwritten: the run with the weighted mean, the weights with the sum over
    // the window. Output 3 reads weights 0, 0, 3 and becomes 9 with weight 3.
    std::vector<float> run = {1, 3, 5, 7, 9};
    std::vector<float> weights = {1, 0, 0, 0, 3};
    mean_filter_1d(run.data(), 5, 1, 1, null_value, weights.data(), false);
    // Output 2's window has no weight: null value, weight 0. The null value itself is data.
    expect_floats(run, {1, 1, null_value, 9, 9}, 1e-6f);
    expect_floats(weights, {1, 1, 0, 3, 3}, 0);

    // Half-width 0 is not a plain copy once weights are given: the sample of weight 0 turns null,
    // whereas the unweighted filter kept everything.
    std::vector<float> alone = {4, 6};
    std::vector<float> alone_weights = {0, 2};
    mean_filter_1d(alone.data(), 2, 1, 0, null_value, alone_weights.data(), false);
    expect_floats(alone, {null_value, 6}, 0);
}

TEST(MeanFilter1d, FiltersOneRunOfAStridedImageOnly)
{
    // A column of a 3 x 4 image (stride 4): the other columns stay as they are.
    std::vector<float> image = {1, 10, 20, 30, 3, 11, 21, 31, 5, 12, 22, 32};
    // The pointer picks the column, the count is the number of rows and the stride the row length.
    // The samples 10, 11, 12 become 10.5, 11, 11.5 with the window cut at both ends.
    mean_filter_1d(image.data() + 1, 3, 4, 1, null_value, nullptr, false);
    expect_floats(image, {1, 10.5f, 20, 30, 3, 11, 21, 31, 5, 11.5f, 22, 32}, 1e-6f);
}

TEST(GaussianFilter1d, UsesTheKernelExpOfMinusDistanceOverSigmaSquared)
{
    // sigma 1: half-width 2, kernel e^-4, e^-1, 1, e^-1, e^-4.
    const double g[] = {std::exp(-4.0), std::exp(-1.0), 1, std::exp(-1.0), std::exp(-4.0)};
    const double full = g[0] + g[1] + g[2] + g[3] + g[4];
    std::vector<float> run(9, null_value);
    // The background is 0.5 because 0 would be null: the samples around the spike would then be
    // skipped and each window holding it would return the spike itself.
    std::fill(run.begin(), run.end(), 0.5f);
    run[4] = 1.5f;
    gaussian_filter_1d(run.data(), 9, 1, 1.0f, null_value, nullptr, false);
    // The spike stands 1 above the background, so each output is 0.5 plus its normalised kernel
    // value: full is about 1.772, which gives 1.064 here and 0.708 one sample on.
    EXPECT_NEAR(run[4], 0.5 + 1.0 / full, 1e-6);
    EXPECT_NEAR(run[5], 0.5 + g[1] / full, 1e-6);
    EXPECT_NEAR(run[6], 0.5 + g[0] / full, 1e-6);
    // Three samples away lies outside the half-width of 2, so the spike has no influence.
    EXPECT_NEAR(run[7], 0.5, 1e-6);

    // At the first sample only the kernel's right part is used, renormalised by its own sum.
    std::vector<float> ramp = {1, 2, 3, 4, 5, 6};
    gaussian_filter_1d(ramp.data(), 6, 1, 1.0f, null_value, nullptr, false);
    EXPECT_NEAR(ramp[0], (g[2] * 1 + g[3] * 2 + g[4] * 3) / (g[2] + g[3] + g[4]), 1e-6);
}

TEST(GaussianFilter1d, WeightedOutputWeightIsSquaredSumOverSumOfSquares)
{
    const double g[] = {std::exp(-4.0), std::exp(-1.0), 1, std::exp(-1.0), std::exp(-4.0)};
    double sum = 0, squares = 0;
    for (double v : g) {
        sum += v;
        squares += v * v;
    }
    std::vector<float> run = {2, 2, 2, 2, 2, 2, 2};
    std::vector<float> weights(7, 1.0f);
    gaussian_filter_1d(run.data(), 7, 1, 1.0f, null_value, weights.data(), false);
    EXPECT_NEAR(run[3], 2, 1e-6);
    // The output weight acts as an effective number of samples: about 1.772² / 1.271 = 2.47 for
    // unit weights. Output 3 is used because its window, samples 1 to 5, lies wholly inside the
    // run.
    EXPECT_NEAR(weights[3], sum * sum / squares, 1e-5);

    // The values are valid and nonzero, so only the missing weight can turn the outputs null.
    std::vector<float> empty = {1, 2, 3, 4, 5, 6, 7};
    std::vector<float> none(7, 0.0f);
    gaussian_filter_1d(empty.data(), 7, 1, 1.0f, null_value, none.data(), false);
    expect_floats(empty, std::vector<float>(7, null_value), 0);
    expect_floats(none, std::vector<float>(7, 0.0f), 0);
}

TEST(GaussianFilter1d, UnweightedSkipsNullSamples)
{
    // Positions 1 and 3 are null themselves yet take the value of their neighbour; positions 0 and
    // 4 have only null samples in reach and stay null.
    std::vector<float> run = {0, 0, 4, 0, 0};
    gaussian_filter_1d(run.data(), 5, 1, 0.5f, null_value, nullptr, false);
    // Every window holds the one valid sample 4 (half-width 1), so every output is 4.
    expect_floats(run, {null_value, 4, 4, 4, null_value}, 1e-6f);
}

TEST(GaussianFilter1d, UnusableSigmaLeavesTheRunAndSigmaZeroKeepsIt)
{
    // Negative, NaN and infinite sigmas must be refused with one warning each; zero is a legal
    // request for no smoothing and stays silent.
    for (float sigma : {-1.0f, nan_value, std::numeric_limits<float>::infinity(), 0.0f}) {
        SCOPED_TRACE(sigma);
        // A fresh capture for each sigma, so the counts do not add up over the loop.
        captured_log log;
        // The null sample and the weights are checked too: a filter that started work before
        // looking at sigma could fill the gap or replace the weights.
        std::vector<float> run = {1, 0, 3};
        std::vector<float> weights = {1, 1, 1};
        gaussian_filter_1d(run.data(), 3, 1, sigma, null_value, weights.data(), true);
        expect_floats(run, {1, 0, 3}, 0);
        expect_floats(weights, {1, 1, 1}, 0);
        EXPECT_EQ(log.count(wxLOG_Warning), sigma == 0.0f ? 0u : 1u);
    }
}

TEST(GaussianFilter1d, WrappedKernelWiderThanTheRunStaysInsideIt)
{
    // sigma 3: half-width 6 over 4 samples; a constant run stays constant.
    std::vector<float> run = {5, 5, 5, 5};
    // Uneven weights make the check stronger: the constant survives only if numerator and
    // denominator use the same wrapped weights.
    std::vector<float> weights = {1, 2, 1, 2};
    gaussian_filter_1d(run.data(), 4, 1, 3.0f, null_value, weights.data(), true);
    expect_floats(run, {5, 5, 5, 5}, 1e-5f);
}

TEST(MedianFilter1d, UnweightedTableOfCases)
{
    struct median_case {
        const char* name;
        std::vector<float> run;
        int half;
        std::vector<float> expected;
    };
    const median_case cases[] = {
        {"half-width 0 leaves the run", {3, 0, 1, 2}, 0, {3, 0, 1, 2}},
        {"run shorter than the half-width", {5, 1, 4}, 4, {5, 1, 4}},
        {"middle of three", {5, 1, 4, 9, 2}, 1, {5, 4, 4, 4, 2}},
        {"at most h valid values give null", {7, 0, 0, 8, 0}, 1, {7, 0, 0, 0, 0}},
        // Two valid values of three: the upper one (index N / 2 of the sorted valid values).
        {"null sample stays null", {1, 2, 0, 4, 5}, 1, {1, 2, 0, 5, 5}},
        {"run as long as the half-width repeats its ends", {1, 5}, 2, {1, 5}},
    };
    for (const median_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> run = c.run;
        // With half-width 1 over {5, 1, 4, 9, 2}, output 0 sorts 5, 5, 1 and gives 5, and output 4
        // sorts 9, 2, 2 and gives 2. The comparison is exact because a median picks a sample and
        // computes nothing.
        median_filter_1d(run.data(), static_cast<int>(run.size()), 1, c.half, null_value, nullptr);
        expect_floats(run, c.expected, 0);
    }
}

TEST(MedianFilter1d, RunningWindowEqualsSortingEachWindow)
{
    // The fixed seed repeats the same runs, and few distinct values give many duplicates, which a
    // running window must add and remove one at a time.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(0, 9);  // 0 is the null value: some samples are missing
    for (int half : {1, 2, 3, 5}) {
        std::vector<float> run(40);
        for (float& v : run)
            v = static_cast<float>(value(random));
        // Computed before the filter runs, since that overwrites the run.
        const std::vector<float> expected = naive_median(run, half);
        median_filter_1d(run.data(), 40, 1, half, null_value, nullptr);
        SCOPED_TRACE(half);
        expect_floats(run, expected, 0);
    }
}

TEST(MedianFilter1d, WeightedPicksWhereTheRunningWeightReachesHalf)
{
    // Window of output 2: values 1, 2, 3 with weights 1, 1, 6: total 8, half 4 reached at 3.
    std::vector<float> run = {9, 1, 3, 2, 9};
    std::vector<float> weights = {0, 1, 6, 1, 0};
    median_filter_1d(run.data(), 5, 1, 1, null_value, weights.data());
    EXPECT_EQ(run[2], 3);
    // The output carries the weight of the chosen sample, 6, and not the window's total of 8 as
    // the mean filter would.
    EXPECT_EQ(weights[2], 6);

    // All weights zero: the middle pair of the sorted window.
    std::vector<float> zero_run = {4, 8, 6};
    std::vector<float> zero_weights = {0, 0, 0};
    median_filter_1d(zero_run.data(), 3, 1, 1, null_value, zero_weights.data());
    // The ends repeat here as well: output 0 sorts 4, 4, 8 and gives 4, output 2 sorts 8, 6, 6 and
    // gives 6.
    expect_floats(zero_run, {4, 6, 6}, 0);
    expect_floats(zero_weights, {0, 0, 0}, 0);
}

TEST(MedianFilter1d, NanSampleLeavesTheWindowWhenItsPositionDoes)
{
    std::vector<float> run = {4, 1, nan_value, 7, 3, 8, 2, 6, 5, 9, 1, 4};
    // The reference needs a run without NaN, so a copy gets an ordinary value at that index.
    std::vector<float> clean = run;
    clean[2] = 1;  // only outputs whose windows miss index 2 are compared
    const std::vector<float> expected = naive_median(clean, 1);
    median_filter_1d(run.data(), 12, 1, 1, null_value, nullptr);
    // Outputs 1 to 3 read index 2, so 4 is the first output after the NaN has left. NaN equals
    // nothing, itself included, so a search by value would never find it and it would disturb
    // every later window.
    for (int k = 4; k < 12; ++k)
        EXPECT_EQ(run[k], expected[k]) << "at " << k;
}

TEST(MedianFilter1d, PairComparisonLooksAtTheValueOnly)
{
    struct pair_case {
        float a[2], b[2];
        int expected;
    };
    // Element 0 is the value and element 1 the weight. The weights are set to contradict the
    // values, so using them would flip a sign or break the tie; a NaN value is neither smaller nor
    // larger and yields 0.
    const pair_case cases[] = {
        {{1, 9}, {2, 0}, -1}, {{2, 0}, {1, 9}, 1}, {{3, 1}, {3, 5}, 0}, {{nan_value, 1}, {3, 1}, 0},
        {{3, 1}, {nan_value, 1}, 0},
    };
    for (const pair_case& c : cases)
        EXPECT_EQ(compare_value_weight_pairs(c.a, c.b), c.expected);
}
