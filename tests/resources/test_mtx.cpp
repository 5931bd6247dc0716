/*
 * Checks 4 by 4 transforms made from a position and three angles in degrees, the way back to a
 * pose, inverses, products, point arithmetic and the meeting of a line with a plane. Many tests go
 * out and back: a pose becomes a matrix through transform_of, pose_of recovers it, and the two are
 * compared within a tolerance. A fixed seed supplies random poses for the broad checks, while the
 * poles, rounding past one and parallel lines get cases of their own.
 */
#include "resources/mtx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

struct pose6 {
    double x, y, z, azimuth, elevation, roll;
};

mtx transform_of(const pose6& p)
{
    return mtx_from_pose(p.x, p.y, p.z, p.azimuth, p.elevation, p.roll);
}

pose6 pose_of(const mtx& M)
{
    pose6 p{};
    mtx_to_pose(M, p.x, p.y, p.z, p.azimuth, p.elevation, p.roll);
    return p;
}

// Angles are compared as plain numbers, so 180 and -180 count as 360 apart. Callers must keep
// expected turns away from that wrap or compare magnitudes.
void expect_pose_near(const pose6& actual, const pose6& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.azimuth, expected.azimuth, tolerance);
    EXPECT_NEAR(actual.elevation, expected.elevation, tolerance);
    EXPECT_NEAR(actual.roll, expected.roll, tolerance);
}

void expect_affine_near(const mtx& actual, const mtx& expected, double tolerance)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << "element " << i << ", " << j;
        }
    }
}

// Poses away from the poles, where the pose of a transform is unique.
std::vector<pose6> random_poses(int count)
{
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may draw other values with another one.
    std::mt19937 random(20241212);
    std::uniform_real_distribution<double> position(-50, 50);
    // Stops short of 180 degrees, where rounding could flip the sign of the recovered angle and
    // fail the plain comparison.
    std::uniform_real_distribution<double> turn(-179.9, 179.9);
    // Stops short of 90 degrees, where azimuth and roll can no longer be told apart.
    std::uniform_real_distribution<double> tilt(-89.5, 89.5);
    std::vector<pose6> poses;
    for (int i = 0; i < count; ++i) {
        poses.push_back({position(random), position(random), position(random), turn(random), tilt(random), turn(random)});
    }
    return poses;
}

} // namespace

TEST(Mtx, ElementaryTransforms)
{
    // A tolerance of 0 asks for equal elements, though 0 and -0 still match.
    expect_affine_near(transform_of({0, 0, 0, 0, 0, 0}), mtx_identity(), 0);
    expect_pose_near(pose_of(mtx_identity()), {0, 0, 0, 0, 0, 0}, 0);
    const mtx zero = mtx_zero();
    EXPECT_EQ(zero.m[3][3], 0);
    const mtx shift = mtx_translation(1, -2, 3);
    const point3 moved = mtx_transform_point(shift, {1, 1, 1});
    EXPECT_EQ(moved.x, 2);
    EXPECT_EQ(moved.y, -1);
    EXPECT_EQ(moved.z, 4);
    expect_affine_near(mtx_multiply(shift, mtx_inverse_translation(1, -2, 3)), mtx_identity(), 0);
}

TEST(Mtx, PoseOfTheTransformOfAPoseIsThatPose)
{
    expect_pose_near(pose_of(transform_of({1, 2, 3, 30, 40, 50})), {1, 2, 3, 30, 40, 50}, 1e-9);
    for (const pose6& p : random_poses(500)) {
        expect_pose_near(pose_of(transform_of(p)), p, 1e-7);
    }
}

TEST(Mtx, FloatPoseIsWidenedToTheSameTransform)
{
    // Each number here has an exact float form, so widening to double loses nothing and a
    // tolerance of 0 is fair.
    const pose_t pose{1.5f, -2.25f, 3.0f, 30.5f, -40.0f, 170.0f};
    expect_affine_near(mtx_from_pose_f(pose), transform_of({1.5, -2.25, 3.0, 30.5, -40.0, 170.0}), 0);
    expect_affine_near(mtx_inverse_from_pose_f(pose),
                       mtx_inverse_from_pose(1.5, -2.25, 3.0, 30.5, -40.0, 170.0), 0);
}

