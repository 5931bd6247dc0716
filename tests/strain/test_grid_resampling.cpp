// Resampling between grids: the per-axis tables of growing, equal and shrinking axes, and what
// any resampling must keep: constants, linear ramps where it interpolates, area sums where it
// averages, and everything outside the destination region.
#include "strain/grid_resampling.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// No source value or blend in these tests comes near it, so a cell that still equals it after a
// call was not written.
constexpr float untouched = -99.0f;

// Both images are one row high, so the y axis is a copy and the result shows the x table alone.
// Sizes must fit the 16-bit corners of the rectangles.
std::vector<float> resample_line(const std::vector<float>& source, int destination_size)
{
    const int n = static_cast<int>(source.size());
    std::vector<float> out(destination_size, untouched);
    resample_region_2d(source.data(), n, 1, {0, 0, static_cast<std::int16_t>(n), 1}, out.data(), destination_size, 1,
                       {0, 0, static_cast<std::int16_t>(destination_size), 1});
    return out;
}

TEST(resample_region, axis_tables_of_growing_equal_and_shrinking_axes)
{
    // The length of expected sets the destination size. On a growing axis a destination centre is
    // mapped back and blended between two source centres: cell 1 of twice the size lies at 1.5 / 2
    // - 0.5 = 0.25, giving 0.75 * 4 + 0.25 * 8 = 5. On a shrinking one each cell is the mean of
    // its span: three onto two spans 1.5 cells, so (3 + 3) / 1.5 = 4 and (3 + 12) / 1.5 = 10.
    const struct {
        const char* what;
        std::vector<float> source;
        std::vector<float> expected;
    } cases[] = {
        {"equal sizes copy", {1, 5, -2, 7}, {1, 5, -2, 7}},
        // Destination 0 leans a quarter towards source -1, clamped to 0.
        {"twice the size", {4, 8, 16}, {4, 0.75f * 4 + 0.25f * 8, 0.25f * 4 + 0.75f * 8, 0.75f * 8 + 0.25f * 16,
                                         0.25f * 8 + 0.75f * 16, 16}},
        {"three cells onto two", {3, 6, 12}, {(3 + 0.5f * 6) / 1.5f, (0.5f * 6 + 12) / 1.5f}},
        {"four cells onto two", {1, 3, 10, 20}, {2, 15}},
        {"one cell onto three", {7}, {7, 7, 7}},
        {"three cells onto one", {3, 6, 12}, {7}},
    };
    for (const auto& c : cases) {
        const std::vector<float> out = resample_line(c.source, static_cast<int>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-5) << c.what << " at " << i;
    }
}

TEST(resample_region, only_the_clipped_destination_region_is_written)
{
    const std::vector<float> source = {1, 2, 3, 4, 5, 6};  // 3 x 2
    // The upper corners are exclusive. The region past the edge keeps columns 3 and 4 of rows 2
    // and 3 in the 5 x 4 image, hence 4 cells; a source or destination with no cells writes
    // nothing.
    const struct {
        const char* what;
        srect source_rect, destination_rect;
        int written;
    } cases[] = {
        {"inner region", {0, 0, 3, 2}, {1, 1, 4, 3}, 6},
        {"region past the image edge", {0, 0, 3, 2}, {3, 2, 9, 9}, 4},
        {"empty source", {2, 0, 2, 2}, {0, 0, 5, 4}, 0},
        {"source outside the image", {3, 0, 6, 2}, {0, 0, 5, 4}, 0},
        {"empty destination", {0, 0, 3, 2}, {1, 3, 4, 3}, 0},
    };
    for (const auto& c : cases) {
        std::vector<float> out(5 * 4, untouched);
        resample_region_2d(source.data(), 3, 2, c.source_rect, out.data(), 5, 4, c.destination_rect);
        int written = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool inside = x >= c.destination_rect.x0 && x < c.destination_rect.x1 &&
                                    y >= c.destination_rect.y0 && y < c.destination_rect.y1;
                if (out[y * 5 + x] != untouched) {
                    EXPECT_TRUE(inside) << c.what << " wrote " << x << "," << y;
                    ++written;
                }
            }
        // The count catches cells left unwritten inside the region, which the check above would
        // let pass.
        EXPECT_EQ(written, c.written) << c.what;
    }
    // A sub-rectangle of the source lands where it is asked to, sample for sample.
    std::vector<float> out(5 * 4, untouched);
    // Columns 1 and 2 of both source rows go to a 2 x 2 region with no change of size, so the
    // values are compared exactly.
    resample_region_2d(source.data(), 3, 2, {1, 0, 3, 2}, out.data(), 5, 4, {2, 1, 4, 3});
    EXPECT_EQ(out[1 * 5 + 2], 2);
    EXPECT_EQ(out[1 * 5 + 3], 3);
    EXPECT_EQ(out[2 * 5 + 2], 5);
    EXPECT_EQ(out[2 * 5 + 3], 6);
}

