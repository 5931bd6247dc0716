// The landmark list: default names, surface labels, spine names, name checks, removal.
#include <gtest/gtest.h>

#include "segmentation/landmarks.h"
#include "tests/support/captured_log.h"

namespace {

using point = landmarks::point;

// Builds landmark lists in memory and checks the rules that keep their names and types consistent.
// Names come either from the list, which numbers them, or from the caller, in which case add may
// turn a 3-D landmark into a spine landmark because of its name. Surface landmarks may share a
// name across surfaces, so lookups and the name check use a label that includes the surface
// number. The spine and name rules run as parameterised tables, one row for each case.
TEST(landmark_names, defaults_fill_the_lowest_free_number)
{
    landmarks list;
    list.add_landmark({}, landmark_3d);
    list.add_landmark({}, landmark_fiducial);
    EXPECT_EQ(list.entries[0].name, "Landmark 1");
    EXPECT_EQ(list.entries[1].name, "Fiducial 1");
    list.add({}, "Landmark 3", landmark_3d);
    list.add_landmark({}, landmark_in_frame);
    EXPECT_EQ(list.entries.back().name, "Landmark 2");
    EXPECT_EQ(list.entries.back().type, landmark_in_frame);
    EXPECT_EQ(list.new_landmark({1, 2, 3}, landmark_3d).name, "Landmark 4");
    const landmark& added = list.new_landmark({}, landmark_3d);
    EXPECT_EQ(&list.entries.back(), &added);
}

TEST(landmark_names, a_fiducial_number_counts_every_record_s_name)
{
    landmarks list;
    // This record is a 3-D landmark, yet its name takes number 1, so the new fiducial becomes 2.
    // Counting only fiducials would produce the same name twice.
    list.add({}, "Fiducial 1", landmark_3d);
    list.add_landmark({}, landmark_fiducial);
    EXPECT_EQ(list.entries.back().name, "Fiducial 2");
}

TEST(landmark_names, surface_names_count_per_surface_and_labels_tell_them_apart)
{
    landmarks list;
    list.add_surface_landmark({1, 0, 0}, {0, 0, 1}, 0);
    list.add_surface_landmark({2, 0, 0}, {0, 1, 0}, 1);
    list.add_surface_landmark({3, 0, 0}, {0, 1, 0}, 1);
    EXPECT_EQ(list.entries[0].name, "Surface 1");
    EXPECT_EQ(list.entries[1].name, "Surface 1");
    EXPECT_EQ(list.entries[2].name, "Surface 2");
    // The label puts the surface number before the name. Entries 0 and 1 are both called Surface
    // 1, and only the prefix leads to entry 1.
    EXPECT_EQ(list.entries[1].surface_label(), "1:Surface 1");
    EXPECT_EQ(list.entries[1].normal, (point{0, 1, 0}));

    landmarks::position_t found;
    ASSERT_TRUE(list.find_by_label("1:Surface 1", found));
    EXPECT_EQ(found - list.entries.begin(), 1);
    ASSERT_TRUE(list.find_by_label("Surface 1", found));
    EXPECT_EQ(found - list.entries.begin(), 0);
    ASSERT_TRUE(list.find_surface_landmark("Surface 2", 1, found));
    EXPECT_EQ(found - list.entries.begin(), 2);
    EXPECT_FALSE(list.find_surface_landmark("Surface 2", 0, found));
    EXPECT_EQ(found, list.entries.end()) << "a failed find points at the end";
    // The first argument is a position counted from zero and the second is the surface. (1, 1) is
    // the second landmark on surface 1, entry 2; (1, 0) fails because surface 0 holds only one.
    ASSERT_TRUE(list.nth_on_surface(1, 1, found));
    EXPECT_EQ(found - list.entries.begin(), 2);
    EXPECT_FALSE(list.nth_on_surface(1, 0, found));
}

TEST(landmark_names, add_refuses_surface_and_spine_types)
{
    landmarks list;
    // add takes neither a normal and surface nor a vertebra and part, so it leaves the list
    // unchanged for these two types.
    list.add({}, "a", landmark_surface);
    list.add({}, "b", landmark_spine);
    EXPECT_TRUE(list.entries.empty());
}

// One row for add: the name and type given, then the type, vertebra and part expected. The last
// two are compared only when a spine landmark is expected, so their zeros in other rows carry no
// meaning.
struct spine_case {
    const char* name;
    std::int32_t type_given;
    std::int32_t type;
    // Counts from C3 as 0: C3 to C7 are 0 to 4, T1 to T12 are 5 to 16 and L1 to L5 are 17 to 21.
    // T4 is therefore 5 + 3 = 8. The reference landmarks have -1.
    std::int32_t vertebra;
    // 0 is left, 1 the spinous process and 2 right.
    std::int32_t part;
};

class spine_classification : public testing::TestWithParam<spine_case> {};

TEST_P(spine_classification, by_vertebra_prefix_and_part_suffix)
{
    const spine_case& c = GetParam();
    landmarks list;
    list.add({}, c.name, c.type_given);
    ASSERT_EQ(list.entries.size(), 1u);
    const landmark& l = list.entries[0];
    EXPECT_EQ(l.type, c.type) << c.name;
    if (c.type == landmark_spine) {
        EXPECT_EQ(l.vertebra, c.vertebra) << c.name;
        EXPECT_EQ(l.spine_part, c.part) << c.name;
    }
}

// The vertebra must be followed by a space and the part must end the name in exact case, but other
// words may stand between them, as in "C3 upper Left Lamina". Only a landmark given as 3-D is
// converted; fiducials and 2-D landmarks keep their type whatever the name.
INSTANTIATE_TEST_SUITE_P(
    cases, spine_classification,
    testing::Values(spine_case{"T4 Left Lamina", landmark_3d, landmark_spine, 8, 0},
                    spine_case{"T4 Left lamina", landmark_3d, landmark_3d, 0, 0},
                    spine_case{"Spine Right Lower", landmark_3d, landmark_spine, -1, 2},
                    spine_case{"C3 upper Left Lamina", landmark_3d, landmark_spine, 0, 0},
                    spine_case{"T10 Spinous Process", landmark_3d, landmark_spine, 14, 1},
                    spine_case{"L5 Right Lamina", landmark_3d, landmark_spine, 21, 2},
                    spine_case{"T4Left Lamina", landmark_3d, landmark_3d, 0, 0},
                    spine_case{"T4 Left Lamina", landmark_fiducial, landmark_fiducial, 0, 0},
                    spine_case{"T4 Left Lamina", landmark_in_frame, landmark_in_frame, 0, 0}));

TEST(spine_landmarks, setting_twice_moves_the_one_record)
{
    landmarks list;
    list.set_spine_landmark({1, 1, 1}, 1, 0);
    // Part and vertebra, in that order, identify the record, so the second call changes its
    // position and adds nothing.
    list.set_spine_landmark({2, 2, 2}, 1, 0);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].name, "C3 Spinous Process");
    EXPECT_EQ(list.entries[0].position, (point{2, 2, 2}));
    EXPECT_EQ(list.entries[0].type, landmark_spine);
    list.set_spine_landmark({}, 0, -1);
    EXPECT_EQ(list.entries.back().name, "Spine Left Lower");
    // Four calls just outside the ranges: vertebra 22 and -2, part 3 and -1. Each must leave the
    // list at two entries.
    list.set_spine_landmark({}, 0, 22);
    list.set_spine_landmark({}, 3, 0);
    list.set_spine_landmark({}, -1, 0);
    list.set_spine_landmark({}, 0, -2);
    EXPECT_EQ(list.entries.size(), 2u);
    landmarks::position_t found;
    EXPECT_TRUE(list.find_spine_landmark(0, -1, found));
    EXPECT_EQ(found->name, "Spine Left Lower");
}

