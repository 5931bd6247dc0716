// The coarse lateral and elevational estimate between motor volumes: its block layout against
// hand-computed values, with and without a frame spacing, and the field that block matching of
// two speckle volumes moved sideways and along the sweep gives on the tracking grid.
#include "strain/coarse_volume_estimate.h"

#include "strain/displacement_search.h"
#include "tests/strain/speckle_field.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the coarse estimate between two volumes, first the layout derived from a geometry and
// then the grids written for it. `geometry` builds the input for both, and the fixture adds the
// size of the tracking grid. One field test matches rendered speckle; the others install a search
// that reports the same match everywhere, so that they show only which grids are written and what
// a missing frame spacing changes. A spacing of 0 also turns the elevational axis off, and the
// layout then has a single block one frame thick along the sweep.
motor_volume_geometry geometry(int samples, int sub_samples, int vectors, long frames, double spacing)
{
    motor_volume_geometry g;
    g.samples = samples;
    g.sample_rate = 40;
    g.sub_samples = sub_samples;
    g.vectors = vectors;
    g.vector_spacing = 0.03;
    g.hm = 7;
    g.frames_in_volume = frames;
    g.frame_spacing = spacing;
    g.elevational_axis = spacing > 0;
    return g;
}

TEST(coarse_volume_layout, follows_depth_vectors_and_frames)
{
    // Blocks, ranges and grid are counts of samples, vectors and frames, while `spacing` is in
    // centimetres. The initial block is about 1.3 cm along each axis: 43 vectors of 0.03 cm are
    // 1.29 cm and 26 frames of 0.05 cm are 1.3 cm. Without a frame spacing the third axis has no
    // length to convert, so it gets one frame, no search range and a spacing of 0.
    const struct {
        const char* what;
        motor_volume_geometry g;
        int initial_block[3], initial_range[3], growing_block[3], growing_range[3], grid[3];
        double spacing[3];
    } cases[] = {
        // Depth 1.925 cm over 200 sub-sampled samples, 128 vectors 0.3 mm apart, 32 frames 0.5 mm apart.
        {"frames 0.5 mm apart", geometry(1000, 200, 128, 32, 0.05), {135, 43, 26}, {19, 6, 4}, {45, 14, 9},
         {4, 1, 1}, {5, 9, 4}, {1.925 / 200 * 40.25, 0.03 * 14.375, 0.05 * (22.0 / 3 + 1)}},
        {"frames without spacing", geometry(1000, 200, 128, 32, 0), {135, 43, 1}, {19, 6, 0}, {45, 14, 1},
         {4, 1, 0}, {5, 9, 1}, {1.925 / 200 * 40.25, 0.03 * 14.375, 0}},
    };
    for (const auto& c : cases) {
        const coarse_volume_layout l = coarse_volume_layout_for(c.g);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(l.initial_block[a], c.initial_block[a]) << c.what << " axis " << a;
            EXPECT_EQ(l.initial_range[a], c.initial_range[a]) << c.what << " axis " << a;
            EXPECT_EQ(l.growing_block[a], c.growing_block[a]) << c.what << " axis " << a;
            EXPECT_EQ(l.growing_range[a], c.growing_range[a]) << c.what << " axis " << a;
            EXPECT_EQ(l.grid[a], c.grid[a]) << c.what << " axis " << a;
            EXPECT_NEAR(l.spacing[a], c.spacing[a], 1e-6) << c.what << " axis " << a;
        }
        // The steps are the same in both cases, so they do not depend on the frame spacing.
        EXPECT_EQ(l.initial_step[0], 8);
        EXPECT_EQ(l.initial_step[1], 2);
        EXPECT_EQ(l.initial_step[2], 1);
        EXPECT_EQ(l.growing_step[0], 4);
        EXPECT_EQ(l.growing_step[1], 2);
        EXPECT_EQ(l.growing_step[2], 1);
    }
}

class coarse_volume_estimate_test : public ::testing::Test {
protected:
    // The tracking grid is coarser than the envelope of 100 by 64 by 32: one point for every 5
    // samples, 2 vectors and 2 frames.
    void SetUp() override
    {
        g = geometry(500, 100, 64, 32, 0.05);
        g.heights = 20;
        g.cols = 32;
        g.planes = 16;
    }
    // Runs even when an ASSERT ends the test early, so a double does not stay installed for the
    // next test.
    void TearDown() override { install_displacement_search(nullptr); }

    // The cast comes first so that the whole product is formed in size_t; here it is 20 * 32 * 16
    // = 10240.
    std::size_t grid_points() const { return static_cast<std::size_t>(g.heights) * g.cols * g.planes; }

    motor_volume_geometry g;
};

