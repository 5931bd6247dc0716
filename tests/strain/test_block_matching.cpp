// Block search and grid matching on speckle images moved by known amounts: whole-sample
// shifts, shifts only the wide seed searches reach, a decorrelated patch, noise, a compression
// and a moved volume, with the search's own edge cases.
#include "strain/block_matching.h"
#include "strain/block_search.h"
#include "strain/grid_resampling.h"
#include "tests/strain/speckle_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Two images of equal size stored row by row: in a flat pair, sample (x, y) is at y * size[0] + x.
struct shifted_pair {
    int size[3];
    std::vector<float> first, second;
};

// The second image is the first with every blob moved by (dx, dy, dz).
shifted_pair shifted_speckle(int w, int h, int d, int dx, int dy, int dz, unsigned seed = 3)
{
    shifted_pair p{{w, h, d}, {}, {}};
    // Both images are rendered from this one list, so they show the same speckle and differ only
    // in position. Volumes use a lower density than flat images.
    const std::vector<speckle_blob> blobs = make_blobs(p.size, d > 1 ? 0.3 : 1.0, seed);
    p.first = render_speckle(blobs, p.size);
    // Moves the blobs, not the sampling grid: what lies at x in the first image lies at x + dx in
    // the second, so the expected displacement is +dx.
    p.second = render_speckle(blobs, p.size, [&](double q[3]) {
        q[0] += dx;
        q[1] += dy;
        q[2] += dz;
    });
    return p;
}

srect whole(const shifted_pair& p)
{
    // Right and bottom are exclusive, so the image size serves directly as the far corner.
    return {0, 0, static_cast<std::int16_t>(p.size[0]), static_cast<std::int16_t>(p.size[1])};
}

// Wide seeds sub-sampled along x, narrow growth, as the strain pipeline sets them up.
grid_match_settings grid_2d(int nodes_x, int nodes_y, int seed_range_x = 12, int seed_range_y = 6)
{
    // Seeds search far with a large block; growth only corrects a displacement taken from a
    // neighbour, by at most 3 samples along x and 2 along y. Fields not set here, such as
    // seed_step[1], keep the defaults of the struct.
    grid_match_settings s;
    s.seed_block[0] = 41;
    s.seed_block[1] = 15;
    s.seed_range[0] = seed_range_x;
    s.seed_range[1] = seed_range_y;
    s.seed_step[0] = 4;
    s.growth_block[0] = 21;
    s.growth_block[1] = 9;
    s.growth_range[0] = 3;
    s.growth_range[1] = 2;
    s.growth_step[0] = 2;
    s.nodes[0] = nodes_x;
    s.nodes[1] = nodes_y;
    return s;
}

grid_match_result match_2d(const shifted_pair& p, const grid_match_settings& s)
{
    grid_match_result r;
    // A failed expectation does not stop the test, so after a refusal the callers go on with an
    // empty result, for which nodes_at returns 0.
    EXPECT_TRUE(block_match_2d(p.first.data(), p.size[0], p.size[1], whole(p), p.second.data(), p.size[0],
                               p.size[1], whole(p), s, r));
    return r;
}

int nodes_at(const grid_match_result& r, int axes, const std::vector<int>& shift)
{
    // Counts the nodes whose displacement equals the shift on every axis. Displacements are packed
    // per node, axis a of node n at axes * n + a, and shift must hold at least that many axes.
    int exact = 0;
    for (std::size_t n = 0; n < r.scores.size(); ++n) {
        bool same = true;
        for (int a = 0; a < axes; ++a)
            same = same && r.displacements[axes * n + a] == shift[a];
        exact += same;
    }
    return exact;
}

TEST(block_search, finds_whole_sample_shifts_through_coarse_to_fine_passes)
{
    // Shifts such as -7 and 5 with a step of 4 are no whole number of steps, neither from the
    // block's own position nor from the region's edge, so the coarse pass alone cannot land on
    // them and a finer one has to finish the search.
    const struct {
        int dx, dy, step_x, step_y;
    } cases[] = {{0, 0, 1, 1}, {6, 0, 4, 1}, {-7, 3, 4, 1}, {5, -2, 4, 2}, {3, 3, 4, 4}, {-1, -4, 2, 2}};
    for (const auto& c : cases) {
        const shifted_pair p = shifted_speckle(120, 60, 1, c.dx, c.dy, 0);
        const srect block{40, 20, 71, 41};
        // Leaves the 31 by 21 block 10 samples of travel on each side, enough for the largest
        // shift of 7.
        const srect search{30, 10, 81, 51};
        std::int16_t best[2] = {-1, -1};
        double score = -2;
        block_search_2d(p.second.data(), 120, 60, search, p.first.data(), 120, 60, block, c.step_x, c.step_y, best,
                        score);
        // The search reports the top left corner of the match in the second image, not a
        // displacement, hence the block's own corner is added.
        EXPECT_EQ(best[0], 40 + c.dx) << c.dx << "," << c.dy << " steps " << c.step_x << "," << c.step_y;
        EXPECT_EQ(best[1], 20 + c.dy) << c.dx << "," << c.dy << " steps " << c.step_x << "," << c.step_y;
        EXPECT_NEAR(score, 1.0, 1e-6);
    }
}

