// Finite-difference gradients and the inverse variances they carry.
#include "strain/difference_gradient.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DifferenceGradient, TableOfLines)
{
    struct line_case {
        const char* name;
        std::vector<float> values, weights, gradient, weight;
    };
    const line_case cases[] = {
        {"ends and interior", {1, 3, 7, 8}, {1, 1, 1, 1}, {2, 3, 2.5f, 1}, {0.5f, 2, 2, 0.5f}},
        {"a neighbour without weight zeroes the sample",
         {1, 3, 7, 8}, {1, 0, 1, 1}, {0, 3, 0, 1}, {0, 2, 0, 0.5f}},
        {"a valid sample between invalid ones gets nothing", {5, 6, 7}, {0, 4, 0}, {0, 0, 0}, {0, 0, 0}},
        {"a line of one sample has no difference", {5}, {2}, {0}, {0}},
        {"two samples", {2, 5}, {1, 3}, {3, 3}, {0.75f, 0.75f}},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values = c.values, weights = c.weights;
        difference_gradient_2d(values.data(), static_cast<int>(values.size()), 1, weights.data());
        for (size_t j = 0; j < values.size(); ++j) {
            EXPECT_FLOAT_EQ(values[j], c.gradient[j]) << j;
            EXPECT_FLOAT_EQ(weights[j], c.weight[j]) << j;
        }
    }
}

TEST(DifferenceGradient, WeightsAreTheInverseVariancesOfTheDifferences)
{
    // Sample variances 0.5, 2, 0.25, 4: a difference has the sum of its two variances,
    // the halved central difference a quarter of it.
    const float variance[] = {0.5f, 2, 0.25f, 4};
    std::vector<float> values = {1, 2, 4, 8};
    std::vector<float> weights(4);
    for (int j = 0; j < 4; ++j)
        weights[j] = 1 / variance[j];
    difference_gradient_2d(values.data(), 4, 1, weights.data());
    EXPECT_FLOAT_EQ(weights[0], 1 / (variance[0] + variance[1]));
    EXPECT_FLOAT_EQ(weights[1], 1 / ((variance[0] + variance[2]) / 4));
    EXPECT_FLOAT_EQ(weights[2], 1 / ((variance[1] + variance[3]) / 4));
    EXPECT_FLOAT_EQ(weights[3], 1 / (variance[2] + variance[3]));
}

TEST(DifferenceGradient, ResultIsTheWeightedMeanAndVolumesRunLineByLine)
{
    // Two lines of a ramp with slopes 1 and 3; all weights 1: weights 0.5, 2, 2, 0.5 per line.
    std::vector<float> image = {0, 1, 2, 3, 0, 3, 6, 9};
    std::vector<float> weights(8, 1.0f);
    std::vector<float> volume = image, volume_weights = weights;
    EXPECT_FLOAT_EQ(difference_gradient_2d(image.data(), 4, 2, weights.data()), 2);
    // The same data as 2 lines x 1 frame... and as 1 line x 2 frames.
    EXPECT_FLOAT_EQ(difference_gradient_3d(volume.data(), 4, 1, 2, volume_weights.data()), 2);
    EXPECT_EQ(volume, image);

    std::vector<float> none = {1, 2, 3};
    std::vector<float> zero(3, 0.0f);
    EXPECT_EQ(difference_gradient_2d(none.data(), 3, 1, zero.data()), 0);
}