TEST_F(coarse_volume_estimate_test, volumes_moved_sideways_and_along_the_sweep_give_their_shift_everywhere)
{
    // The earlier volume's speckle lies 2 vectors and 1 frame further on than the later one's.
    const int size[3] = {100, 64, 32};
    const std::vector<speckle_blob> blobs = make_blobs(size, 0.3, 8, 6);
    const std::vector<float> later = render_speckle(blobs, size);
    // Speckle at vector 30 of frame 10 in the later volume lies at vector 32 of frame 11 in the
    // earlier one, so the estimates must read +2 and +1, in vectors and frames rather than
    // centimetres.
    const std::vector<float> earlier = render_speckle(blobs, size, [](double q[3]) {
        q[1] += 2;
        q[2] += 1;
    });
    std::vector<float> lateral(grid_points(), -99.0f), elevational(grid_points(), -99.0f);
    ASSERT_TRUE(coarse_volume_estimate(later.data(), earlier.data(), g, lateral.data(), elevational.data()));
    for (std::size_t i = 0; i < grid_points(); ++i) {
        ASSERT_NEAR(lateral[i], 2.0f, 0.1f) << i;
        ASSERT_NEAR(elevational[i], 1.0f, 0.1f) << i;
    }
}

// Every point matches 3 vectors and 1 frame away.
class uniform_matches : public displacement_search {
public:
    // Makes the 3D match report failure although its result is filled in, so a caller that ignored
    // the return value would write 3 and 1 into the grids.
    bool fail = false;
    bool block_match_2d(const block_match_2d_request&, block_match_2d_result&) override { return false; }
    bool block_match_3d(const block_match_3d_request& r, block_match_3d_result& out) override
    {
        const std::size_t points = static_cast<std::size_t>(r.grid[0]) * r.grid[1] * r.grid[2];
        out.offsets.clear();
        // Each point has three offsets in the order samples, vectors, frames.
        for (std::size_t i = 0; i < points; ++i)
            out.offsets.insert(out.offsets.end(), {0, 3, 1});
        out.scores.assign(points, 0.9);
        return !fail;
    }
    bool estimate_displacement_2d(const float*, int, int, image_rect, float*, int, int, image_rect) override
    {
        return false;
    }
    bool estimate_displacement_3d(const float* coarse, const int[3], volume_box, float* output,
                                  const int output_size[3], volume_box) override
    {
        // The first coarse value can stand for the whole field because the matches are the same
        // everywhere.
        std::fill_n(output, static_cast<std::size_t>(output_size[0]) * output_size[1] * output_size[2], coarse[0]);
        return true;
    }
};

TEST_F(coarse_volume_estimate_test, only_the_grids_asked_for_are_written)
{
    std::vector<float> envelope(100 * 64 * 32, 1.0f);
    for (bool fail : {false, true}) {
        auto matches = std::make_unique<uniform_matches>();
        matches->fail = fail;
        install_displacement_search(std::move(matches));
        std::vector<float> lateral(grid_points(), -99.0f), elevational(grid_points(), -99.0f);
        // A null pointer marks the grid that is not wanted; the elevational grid is not passed
        // here and must still hold -99 afterwards.
        EXPECT_EQ(coarse_volume_estimate(envelope.data(), envelope.data(), g, lateral.data(), nullptr), !fail);
        // One point is enough to look at, since the double fills the whole output with one value.
        EXPECT_NEAR(lateral[7], fail ? -99.0f : 3.0f, 1e-3) << (fail ? "no search" : "lateral only");
        EXPECT_EQ(elevational[7], -99.0f);
        EXPECT_EQ(coarse_volume_estimate(envelope.data(), envelope.data(), g, nullptr, elevational.data()), !fail);
        EXPECT_NEAR(elevational[7], fail ? -99.0f : 1.0f, 1e-3) << (fail ? "no search" : "elevational only");
    }
}

TEST_F(coarse_volume_estimate_test, frames_without_a_spacing_are_not_coupled_along_the_sweep)
{
    // Both members are changed because `geometry` derived the flag from the spacing when the
    // fixture was set up; changing one alone would leave them contradicting each other.
    g.frame_spacing = 0;
    g.elevational_axis = false;
    install_displacement_search(std::make_unique<uniform_matches>());
    std::vector<float> envelope(100 * 64 * 32, 1.0f), lateral(grid_points(), -99.0f);
    // The double still reports an offset of one frame, which must not disturb the lateral value of
    // 3.
    ASSERT_TRUE(coarse_volume_estimate(envelope.data(), envelope.data(), g, lateral.data(), nullptr));
    for (float v : lateral)
        ASSERT_NEAR(v, 3.0f, 1e-3);
}

}  // namespace