TEST(block_search, edge_cases_of_the_search_region)
{
    const shifted_pair p = shifted_speckle(64, 32, 1, 2, 1, 0);
    // A constant image has no variance, so its normalised correlation would divide by zero.
    std::vector<float> flat(64 * 32, 5.0f);
    const struct {
        const char* what;
        const float* block_image;
        srect search, block;
        int step_x, step_y;
        std::int16_t x, y;  // -1: untouched
        double score;       // NaN: a correlation below 1
    } cases[] = {
        // One candidate only: the block fills the clipped search region.
        {"block as large as the region", p.first.data(), {10, 5, 31, 16}, {10, 5, 31, 16}, 4, 1, 10, 5, NAN},
        {"region clipped to the block's size", p.first.data(), {-5, -5, 21, 11}, {0, 0, 21, 11}, 4, 2, 0, 0, NAN},
        // A flat block correlates with nothing: the first candidate of the last pass, score 0.
        {"flat block, one pass", flat.data(), {8, 4, 40, 20}, {20, 8, 31, 15}, 1, 1, 8, 4, 0.0},
        {"flat block, three passes", flat.data(), {8, 4, 40, 20}, {20, 8, 31, 15}, 4, 1, 8, 4, 0.0},
        // Nothing to search: the position and score stay as they were.
        {"block wider than the region", p.first.data(), {10, 5, 20, 25}, {10, 5, 21, 15}, 1, 1, -1, -1, -2.0},
        {"empty block", p.first.data(), {10, 5, 40, 25}, {30, 8, 30, 15}, 1, 1, -1, -1, -2.0},
        {"region outside the image", p.first.data(), {70, 5, 90, 25}, {10, 5, 15, 15}, 1, 1, -1, -1, -2.0},
    };
    for (const auto& c : cases) {
        // Starting values that no search produces: corners here are never negative and a
        // correlation is at least -1, so -1 and -2 afterwards mean the outputs were not written.
        std::int16_t best[2] = {-1, -1};
        double score = -2;
        block_search_2d(p.second.data(), 64, 32, c.search, c.block_image, 64, 32, c.block, c.step_x, c.step_y, best,
                        score);
        EXPECT_EQ(best[0], c.x) << c.what;
        EXPECT_EQ(best[1], c.y) << c.what;
        // NAN marks the cases with a single candidate. It sits at the unshifted place while the
        // speckle moved by (2, 1), so the score must have been written, hence above -1, but cannot
        // be a perfect match.
        if (std::isnan(c.score)) {
            EXPECT_GT(score, -1.0) << c.what;
            EXPECT_LT(score, 0.999) << c.what;
        } else {
            EXPECT_EQ(score, c.score) << c.what;
        }
    }
}

TEST(block_search, samples_that_are_not_numbers_score_nothing_and_the_match_is_still_found)
{
    shifted_pair p = shifted_speckle(80, 40, 1, 3, 2, 0);
    // A few candidates read samples that are not finite; the true match does not.
    p.second[12 * 80 + 20] = std::numeric_limits<float>::quiet_NaN();
    // The true match covers x 23 to 53 and y 12 to 27. The NaN at (20, 12) and this infinity at
    // (58, 8) lie inside the search region but outside the match, so only wrong candidates read
    // them.
    p.second[8 * 80 + 58] = -std::numeric_limits<float>::infinity();
    std::int16_t best[2] = {-1, -1};
    double score = -2;
    block_search_2d(p.second.data(), 80, 40, {14, 6, 60, 34}, p.first.data(), 80, 40, {20, 10, 51, 26}, 4, 1, best,
                    score);
    EXPECT_EQ(best[0], 23);
    EXPECT_EQ(best[1], 12);
    EXPECT_NEAR(score, 1.0, 1e-6);
    // A block of which every candidate's correlation is undefined: the first candidate, score 0.
    std::vector<float> broken(80 * 40, std::numeric_limits<float>::quiet_NaN());
    // best and score still hold the match found above, so the expected corner (14, 6) of the
    // region and the score 0 show that they are overwritten even when no candidate has a defined
    // correlation.
    block_search_2d(p.second.data(), 80, 40, {14, 6, 60, 34}, broken.data(), 80, 40, {20, 10, 51, 26}, 1, 1, best,
                    score);
    EXPECT_EQ(best[0], 14);
    EXPECT_EQ(best[1], 6);
    EXPECT_EQ(score, 0.0);
}