// At elevation 90 only roll minus azimuth can be recovered, and at -90 only roll plus azimuth; the
// pose returned has azimuth 0. So azimuth 20 with roll 50 gives roll 30 at the upper pole and 70
// at the lower.
TEST(Mtx, AtThePolesTheWholeTurnGoesInTheRoll)
{
    struct pole_case {
        pose6 given;
        pose6 expected;
        // Used by the rows that give no third value.
        double tolerance = 1e-6;
    };
    const pole_case cases[] = {
        {{0, 0, 0, 0, 90, 0}, {0, 0, 0, 0, 90, 0}},
        {{0, 0, 0, 20, 90, 50}, {0, 0, 0, 0, 90, 30}},
        {{0, 0, 0, 70, 90, 20}, {0, 0, 0, 0, 90, -50}},
        {{0, 0, 0, 20, -90, 50}, {0, 0, 0, 0, -90, 70}},
        {{0, 0, 0, -20, -90, -50}, {0, 0, 0, 0, -90, -70}},
        {{4, 5, 6, 10, 89.99999, 10}, {4, 5, 6, 0, 90, 0}, 1e-3},  // within the pole limit
    };
    for (const pole_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "elevation " << c.given.elevation << " azimuth " << c.given.azimuth);
        expect_pose_near(pose_of(transform_of(c.given)), c.expected, c.tolerance);
    }
}

TEST(Mtx, CosinesRoundedPastOneAtThePolesGiveNoNaN)
{
    mtx north = transform_of({0, 0, 0, 0, 90, 0});
    // The smallest double above 1, as rounding in a matrix product may leave behind. An inverse
    // sine or cosine of it would be NaN.
    north.m[2][0] = std::nextafter(1.0, 2.0);
    const pose6 n = pose_of(north);
    EXPECT_EQ(n.elevation, 90);
    EXPECT_EQ(n.roll, 0);

    mtx south = transform_of({0, 0, 0, 0, -90, 0});
    // With azimuth 0 at this pole the element is the cosine of the roll: 1 for roll 0 here, and -1
    // for roll 180 below.
    south.m[1][1] = std::nextafter(1.0, 2.0);
    EXPECT_EQ(pose_of(south).roll, 0);

    mtx south_flipped = transform_of({0, 0, 0, 0, -90, 180});
    south_flipped.m[1][1] = std::nextafter(-1.0, -2.0);
    // A half turn may come back as 180 or -180, which are the same rotation, so only the size is
    // checked.
    EXPECT_NEAR(std::fabs(pose_of(south_flipped).roll), 180, 1e-9);
}

TEST(Mtx, InversesUndoTheTransform)
{
    for (const pose6& p : random_poses(200)) {
        const mtx forward = transform_of(p);
        const mtx inverse = mtx_inverse_from_pose(p.x, p.y, p.z, p.azimuth, p.elevation, p.roll);
        // Both orders of the product are tried, so the inverse has to work from the left and from
        // the right.
        expect_affine_near(mtx_multiply(forward, inverse), mtx_identity(), 1e-12);
        expect_affine_near(mtx_multiply(inverse, forward), mtx_identity(), 1e-12);
        // One inverse is built from the pose and the other from the finished matrix; the two
        // routes must agree.
        expect_affine_near(mtx_rigid_inverse(forward), inverse, 1e-12);
        expect_affine_near(mtx_multiply(mtx_rigid_inverse(forward), forward), mtx_identity(), 1e-12);
    }
}

TEST(Mtx, ProductAppliesTheArgumentFirst)
{
    // Both transforms turn and shift, so A times B differs from B times A and a swapped order
    // would show.
    const mtx A = transform_of({1, 2, 3, 10, 20, 30});
    const mtx B = transform_of({-4, 0.5, 7, -60, 15, 100});
    const point3 p{0.3, -2, 5};
    const point3 both = mtx_transform_point(mtx_multiply(A, B), p);
    const point3 in_turn = mtx_transform_point(A, mtx_transform_point(B, p));
    EXPECT_NEAR(both.x, in_turn.x, 1e-12);
    EXPECT_NEAR(both.y, in_turn.y, 1e-12);
    EXPECT_NEAR(both.z, in_turn.z, 1e-12);
}

