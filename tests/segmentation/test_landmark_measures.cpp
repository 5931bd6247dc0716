// The Landmarks page's grid values: coordinates through the isocentre, distances only within
// one frame, the triangle's angles, and when the reslice may be placed through the three.
#include "segmentation/landmark_measures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives measure_landmark_slots three slots, each a landmark pointer or null, and an isocentre
// transform, then reads back optional values that stay empty where a measure does not apply.
// Lengths come back ten times the stored positions, so a position of 1 reads as 10. The shared
// identity transform keeps the isocentre out of the angle tests, while the other two use a pose of
// 1 along x to show which values it moves.
landmark at(double x, double y, double z, std::int32_t type = landmark_3d)
{
    landmark entry;
    entry.position = {x, y, z};
    entry.type = type;
    return entry;
}

const mtx identity = mtx_from_pose(0, 0, 0, 0, 0, 0);

} // namespace

TEST(landmark_measures, right_angled_triangle_in_space_gives_its_angles_and_allows_locating)
{
    const landmark a = at(0, 0, 0), b = at(1, 0, 0), c = at(0, 1, 0);
    const landmark_grid_values v = measure_landmark_slots({&a, &b, &c}, identity);
    EXPECT_NEAR(*v.angles[0], 90.0, 1e-9);
    EXPECT_NEAR(*v.angles[1], 45.0, 1e-9);
    EXPECT_NEAR(*v.angles[2], 45.0, 1e-9);
    // The distances run AB, AC, BC, so index 2 is the hypotenuse from b to c.
    EXPECT_NEAR(*v.distances[0], 10.0, 1e-9);
    EXPECT_NEAR(*v.distances[2], 10 * std::sqrt(2.0), 1e-9);
    EXPECT_TRUE(v.locate_allowed);
}

TEST(landmark_measures, isocentre_moves_the_coordinates_but_not_the_distances)
{
    const landmark a = at(0, 0, 0), b = at(3, 0, 0);
    const landmark_grid_values v = measure_landmark_slots({&a, &b, nullptr}, mtx_from_pose(1, 0, 0, 0, 0, 0));
    // The pose is added to the position: 0 + 1 reads as 10 and 3 + 1 as 40, while the distance
    // stays at 30.
    EXPECT_NEAR(*v.coordinates[0][0], 10.0, 1e-9);
    EXPECT_NEAR(*v.coordinates[1][0], 40.0, 1e-9);
    EXPECT_NEAR(*v.distances[0], 30.0, 1e-9);
    EXPECT_FALSE(v.distances[1]);
    EXPECT_FALSE(v.coordinates[2][0]);
    EXPECT_FALSE(v.angles[0]);
}

TEST(landmark_measures, cases_without_angles)
{
    struct case_t {
        const char* what;
        landmark a, b, c;
        bool angles;
        bool locate;
    };
    // The z of a 2-D landmark is its frame, rounded: 4, 4.2 and 3.6 all mean frame 4 and form a
    // triangle, but 5 is another frame. Even a valid 2-D triangle does not allow locating.
    const case_t cases[] = {
        {"two points coincide", at(0, 0, 0), at(0, 0, 0), at(0, 1, 0), false, false},
        {"a 2-D and two 3-D landmarks", at(0, 0, 4, landmark_in_frame), at(1, 0, 0), at(0, 1, 0), false, false},
        {"three 2-D landmarks of one frame", at(0, 0, 4, landmark_in_frame), at(1, 0, 4.2, landmark_in_frame),
         at(0, 1, 3.6, landmark_in_frame), true, false},
        {"2-D landmarks of two frames", at(0, 0, 4, landmark_in_frame), at(1, 0, 4, landmark_in_frame),
         at(0, 1, 5, landmark_in_frame), false, false},
    };
    for (const case_t& c : cases) {
        const landmark_grid_values v = measure_landmark_slots({&c.a, &c.b, &c.c}, identity);
        EXPECT_EQ(v.angles[0].has_value(), c.angles) << c.what;
        EXPECT_EQ(v.locate_allowed, c.locate) << c.what;
    }
}

TEST(landmark_measures, a_landmark_in_a_frame_shows_no_depth_and_no_distance_to_one_in_space)
{
    const landmark a = at(0.55, 0.625, 17, landmark_in_frame), b = at(1, 0, 0);
    const landmark_grid_values v = measure_landmark_slots({&a, &b, nullptr}, mtx_from_pose(1, 0, 0, 0, 0, 0));
    // The isocentre leaves a 2-D landmark alone: x stays 5.5 and does not become 15.5.
    EXPECT_NEAR(*v.coordinates[0][0], 5.5, 1e-9);
    EXPECT_NEAR(*v.coordinates[0][1], 6.25, 1e-9);
    EXPECT_FALSE(v.coordinates[0][2]);
    EXPECT_FALSE(v.distances[0]);
    EXPECT_EQ(landmark_frame(a), 17);
    EXPECT_EQ(landmark_frame(at(0, 0, 2.5, landmark_in_frame)), 3);
    EXPECT_EQ(landmark_frame(b), -1);
}
