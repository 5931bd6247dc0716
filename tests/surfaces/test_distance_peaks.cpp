// Peaks of distance fields and their matching between planes: one peak for a disc, no false
// peaks on plateaus of far values, matches of equal and of shifted discs, and the weighted
// shift anywhere on a plane, with the inside peaks switched off.
#include "surfaces/distance_peaks.h"

#include "segmentation/contour_object.h"
#include "surfaces/distance_field.h"
#include "surfaces/surface_plane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const lattice_scale scale{2, 0.01, 0.01};

// A plane at height z (cm) with the chamfered field of discs (centre x, y, radius; pixels).
struct disc_plane {
    // plane.contours points at this member, so a copied disc_plane would still refer to the
    // contours of the one it was copied from; build each one in place.
    frame_contours contours;
    surface_plane plane;
    disc_plane(double z, std::initializer_list<std::array<double, 3>> discs, int w = 80, int h = 60)
    {
        contours.grid_width = w;
        contours.grid_height = h;
        plane.contours = &contours;
        plane.transform = mtx_translation(0, 0, z);
        plane.distance_grid.assign(static_cast<std::size_t>(w) * h, -32000);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The discs form a union: the largest signed distance wins, and with no disc at
                // all the start value leaves the whole raster outside.
                double d = -1e9;
                for (const auto& c : discs)
                    d = std::max(d, c[2] - std::hypot(x - c[0], y - c[1]));
                std::int16_t v = d > 0 ? 32000 : -32000;
                // Pixels within a pixel of an edge seed the transform, and rounding must not cost
                // them their side: d = 0.02 gives 0.24, which rounds to 0 and is raised to 1,
                // while d = -0.02 ends at -1.
                if (std::fabs(d) < 1)
                    v = static_cast<std::int16_t>(d >= 0 ? std::max(1.0, std::round(12 * d)) : std::min(-1.0, std::round(12 * d)));
                plane.distance_grid[static_cast<std::size_t>(y) * w + x] = v;
            }
        // The transform has to come before the peaks: until it has run, the inside of a disc is a
        // flat 32000, and such a plateau yields no peaks.
        chamfer_transform(plane.distance_grid, w, h);
        extract_peaks(plane);
    }
    int inside_peaks() const
    {
        int n = 0;
        for (const surface_peak& p : plane.peaks)
            n += p.value > 0;
        return n;
    }
};

TEST(distance_peaks, a_disc_keeps_one_inside_peak_near_its_centre)
{
    disc_plane p(0, {{40.3, 29.6, 15}});
    ASSERT_EQ(p.inside_peaks(), 1);
    for (const surface_peak& k : p.plane.peaks)
        if (k.value > 0) {
            EXPECT_NEAR(k.x, 40.3, 1.5);
            EXPECT_NEAR(k.y, 29.6, 1.5);
            EXPECT_NEAR(k.value, 12 * 15, 12);
        }
}

TEST(distance_peaks, plateaus_of_far_values_hold_no_peaks)
{
    for (std::int16_t far : {std::int16_t{32000}, std::int16_t{-32000}}) {
        frame_contours contours;
        contours.grid_width = contours.grid_height = 20;
        surface_plane plane;
        plane.contours = &contours;
        plane.distance_grid.assign(400, far);
        // Index 210 is row 10, column 10 of the 20 x 20 grid. The dent goes towards zero for both
        // signs, to 31995 or -31995.
        plane.distance_grid[210] = static_cast<std::int16_t>(far - (far > 0 ? 5 : -5));  // a dent
        extract_peaks(plane);
        EXPECT_TRUE(plane.peaks.empty()) << far;
    }
}

TEST(distance_peaks, matched_peaks_carry_the_shift_from_plane_to_plane)
{
    const struct {
        double shift;
    } cases[] = {{0}, {3}};
    for (const auto& c : cases) {
        disc_plane p(0, {{40, 30, 8}}), q(0.1, {{40 + c.shift, 30, 8}});
        peak_overlap(p.plane, q.plane, scale);
        for (const surface_plane* plane : {&p.plane, &q.plane})
            for (std::size_t k = 0; k < plane->peaks.size(); ++k) {
                if (plane->peaks[k].value <= 0)
                    continue;
                EXPECT_EQ(plane->peaks[k].match, 1) << c.shift;
                // Both planes store the shift from p to q, so for a disc moved by 3 the peak on q
                // holds +3 as well, not -3.
                EXPECT_NEAR(plane->peak_vectors[k][0], c.shift, 1e-9) << c.shift;
                EXPECT_NEAR(plane->peak_vectors[k][1], 0, 1e-9) << c.shift;
            }
        double dx = 0, dy = 0;
        // The distance argument is in sample units, 16 x 12 per pixel, so a point 8 pixels inside
        // passes 1536.
        EXPECT_TRUE(peak_displacement(p.plane, connect_objects, 40, 30, 16.0 * 12 * 8, dx, dy));
        EXPECT_NEAR(dx, c.shift, 1e-9);
        EXPECT_FALSE(peak_displacement(p.plane, connect_holes, 40, 30, 16.0 * 12 * 8, dx, dy))
            << "inside peaks are matched but only count for objects";
        // dx still held the shift of the call before, so a call that finds no peak must reset it.
        EXPECT_EQ(dx, 0.0);
    }
}

TEST(distance_peaks, far_from_the_peaks_the_shift_is_a_weighted_mean)
{
    disc_plane p(0, {{20, 30, 7}, {60, 30, 7}}), q(0.1, {{24, 30, 7}, {60, 30, 7}});
    peak_overlap(p.plane, q.plane, scale);
    double dx = 0, dy = 0;
    // The point lies about 32 pixels from both centres on p, whose shifts are 4 and 0. The result
    // has to mix them, so it stays clear of either end.
    ASSERT_TRUE(peak_displacement(p.plane, connect_objects, 40, 5, -16.0 * 12 * 20, dx, dy));
    EXPECT_GT(dx, 0.05);
    EXPECT_LT(dx, 3.95);
    ASSERT_TRUE(peak_displacement(p.plane, connect_objects, 20, 30, 16.0 * 12 * 7, dx, dy));
    EXPECT_GT(dx, 2.0) << "near a peak its own shift weighs most";
}

} // namespace
