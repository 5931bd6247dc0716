// The coarse lateral estimate: block layout, score weights, and the regularised field from a
// block-matching double and from the block matcher itself.
#include "strain/coarse_lateral_estimate.h"

#include "strain/displacement_search.h"
#include "tests/strain/speckle_field.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Exercises the coarse lateral estimate from the inside out: first the block sizes derived from
// the image shape, then the scores turned into weights, then the lateral field itself. The field
// tests differ in which displacement search is installed: a double with known offsets, one that
// reports failure, or none, in which case real speckle is matched. The installed search is shared
// state that outlives a test, so each test that installs a double ends by installing nullptr.
TEST(coarse_lateral_layout, blocks_follow_the_image_shape)
{
    const struct {
        const char* what;
        int samples, vectors;
        int blocks_along_depth;
    } cases[] = {
        {"deep and narrow", 4000, 64, 36},
        {"shallow and wide", 500, 256, 1},
        {"very shallow: never fewer than one", 100, 256, 1},
        {"ordinary", 1000, 127, 5},
    };
    // The third argument is the length after keeping every fifth sample: 1000 samples give 999 / 5
    // + 1 = 200, and 100 samples give 20.
    for (const auto& c : cases)
        EXPECT_EQ(coarse_layout(c.samples, 40.0, (c.samples - 1) / 5 + 1, c.vectors, 0.03, 7).blocks_along_depth,
                  c.blocks_along_depth)
            << c.what;

    const coarse_block_layout l = coarse_layout(1000, 40.0, 200, 127, 0.03, 7);
    // At 1.925 / 200 = 0.0096 cm a sample and 0.03 cm a vector, the blocks below are nearly square
    // in centimetres: 135 samples are 1.30 cm and 43 vectors 1.29 cm. The search ranges match in
    // the same way, 19 samples being 0.18 cm and 6 vectors 0.18 cm.
    EXPECT_NEAR(l.depth_cm, 1.925f, 1e-5);
    EXPECT_EQ(l.initial_block[0], 135);
    EXPECT_EQ(l.initial_block[1], 43);
    EXPECT_EQ(l.initial_range[0], 19);
    EXPECT_EQ(l.initial_range[1], 6);
    EXPECT_EQ(l.growing_block[0], 45);
    EXPECT_EQ(l.growing_block[1], 14);
    EXPECT_EQ(l.growing_range[0], 4);
    EXPECT_EQ(l.growing_range[1], 1);
    EXPECT_EQ(l.initial_step[0], 4);
    EXPECT_EQ(l.growing_step[0], 2);
    // The spacings are fractional counts of sub-samples and vectors: five blocks 40.25 apart span
    // 161 of the 200 samples.
    EXPECT_FLOAT_EQ(l.axial_spacing, 40.25f);
    EXPECT_FLOAT_EQ(l.lateral_spacing, 14.25f);
}

TEST(coarse_lateral_layout, scores_become_weights)
{
    // The expected weights follow score / (1 - score), held between 1e-5 and 1e5: 0.9 gives 0.9 /
    // 0.1 = 9. The limits matter at a score of 1, where the quotient has no value, and at scores
    // of 0 or less, which would otherwise give a zero or negative weight.
    const struct {
        double score;
        float weight;
    } cases[] = {{0.0, 1e-5f}, {-1.0, 1e-5f}, {0.5, 1.0f}, {0.9, 9.0f}, {0.99998, 49999.0f}, {0.99999, 1e5f}, {1.0, 1e5f}};
    for (const auto& c : cases)
        EXPECT_NEAR(block_weight(c.score), c.weight, c.weight * 1e-3) << c.score;
}