TEST(block_search, a_volume_block_is_found_at_its_shift)
{
    const shifted_pair p = shifted_speckle(40, 36, 30, 3, -2, 2);
    std::int16_t best[3] = {0, 0, 0};
    double score = 0;
    // Boxes list the low corner first, then the exclusive high corner. The block at (12, 12, 10)
    // can travel from -7 to 10 along x, -7 to 8 along y and -5 to 6 along z, so its shift (3, -2,
    // 2) is within reach.
    block_search_3d(p.second.data(), 40, 36, 30, {5, 5, 5, 35, 31, 25}, p.first.data(), 40, 36, 30,
                    {12, 12, 10, 25, 23, 19}, 4, 2, 1, best, score);
    EXPECT_EQ(best[0], 15);
    EXPECT_EQ(best[1], 10);
    EXPECT_EQ(best[2], 12);
    EXPECT_NEAR(score, 1.0, 1e-6);
}

TEST(block_match_2d, whole_sample_shifts_are_exact_at_every_node)
{
    for (const std::vector<int>& shift : std::vector<std::vector<int>>{{0, 0}, {3, -2}, {-5, 4}, {7, 1}}) {
        const shifted_pair p = shifted_speckle(200, 96, 1, shift[0], shift[1], 0);
        const grid_match_result r = match_2d(p, grid_2d(5, 9));
        ASSERT_EQ(r.scores.size(), 45u);
        EXPECT_EQ(nodes_at(r, 2, shift), 45) << shift[0] << "," << shift[1];
        // Centres spread evenly with margins of (W - N) / 2N at both ends.
        EXPECT_EQ(r.centres[0], 19);
        // The margins are (200 - 5) / 10 = 19.5, cut to 19, and (96 - 9) / 18 = 4.8, cut to 4. The
        // last of the 45 nodes mirrors the first, at (180, 91).
        EXPECT_EQ(r.centres[2 * 44], 200 - 19 - 1);
        EXPECT_EQ(r.centres[2 * 44 + 1], 96 - 4 - 1);
    }
}

TEST(block_match_2d, most_nodes_stay_exact_at_twenty_decibels)
{
    shifted_pair p = shifted_speckle(240, 120, 1, 4, -3, 0, 11);
    // A tenth of the signal's deviation is an amplitude ratio of 10, that is 20 dB.
    const double noise = standard_deviation(p.first) / 10;
    add_noise(p.first, noise, 1);
    add_noise(p.second, noise, 2);
    const grid_match_result r = match_2d(p, grid_2d(9, 9));
    // 0.9 * 81 = 72.9, so at least 73 nodes must be exact; the noise may spoil the rest.
    EXPECT_GT(nodes_at(r, 2, {4, -3}), 0.9 * 81);
}

TEST(block_match_2d, a_shift_only_the_widest_seeds_reach_spreads_to_every_node)
{
    // Seed ranges are a third, two thirds and all of 15 from left to right; growth reaches 3.
    const shifted_pair p = shifted_speckle(200, 96, 1, 9, 0, 0);
    // The leftmost seeds reach 5 samples, and a growth step adds 3, still short of 9. Those nodes
    // can only be exact if the displacement spreads to them from seeds further right.
    const grid_match_result r = match_2d(p, grid_2d(9, 9, 15, 3));
    EXPECT_EQ(nodes_at(r, 2, {9, 0}), 81);
}

