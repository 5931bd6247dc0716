// The isocentre fit: points on the axes of a known frame, carried into the world, give the
// frame back with five and with four points; a mirrored set finds no frame.
#include "calibration/isocentre_fit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The known transform from world into isocentre coordinates.
constexpr double truth[6] = {12.0, -35.0, 80.0, 25.0, -15.0, 140.0};

mtx truth_transform()
{
    return mtx_from_pose(truth[0], truth[1], truth[2], truth[3], truth[4], truth[5]);
}

// Points touched on the axes, each a little off its nominal place, as world points.
isocentre_points touched_points()
{
    const point3 on_axes[isocentre_directions] = {
        {0, 0, -12.5}, {-18.0, 0, 0}, {0, 16.5, 0}, {23.0, 0, 0}, {0, 0, 13.0}};
    const mtx to_world = mtx_rigid_inverse(truth_transform());
    isocentre_points points;
    for (int d = 0; d < isocentre_directions; ++d) {
        points.points[static_cast<std::size_t>(d)] = mtx_transform_point(to_world, on_axes[d]);
        points.used[static_cast<std::size_t>(d)] = true;
    }
    return points;
}

// Largest distance (cm) between where two transforms put a spread of test points.
double largest_difference(const mtx& a, const mtx& b)
{
    double largest = 0.0;
    for (const point3& p : {point3{0, 0, 0}, point3{10, 0, 0}, point3{0, 10, 0}, point3{0, 0, 10}}) {
        const point3 u = mtx_transform_point(a, p), v = mtx_transform_point(b, p);
        largest = std::max(largest, std::sqrt((u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y) +
                                              (u.z - v.z) * (u.z - v.z)));
    }
    return largest;
}

void expect_truth(const isocentre_fit& fit)
{
    ASSERT_TRUE(fit.converged()) << fit.status;
    const mtx found = mtx_from_pose(fit.pose[0], fit.pose[1], fit.pose[2], fit.pose[3], fit.pose[4], fit.pose[5]);
    // Within 0.1 mm over 10 cm, which also bounds the rotation well inside 0.1 degrees.
    EXPECT_LT(largest_difference(found, truth_transform()), 0.01);
    const point3 origin = mtx_transform_point(mtx_rigid_inverse(truth_transform()), point3{0, 0, 0});
    EXPECT_NEAR(fit.origin.x, origin.x, 0.01);
    EXPECT_NEAR(fit.origin.y, origin.y, 0.01);
    EXPECT_NEAR(fit.origin.z, origin.z, 0.01);
    EXPECT_LT(fit.rms, 0.001);
    EXPECT_TRUE(isocentre_fit_message(fit).EndsWith("convergence"));
}

TEST(isocentre_fit, five_points_on_the_axes_give_the_frame_back)
{
    calibration_random random;
    random.seed(7);
    expect_truth(fit_isocentre(touched_points(), random));
}

TEST(isocentre_fit, any_four_points_will_do)
{
    for (int missing = 0; missing < isocentre_directions; ++missing) {
        isocentre_points points = touched_points();
        points.used[static_cast<std::size_t>(missing)] = false;
        points.points[static_cast<std::size_t>(missing)] = point3{1e6, 1e6, 1e6};  // never read
        calibration_random random;
        random.seed(static_cast<std::uint32_t>(11 + missing));
        SCOPED_TRACE(missing);
        expect_truth(fit_isocentre(points, random));
    }
}

TEST(isocentre_fit, a_mirrored_point_set_puts_no_frame_on_every_side)
{
    isocentre_points points = touched_points();
    for (point3& p : points.points)
        p.x = -p.x;
    calibration_random random;
    random.seed(5);
    const isocentre_fit fit = fit_isocentre(points, random);
    EXPECT_FALSE(fit.sides_found);
    EXPECT_FALSE(fit.converged());
    EXPECT_EQ(isocentre_fit_message(fit), "No new calibration\nPoints failed to converge");
}

TEST(isocentre_fit, residuals_and_sides_at_the_truth)
{
    isocentre_points points = touched_points();
    double fvec[15];
    fcn_isocentre(&points, 15, 6, truth, fvec, 1);
    const double along[5] = {(-12.5 + 15) / 1000, (-18.0 + 20) / 1000, (16.5 - 15) / 1000, (23.0 - 20) / 1000,
                             (13.0 - 15) / 1000};
    for (int d = 0; d < 5; ++d) {
        EXPECT_NEAR(fvec[3 * d], 0.0, 1e-9) << d;
        EXPECT_NEAR(fvec[3 * d + 1], 0.0, 1e-9) << d;
        EXPECT_NEAR(fvec[3 * d + 2], along[d], 1e-9) << d;
    }
    EXPECT_TRUE(isocentre_sides_hold(points, truth_transform()));
    // Turned half round about z, the x and y points change sides.
    const mtx turned = mtx_multiply(truth_transform(), mtx_from_pose(0, 0, 0, 180.0, 0, 0));
    EXPECT_FALSE(isocentre_sides_hold(points, turned));
}

TEST(isocentre_fit, the_result_text)
{
    isocentre_fit fit;
    fit.sides_found = true;
    fit.status = 1;
    fit.pose[0] = 1.234;
    fit.pose[1] = -2.0;
    fit.pose[2] = 30.0;
    fit.rms = 0.0456;
    EXPECT_EQ(isocentre_fit_message(fit), "Calibration: (  12.34,  -20.00,  300.00) mm\nRMS Error 0.46 mm\nGood convergence");
    fit.status = 4;
    EXPECT_TRUE(isocentre_fit_message(fit).EndsWith("Weak convergence"));
}

} // namespace