TEST(Mtx, PointsInThePlaneZeroSkipTheZRow)
{
    const mtx M = transform_of({1, 2, 3, 30, 40, 50});
    const point3 flat = mtx_transform_point(M, {2, -3, 0});
    // A z of 1e-300 is not zero, so it takes the full sum, yet it is far too small to move the
    // result. The short way and the full way must therefore agree.
    const point3 tiny = mtx_transform_point(M, {2, -3, 1e-300});
    EXPECT_NEAR(flat.x, tiny.x, 1e-12);
    EXPECT_NEAR(flat.y, tiny.y, 1e-12);
    EXPECT_NEAR(flat.z, tiny.z, 1e-12);

    mtx infinite_z = M;
    // Zero times infinity is NaN, so x stays finite only when the product with z is left out, not
    // when it is added as a zero.
    infinite_z.m[2][0] = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isfinite(mtx_transform_point(infinite_z, {2, -3, 0}).x));
}

TEST(Point3, Operations)
{
    const point3 a{1, 2, 3};
    const point3 b{-4, 5, 0.5};
    const point3 sum = point3_add(a, b);
    const point3 difference = point3_sub(a, b);
    const point3 scaled = point3_scale(-2, a);
    EXPECT_EQ(sum.x, -3);
    EXPECT_EQ(sum.z, 3.5);
    EXPECT_EQ(difference.y, -3);
    EXPECT_EQ(scaled.z, -6);
    // -4 + 10 + 1.5 = 7.5.
    EXPECT_EQ(point3_dot(a, b), 7.5);

    // The length is 5, which gives 3/5 and 4/5.
    const point3 unit = point3_unit({3, 0, 4});
    EXPECT_DOUBLE_EQ(unit.x, 0.6);
    EXPECT_EQ(unit.y, 0);
    EXPECT_DOUBLE_EQ(unit.z, 0.8);
    // A zero vector has no direction; it comes back as zero instead of being divided by its
    // length.
    const point3 zero = point3_unit({0, 0, 0});
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    EXPECT_EQ(zero.z, 0);
}

// The answer's x and y are coordinates within the plane, and z is the multiple of the direction
// that leads there: (2, 3, 5) + 5 (0, 0, -1) = (2, 3, 0).
TEST(MtxIntersectPlane, ImagePlaneOfTheIdentity)
{
    const point3 hit = mtx_intersect_plane({2, 3, 5}, {0, 0, -1}, mtx_identity());
    EXPECT_DOUBLE_EQ(hit.x, 2);
    EXPECT_DOUBLE_EQ(hit.y, 3);
    EXPECT_DOUBLE_EQ(hit.z, 5);
}

TEST(MtxIntersectPlane, LinesOfEveryDominantDirectionMeetThePlaneWhereTheySay)
{
    const mtx plane = transform_of({1, -2, 4, 35, -20, 60});
    // The largest component is x, y and z in turn, followed by ties between y and z with equal and
    // opposite signs, and a tie of all three.
    const point3 directions[] = {{3, 1, 0.5}, {0.2, -4, 1}, {1, 0.5, -6}, {0.1, 2, -2}, {0.1, -2, -2}, {1, 1, 1}};
    const point3 origin{-3, 7, 2};
    for (const point3& d : directions) {
        SCOPED_TRACE(testing::Message() << "direction " << d.x << ", " << d.y << ", " << d.z);
        const point3 uvs = mtx_intersect_plane(origin, d, plane);
        const point3 on_plane = mtx_transform_point(plane, {uvs.x, uvs.y, 0});
        // The directions are not unit vectors, so uvs.z counts lengths of d, not distance.
        const point3 on_line = point3_add(origin, point3_scale(uvs.z, d));
        EXPECT_NEAR(on_plane.x, on_line.x, 1e-9);
        EXPECT_NEAR(on_plane.y, on_line.y, 1e-9);
        EXPECT_NEAR(on_plane.z, on_line.z, 1e-9);
    }
}

TEST(MtxIntersectPlane, ParallelLineGivesNoFiniteAnswer)
{
    // The line runs at height 1 above the plane z = 0 and never meets it, so at least one
    // component must be infinite or NaN.
    const point3 hit = mtx_intersect_plane({0, 0, 1}, {1, 1, 0}, mtx_identity());
    EXPECT_FALSE(std::isfinite(hit.x) && std::isfinite(hit.y) && std::isfinite(hit.z));
}