// One name offered to check_name for a landmark of the given type, with the warning it should
// raise.
struct name_check_case {
    const char* name;
    std::int32_t type;
    const char* warning;  // null: accepted
};

class name_checks : public testing::TestWithParam<name_check_case> {};

TEST_P(name_checks, refuse_with_the_first_rule_that_fails)
{
    const name_check_case& c = GetParam();
    landmarks list;
    list.add({}, "Apex", landmark_3d);
    list.add_surface({}, {}, 5, "Surface 2");
    // Capturing starts after the list is filled, so the count of zero warnings for an accepted
    // name concerns check_name alone.
    captured_log log;
    EXPECT_EQ(list.check_name(c.name, c.type), c.warning == nullptr) << c.name;
    if (c.warning)
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning)) << c.name;
    else
        EXPECT_EQ(log.count(wxLOG_Warning), 0u);
}

// The list holds Apex and a surface landmark labelled 5:Surface 2. Duplicates are judged by label,
// so "5:Surface 2" is refused while "Surface 2" is free. The word Fiducial is tested as a bare
// prefix: "FiducialA" is refused for a 2-D landmark and "Fiducials" accepted for a fiducial.
INSTANTIATE_TEST_SUITE_P(
    cases, name_checks,
    testing::Values(
        name_check_case{"Fiducial A", landmark_3d, "Data landmark names must not begin with the word Fiducial"},
        name_check_case{"FiducialA", landmark_in_frame, "Data landmark names must not begin with the word Fiducial"},
        name_check_case{"Fid 1", landmark_fiducial, "Fiducial landmark names must begin with the word Fiducial"},
        name_check_case{"Fiducial Isocentre 2", landmark_fiducial,
                        "Landmarks starting with the words Fiducial Isocentre are reserved."},
        name_check_case{" Apex 2", landmark_3d, "Landmark name must not begin with white space"},
        name_check_case{"\tApex 2", landmark_3d, "Landmark name must not begin with white space"},
        name_check_case{"", landmark_3d, "Landmark name must not be empty!"},
        name_check_case{"5:Surface 2", landmark_3d, "Landmark name must not be the same as another landmark name"},
        name_check_case{"Apex", landmark_3d, "Landmark name must not be the same as another landmark name"},
        name_check_case{"Surface 2", landmark_3d, nullptr}, name_check_case{"Fiducials", landmark_fiducial, nullptr},
        name_check_case{"Base", landmark_3d, nullptr}));

TEST(landmark_removal, keeps_the_order_of_what_remains)
{
    landmarks list;
    // Fiducials and other landmarks alternate, so a removal that reordered the survivors would
    // show. The surface landmark Rim goes with the data landmarks.
    list.add({}, "Fiducial A", landmark_fiducial);
    list.add({}, "Apex", landmark_3d);
    list.add({}, "Fiducial B", landmark_fiducial);
    list.add_surface({}, {}, 1, "Rim");
    list.remove_data_landmarks();
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].name, "Fiducial A");
    EXPECT_EQ(list.entries[1].name, "Fiducial B");
    list.add({}, "Apex", landmark_3d);
    list.remove_fiducials();
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].name, "Apex");
}

} // namespace