struct size_case {
    int source[3], destination[3];
};

// Every mix of growing, equal and shrinking axes, by whole and by fractional factors.
const size_case sizes[] = {{{4, 5, 3}, {9, 5, 7}},  {{12, 10, 6}, {4, 4, 3}}, {{10, 3, 8}, {4, 7, 8}},
                           {{5, 12, 2}, {11, 5, 4}}, {{7, 7, 7}, {7, 7, 7}},   {{9, 2, 15}, {2, 9, 6}},
                           {{12, 10, 6}, {5, 3, 4}}};

// Both boxes cover their whole grids, so a marker left in the result would upset the constants and
// sums that the callers check.
std::vector<float> resample_volume(const std::vector<float>& source, const size_case& c)
{
    std::vector<float> out(static_cast<std::size_t>(c.destination[0]) * c.destination[1] * c.destination[2],
                           untouched);
    auto box = [](const int s[3]) {
        return sbox{0, 0, 0, static_cast<std::int16_t>(s[0]), static_cast<std::int16_t>(s[1]),
                    static_cast<std::int16_t>(s[2])};
    };
    resample_region_3d(source.data(), c.source[0], c.source[1], c.source[2], box(c.source), out.data(),
                       c.destination[0], c.destination[1], c.destination[2], box(c.destination));
    return out;
}

// Samples are stored with x running fastest, then y, then z, the order that the index (z * 8 + y)
// * 15 + x of the ramp test relies on.
template <typename F>
std::vector<float> fill(const int s[3], F value)
{
    std::vector<float> v;
    for (int z = 0; z < s[2]; ++z)
        for (int y = 0; y < s[1]; ++y)
            for (int x = 0; x < s[0]; ++x)
                v.push_back(value(x, y, z));
    return v;
}

TEST(resample_region, volumes_keep_constants_in_every_mix_of_axes)
{
    for (const size_case& c : sizes) {
        // A constant comes back only if the weights of each destination cell add up to 1, on
        // growing and shrinking axes alike.
        const std::vector<float> out = resample_volume(fill(c.source, [](int, int, int) { return 2.5f; }), c);
        for (float v : out)
            ASSERT_NEAR(v, 2.5f, 1e-5) << c.source[0] << "x" << c.source[1] << "x" << c.source[2];
    }
}

TEST(resample_region, growing_axes_reproduce_linear_ramps)
{
    // Away from the clamped half cell at each end, a ramp over cell centres stays a ramp.
    const size_case c{{5, 4, 3}, {15, 8, 3}};
    auto ramp = [](double x, double y, double z) { return static_cast<float>(1 + 2 * x - 3 * y + 0.5 * z); };
    const std::vector<float> out = resample_volume(fill(c.source, ramp), c);
    for (int z = 0; z < 3; ++z)
        for (int y = 2; y < 6; ++y)
            for (int x = 1; x < 14; ++x) {
                // Maps a destination centre to source coordinates. In x, cell 1 gives 1.5 / 3 -
                // 0.5 = 0 and cell 13 gives 4, the first and last source centres; cell 0 would
                // give -1/3, where clamping flattens the ramp.
                const double sx = (x + 0.5) * 5 / 15 - 0.5, sy = (y + 0.5) * 4 / 8 - 0.5;
                EXPECT_NEAR(out[(z * 8 + y) * 15 + x], ramp(sx, sy, z), 1e-4) << x << "," << y << "," << z;
            }
}

TEST(resample_region, shrinking_axes_keep_area_sums)
{
    for (const size_case& c : sizes) {
        // Source cells per destination cell over the three axes: 12 x 10 x 6 onto 4 x 4 x 3 gives
        // 3 * 2.5 * 2 = 15. Each output is a mean, so the sum of the outputs times this equals the
        // sum of the source.
        double scale = 1;
        bool all_shrink_or_equal = true;
        for (int a = 0; a < 3; ++a) {
            scale *= static_cast<double>(c.source[a]) / c.destination[a];
            all_shrink_or_equal = all_shrink_or_equal && c.source[a] >= c.destination[a];
        }
        // A growing axis interpolates and clamps at its ends, which need not keep the sum.
        if (!all_shrink_or_equal)
            continue;
        // The values run from 0 to 10, so the sum is positive and can scale the tolerance.
        const std::vector<float> source = fill(c.source, [](int x, int y, int z) { return float((x * 7 + y * 3 + z * 5) % 11); });
        const std::vector<float> out = resample_volume(source, c);
        const double in_sum = std::accumulate(source.begin(), source.end(), 0.0);
        const double out_sum = std::accumulate(out.begin(), out.end(), 0.0);
        EXPECT_NEAR(out_sum * scale, in_sum, 1e-3 * in_sum) << c.source[0] << "x" << c.source[1] << "x" << c.source[2];
    }
}

}  // namespace