TEST(block_match_2d, seed_ranges_grow_by_a_third_per_seed_column)
{
    const struct {
        const char* what;
        int nodes_x, shift;
        bool found;
    } cases[] = {
        {"one node searches a third of the range", 1, 3, true},
        {"one node does not reach further", 1, 5, false},
        // Towards the left: a block shifted right would leave the image at the last column.
        {"three columns: the last reaches the whole range", 3, -8, true},
    };
    for (const auto& c : cases) {
        const shifted_pair p = shifted_speckle(150, 40, 1, c.shift, 0, 0);
        grid_match_settings s = grid_2d(c.nodes_x, 1, 9, 0);
        // With no growth range a node can take over a displacement but not correct it, so the
        // outcome shows the reach of the seeds alone. For a range of 9 that is 3, 6 and 9 from
        // left to right: one node finds 3 but not 5, and of three columns only the last reaches
        // -8.
        s.growth_range[0] = s.growth_range[1] = 0;
        const grid_match_result r = match_2d(p, s);
        // For the case that must fail, any count other than nodes_x will do; the next line still
        // demands a score for each node.
        EXPECT_EQ(nodes_at(r, 2, {c.shift, 0}) == c.nodes_x, c.found) << c.what;
        EXPECT_EQ(r.scores.size(), static_cast<std::size_t>(c.nodes_x));
    }
}

TEST(block_match_2d, a_decorrelated_patch_around_a_seed_spoils_no_node_outside_it)
{
    const int size[3] = {240, 120, 1};
    const std::vector<speckle_blob> blobs = make_blobs(size, 1.0, 5), other = make_blobs(size, 1.0, 6);
    shifted_pair p{{240, 120, 1}, render_speckle(blobs, size), {}};
    auto shift = [](double q[3]) {
        q[0] += 5;
        q[1] += 2;
    };
    p.second = render_speckle(blobs, size, shift);
    // The second image around the centre seed is unrelated speckle.
    const std::vector<float> unrelated = render_speckle(other, size);
    // Half-open bounds in the second image. The patch is centred on (125, 61), close to where the
    // middle of the image at (120, 60) lands after the shift of (5, 2).
    const int x0 = 90, x1 = 160, y0 = 40, y1 = 82;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            p.second[y * 240 + x] = unrelated[y * 240 + x];
    const grid_match_settings s = grid_2d(9, 9);
    const grid_match_result r = match_2d(p, s);
    for (std::size_t n = 0; n < 81; ++n) {
        const int cx = r.centres[2 * n], cy = r.centres[2 * n + 1];
        const int dx = r.displacements[2 * n], dy = r.displacements[2 * n + 1];
        // Moves the node's centre by the true shift and asks whether its growth block touches the
        // patch. The 21 by 9 block extends 10 and 4 samples from its centre, and 11 and 5 fit the
        // strict comparison: a centre at x = 74 lands on 79 and its block ends at 89, just before
        // the patch, while one at 75 reaches 90 and counts as inside.
        const bool inside = cx + 5 + 11 > x0 && cx + 5 - 11 < x1 && cy + 2 + 5 > y0 && cy + 2 - 5 < y1;
        if (inside) {
            // No wide search result spreads from the patch: its nodes refine what their
            // neighbours handed them, and score low enough to be discounted.
            EXPECT_LE(std::abs(dx - 5), 2 * s.growth_range[0]) << "node " << n;
            EXPECT_LE(std::abs(dy - 2), 2 * s.growth_range[1]) << "node " << n;
            EXPECT_LT(r.scores[n], 0.7) << "node " << n;
        } else {
            EXPECT_EQ(dx, 5) << "node " << n;
            EXPECT_EQ(dy, 2) << "node " << n;
        }
    }
}

TEST(block_match_2d, one_percent_compression_resamples_to_its_slope)
{
    const int size[3] = {600, 48, 1};
    const std::vector<speckle_blob> blobs = make_blobs(size, 1.0, 9);
    shifted_pair p{{600, 48, 1}, render_speckle(blobs, size), render_speckle(blobs, size, [](double q[3]) {
                       q[0] *= 0.99;
                   })};
    // The motion is -0.01 * x, from 0 at the left to about -6 at the right edge, within the seed
    // range of 12.
    grid_match_settings s = grid_2d(15, 5, 12, 4);
    s.growth_block[0] = 31;
    const grid_match_result r = match_2d(p, s);
    std::vector<float> field(15 * 5);
    for (int n = 0; n < 75; ++n)
        field[n] = r.displacements[2 * n];
    std::vector<float> resampled(600 * 48);
    resample_region_2d(field.data(), 15, 5, {0, 0, 15, 5}, resampled.data(), 600, 48, {0, 0, 600, 48});
    // Least-squares slope along x between the first and last node, averaged over y.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    // The outermost nodes sit at x = 19 and 580, since (600 - 15) / 30 = 19.5 is cut to 19.
    // Staying between them keeps the values beyond the last nodes out of the fit.
    for (int y = 0; y < 48; ++y)
        for (int x = 20; x < 580; ++x) {
            const double v = resampled[y * 600 + x];
            sx += x;
            sy += v;
            sxx += double(x) * x;
            sxy += x * v;
            ++n;
        }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // The tolerance is a tenth of the slope. It is negative because the speckle moves towards x =
    // 0.
    EXPECT_NEAR(slope, -0.01, 0.001);
}