// Every block matches 3 vectors to the side except one with score 0 and a wild offset; the
// interpolation copies the nearest block.
class block_matching_double : public displacement_search {
public:
    // Holds the grid of the last request, so that a test can check how many blocks the estimate
    // asked for.
    int grid[2] = {0, 0};
    bool block_match_2d(const block_match_2d_request& request, block_match_2d_result& result) override
    {
        grid[0] = request.grid[0];
        grid[1] = request.grid[1];
        const int blocks = grid[0] * grid[1];
        result.positions.assign(blocks, 0);
        result.offsets.assign(2 * blocks, 3);
        result.scores.assign(blocks, 0.9);
        // On the 5 by 9 grid this is 2 + 5 * 4 = 22, the middle row of the middle column, so the
        // bad block has good neighbours on all sides.
        const int outlier = grid[0] / 2 + grid[0] * 4;
        // Offsets come in pairs with the sideways one second; only that one is made wild.
        result.offsets[2 * outlier + 1] = -10;
        result.scores[outlier] = 0;
        return true;
    }
    bool block_match_3d(const block_match_3d_request&, block_match_3d_result&) override { return false; }
    bool estimate_displacement_3d(const float*, const int[3], volume_box, float*, const int[3], volume_box) override
    {
        return false;
    }
    // Integer division picks the nearest block and stays inside the grid: with 5 coarse samples
    // and 25 output samples, s = 24 gives 24 * 5 / 25 = 4. Without any smoothing here, a wild
    // value left in the coarse field would show up in the output.
    bool estimate_displacement_2d(const float* coarse, int coarse_samples, int coarse_vectors, image_rect,
                                  float* output, int output_samples, int output_vectors, image_rect) override
    {
        for (int v = 0; v < output_vectors; ++v)
            for (int s = 0; s < output_samples; ++s)
                output[s + output_samples * v] =
                    coarse[s * coarse_samples / output_samples + coarse_samples * (v * coarse_vectors / output_vectors)];
        return true;
    }
};

TEST(coarse_lateral_estimate, an_unmatched_block_follows_its_neighbours)
{
    auto matcher = std::make_unique<block_matching_double>();
    // Taken before the move below, which leaves `matcher` empty; it is read only while the double
    // is still installed.
    block_matching_double* seen = matcher.get();
    install_displacement_search(std::move(matcher));
    const coarse_block_layout l = coarse_layout(1000, 40.0, 200, 127, 0.03, 7);
    std::vector<float> envelope(200 * 127, 1.0f), lateral(25 * 127, -99.0f);
    ASSERT_TRUE(coarse_lateral_estimate(envelope.data(), envelope.data(), 200, 127, l, 0.03, lateral.data(), 25, 127));
    EXPECT_EQ(seen->grid[0], 5);
    EXPECT_EQ(seen->grid[1], 9);
    // The bad block's weight is 1e-5 against 9 for its neighbours, so the regularised field has to
    // take its value from them rather than from the offset of -10.
    for (float v : lateral)
        ASSERT_NEAR(v, 3.0f, 0.1f);
    install_displacement_search(nullptr);
}

// A search that cannot run: the regions do not match.
class failing_search : public block_matching_double {
public:
    bool block_match_2d(const block_match_2d_request&, block_match_2d_result&) override { return false; }
};

// The output starts at -99, a value no match gives, so that any write before the failure is
// noticed would show.
TEST(coarse_lateral_estimate, without_a_search_the_image_is_untouched)
{
    install_displacement_search(std::make_unique<failing_search>());
    const coarse_block_layout l = coarse_layout(1000, 40.0, 200, 127, 0.03, 7);
    std::vector<float> envelope(200 * 127, 1.0f), lateral(25 * 127, -99.0f);
    EXPECT_FALSE(coarse_lateral_estimate(envelope.data(), envelope.data(), 200, 127, l, 0.03, lateral.data(), 25, 127));
    for (float v : lateral)
        ASSERT_EQ(v, -99.0f);
    install_displacement_search(nullptr);
}

TEST(coarse_lateral_estimate, the_block_matcher_finds_a_sideways_move_of_the_envelope)
{
    // The reference is the current envelope moved 3 vectors sideways, samples fastest.
    const int size[3] = {200, 127, 1};
    const std::vector<speckle_blob> blobs = make_blobs(size, 1.0, 4);
    const std::vector<float> current = render_speckle(blobs, size);
    // This fixes the sign: speckle at vector 50 of the current image lies at vector 53 of the
    // reference, and the estimate must read +3.
    const std::vector<float> reference = render_speckle(blobs, size, [](double q[3]) { q[1] += 3; });
    install_displacement_search(nullptr);
    const coarse_block_layout l = coarse_layout(1000, 40.0, 200, 127, 0.03, 7);
    std::vector<float> lateral(25 * 127, -99.0f);
    ASSERT_TRUE(coarse_lateral_estimate(current.data(), reference.data(), 200, 127, l, 0.03, lateral.data(), 25, 127));
    for (float v : lateral)
        ASSERT_NEAR(v, 3.0f, 0.05f);
}

}  // namespace
