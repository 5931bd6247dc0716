// Distance fields of contour planes: the chamfer transform of a raster, and sampling inside,
// on the last interior row and column, and beyond the raster; planes without a grid.
#include "surfaces/distance_field.h"
#include "surfaces/surface_plane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A raster as the contour rasteriser leaves it: a disc of radius r about (cx, cy), pixels
// within a pixel of its edge holding 12 x signed distance, the rest +-32000.
std::vector<std::int16_t> disc_raster(int w, int h, double cx, double cy, double r)
{
    std::vector<std::int16_t> g(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = r - std::hypot(x - cx, y - cy);
            std::int16_t v = d > 0 ? 32000 : -32000;
            if (std::fabs(d) < 1)
                v = static_cast<std::int16_t>(d >= 0 ? std::max(1.0, std::round(12 * d)) : std::min(-1.0, std::round(12 * d)));
            g[static_cast<std::size_t>(y) * w + x] = v;
        }
    return g;
}

std::int16_t at(const std::vector<std::int16_t>& g, int w, int c, int r)
{
    return g[static_cast<std::size_t>(r) * w + c];
}

TEST(chamfer_transform, a_disc_becomes_its_signed_chamfer_distance_with_a_falling_border)
{
    const int w = 40, h = 30;
    auto g = disc_raster(w, h, 20, 15, 8);
    chamfer_transform(g, w, h);
    EXPECT_NEAR(at(g, w, 20, 15), 12 * 8, 6) << "the centre, 8 pixels in";
    EXPECT_NEAR(at(g, w, 20 + 14, 15), -12 * 6, 6) << "6 pixels out along a row";
    EXPECT_NEAR(at(g, w, 20, 15 - 12), -12 * 4, 6);
    for (int c = 1; c < w - 1; ++c) {
        EXPECT_EQ(at(g, w, c, 0), at(g, w, c, 1) - 12) << c;
        EXPECT_EQ(at(g, w, c, h - 1), at(g, w, c, h - 2) - 12) << c;
    }
    for (int r = 1; r < h - 1; ++r) {
        EXPECT_EQ(at(g, w, 0, r), at(g, w, 1, r) - 12) << r;
        EXPECT_EQ(at(g, w, w - 1, r), at(g, w, w - 2, r) - 12) << r;
    }
    EXPECT_EQ(at(g, w, 0, 0), at(g, w, 1, 1) - 24);
    EXPECT_EQ(at(g, w, w - 1, h - 1), at(g, w, w - 2, h - 2) - 24);
}

TEST(chamfer_transform, seeds_keep_their_values_and_every_pixel_its_side)
{
    const int w = 40, h = 30;
    const auto raw = disc_raster(w, h, 19.6, 15.3, 8.7);
    auto g = raw;
    chamfer_transform(g, w, h);
    for (int r = 1; r < h - 1; ++r)
        for (int c = 1; c < w - 1; ++c) {
            const std::int16_t before = at(raw, w, c, r), after = at(g, w, c, r);
            if (std::abs(before) <= 6) {
                EXPECT_EQ(after, before) << c << "," << r;
            }
            EXPECT_EQ(after > 0, before > 0) << c << "," << r;
            EXPECT_LT(std::abs(after), 32000) << c << "," << r;
        }
    // Straight out along the centre row the field falls 12 per pixel.
    for (int c = 30; c < w - 2; ++c)
        EXPECT_EQ(at(g, w, c + 1, 15), at(g, w, c, 15) - 12) << c;
}

TEST(sample_distance, interior_samples_blend_and_the_last_row_and_column_stand_alone)
{
    const int w = 6, h = 5;
    std::vector<std::int16_t> g(w * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            g[static_cast<std::size_t>(r) * w + c] = static_cast<std::int16_t>(10 * c + 100 * r);
    const raster_box box{10, 20, w, h};
    const struct {
        double x, y;
        double expected;  // grid units
    } cases[] = {
        {11.0, 21.0, 110},        // a pixel
        {11.5, 21.25, 140},       // blended both ways
        {14.0, 21.0, 140},        // second-to-last column
        {14.5, 21.0, 140},        // ... taken alone along x
        {12.0, 23.5, 320},        // second-to-last row taken alone along y
        {14.75, 23.75, 340},      // both
    };
    for (const auto& c : cases)
        EXPECT_EQ(sample_distance_grid(g, box, c.x, c.y), static_cast<std::int32_t>(16 * c.expected)) << c.x << "," << c.y;
}

TEST(sample_distance, beyond_the_raster_the_field_keeps_falling_by_the_chamfer_metric)
{
    const int w = 40, h = 30;
    auto g = disc_raster(w, h, 20, 15, 8);
    chamfer_transform(g, w, h);
    const raster_box box{0, 0, w, h};
    // Along a row, a column and a diagonal out of the raster: about 12 per pixel of true distance.
    const struct {
        double x, y, distance;
    } cases[] = {{-10, 15, 30}, {60, 15, 40}, {20, -20, 35}, {20, 50, 35}, {-20, -20, std::hypot(40, 35)}};
    for (const auto& c : cases) {
        const double v = sample_distance_grid(g, box, c.x, c.y) / 16.0;
        EXPECT_NEAR(v, -12 * (c.distance - 8), 0.1 * 12 * c.distance) << c.x << "," << c.y;
        EXPECT_LT(v, 0);
    }
    EXPECT_EQ(sample_distance_grid(g, box, std::nan(""), 3), far_outside_distance);
    EXPECT_EQ(sample_distance_grid(g, box, 1e300, 3), far_outside_distance);
}

TEST(sample_distance, a_plane_without_a_grid_is_outside_by_the_narrower_side_of_its_bounds)
{
    surface_plane plane;
    plane.bounds = {-40, -20, 0, 60, 10, 0};  // 100 x 30 lattice pixels
    EXPECT_EQ(sample_distance(plane, 5, 5), static_cast<std::int32_t>(30 * 12 * 16 * -0.25));
    EXPECT_EQ(sample_distance(plane, -1000, 7), static_cast<std::int32_t>(30 * 12 * 16 * -0.25));
    plane.bounds = {-16000, -16000, 0, 16000, 16000, 0};
    EXPECT_EQ(sample_distance(plane, 5, 5), far_outside_distance) << "at least -32000";
    plane.bounds = empty_lattice_bounds;
    EXPECT_EQ(sample_distance(plane, 5, 5), far_outside_distance) << "empty bounds are outside too";
}

} // namespace