TEST(block_match_2d, regions_of_different_sizes_leave_the_result_untouched)
{
    const shifted_pair p = shifted_speckle(100, 40, 1, 1, 0, 0);
    grid_match_result r;
    // A score no correlation can reach serves as a marker: it must survive both refusals below.
    r.scores = {7.0};
    EXPECT_FALSE(block_match_2d(p.first.data(), 100, 40, {0, 0, 100, 40}, p.second.data(), 100, 40,
                                {0, 0, 90, 40}, grid_2d(3, 3), r));
    // Both regions measure 20 by 40 as given, but the first starts at the image's width of 100, so
    // clipping leaves nothing of it and the call is refused.
    EXPECT_FALSE(block_match_2d(p.first.data(), 100, 40, {100, 0, 120, 40}, p.second.data(), 100, 40,
                                {0, 0, 20, 40}, grid_2d(3, 3), r));
    EXPECT_EQ(r.scores, std::vector<double>{7.0});
    // Clipping to the images brings both to one size.
    EXPECT_TRUE(block_match_2d(p.first.data(), 100, 40, {0, 0, 100, 40}, p.second.data(), 100, 40,
                               {0, -10, 100, 50}, grid_2d(3, 3), r));
    // nodes_at walks r.scores, so a count of 9 also shows that the single marker was replaced by 3
    // * 3 nodes.
    EXPECT_EQ(nodes_at(r, 2, {1, 0}), 9);
}

grid_match_settings grid_3d()
{
    // Four nodes per axis give 64 in all. growth_step is not set and keeps its default.
    grid_match_settings s;
    for (int a = 0; a < 3; ++a) {
        s.seed_block[a] = 17;
        s.seed_range[a] = 9;
        s.seed_step[a] = a == 2 ? 1 : 2;
        s.growth_block[a] = 11;
        s.growth_range[a] = 2;
        s.nodes[a] = 4;
    }
    return s;
}

TEST(block_match_3d, a_moved_volume_is_found_at_every_node)
{
    // A different shift on each axis, so that swapped axes cannot pass unnoticed.
    const shifted_pair p = shifted_speckle(48, 48, 48, 1, 2, 3);
    grid_match_result r;
    ASSERT_TRUE(block_match_3d(p.first.data(), 48, 48, 48, {0, 0, 0, 48, 48, 48}, p.second.data(), 48, 48, 48,
                               {0, 0, 0, 48, 48, 48}, grid_3d(), r));
    ASSERT_EQ(r.scores.size(), 64u);
    EXPECT_EQ(nodes_at(r, 3, {1, 2, 3}), 64);
    for (double score : r.scores)
        EXPECT_GT(score, 0.999);
}

TEST(block_match_3d, regions_of_different_sizes_are_matched)
{
    const shifted_pair p = shifted_speckle(40, 40, 40, 2, 0, -1);
    grid_match_result r;
    // Unlike the flat version, the volume version accepts a 32-sample region against a 40-sample
    // one. The expected displacement stays (2, 0, -1) although the regions start at 4 and 0, so it
    // is measured in image coordinates and not between region corners.
    ASSERT_TRUE(block_match_3d(p.first.data(), 40, 40, 40, {4, 4, 4, 36, 36, 36}, p.second.data(), 40, 40, 40,
                               {0, 0, 0, 40, 40, 40}, grid_3d(), r));
    EXPECT_EQ(nodes_at(r, 3, {2, 0, -1}), 64);
    // The second region starts at z = 40, the depth of the volume, so nothing of it lies inside
    // and the call is refused.
    EXPECT_FALSE(block_match_3d(p.first.data(), 40, 40, 40, {4, 4, 4, 36, 36, 36}, p.second.data(), 40, 40, 40,
                                {0, 0, 40, 40, 40, 50}, grid_3d(), r));
}

}  // namespace
