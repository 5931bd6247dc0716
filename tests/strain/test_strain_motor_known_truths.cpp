// Strain between motor volumes against the phantom's known compression, over a table of
// compressions with the inclusion's size, the frames of a volume and the speckle drawn at
// random: the background reads its truth, and the inclusion reads its own over most of its
// core, or the user is told that the tracking lost it. The phantom's tissue shortens column by
// column, so beside and below the inclusion the displacement changes steeply across the beam;
// up to 1 % a window's width still spans less than half a carrier period of it, and the
// tracking follows the whole volume without a word.
#include "tests/strain/strain_truth_fixture.h"

namespace {

using motor_strain_truth = strain_truth;

TEST_P(motor_strain_truth, the_background_reads_its_truth_and_the_inclusion_its_own_or_the_user_is_told)
{
    const truth_case& c = GetParam();
    const measured m = measure();
    ASSERT_TRUE(m.made);
    print(m);
    EXPECT_EQ(told().find("compressed too much"), std::string::npos) << told();
    EXPECT_GT(m.kept, 0.8) << "share of the background kept";
    EXPECT_NEAR(m.background, background_truth(), 0.05 * background_truth());
    EXPECT_LT(m.inclusion, 0.6 * m.background) << "the inclusion must stay clearly stiffer";
    ASSERT_GT(m.core, 0) << "the inclusion's core holds no point";
    if (c.percent <= 1) {
        EXPECT_FALSE(told_region_lost()) << "seed " << c.seed;
    }
    if (told_region_lost())
        return;
    EXPECT_GE(m.core_right_share(), 0.8) << "inclusion " << m.inclusion << " %, truth " << inclusion_truth()
                                         << " %: " << m.core_right << " of " << m.core
                                         << " core points within 15 %, without a word; seed " << c.seed;
}

std::vector<truth_case> two_draws()
{
    std::vector<truth_case> cases = random_truth_table({route::motor}, {0.5, 1, 2, 3, 4, 5}, 77);
    for (const truth_case& c : random_truth_table({route::motor}, {0.5, 1, 2, 3, 4, 5}, 78))
        cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(compressions, motor_strain_truth, testing::ValuesIn(two_draws()));

}  // namespace
