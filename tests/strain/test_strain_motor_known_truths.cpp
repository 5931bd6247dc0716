// Strain between motor volumes against the phantom's known compression, over a table of
// compressions with the inclusion's size and stiffness, the frames of a volume and the speckle
// drawn at random: the background reads its truth, and the inclusion reads its own over most
// of its core, or what is shown of it is right and the user is told how much is masked.
#include "tests/strain/strain_truth_fixture.h"

namespace {

using motor_strain_truth = strain_truth;

TEST_P(motor_strain_truth, the_background_reads_its_truth_and_the_inclusion_its_own_or_is_masked_with_a_word)
{
    const measured m = motor();
    print(m);
    EXPECT_EQ(told().find("compressed too much"), std::string::npos) << told();
    ASSERT_GT(m.core.offered, 0) << "the inclusion's core holds no point";
    expect_right_or_masked(m);
    EXPECT_GT(m.background.share(m.background.shown), 0.8) << "share of the background kept";
    EXPECT_LT(m.core.mean(), 0.6 * m.background.mean()) << "the inclusion must stay clearly stiffer";
}

std::vector<truth_case> two_draws()
{
    std::vector<truth_case> cases = random_truth_table({route::motor}, {0.5, 1, 2, 3, 4, 5}, 77);
    for (const truth_case& c : random_truth_table({route::motor}, {0.5, 1, 2, 3, 4, 5}, 78))
        cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(compressions, motor_strain_truth, testing::ValuesIn(two_draws()));

// Without a post-filter the background reads its truth within 2 %, at the smallest
// compression too; and volumes whose frames share speckle through the elevational beam keep
// their background and say what they mask.
using motor_strain_cases = strain_truth;

TEST_P(motor_strain_cases, are_right_or_masked_with_a_word)
{
    expect_case_right_or_masked({motor()});
}

std::vector<truth_case> unfiltered_and_shared()
{
    std::vector<truth_case> cases;
    for (truth_case c : random_truth_table({route::motor}, {0.5, 2, 5}, 79)) {
        c.filter = 0;
        cases.push_back(c);
    }
    for (truth_case c : random_truth_table({route::motor}, {1, 3}, 80)) {
        c.shared_speckle = true;
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(unfiltered_or_sharing_speckle, motor_strain_cases,
                         testing::ValuesIn(unfiltered_and_shared()));

// An inclusion half as stiff straining beyond the windows' reach under the Regularise filter:
// the few windows of its core that neither slipped nor decorrelated are faint, and those too
// faint to keep their own strain against the regularisation are masked and named.
std::vector<truth_case> softer_regularised()
{
    std::vector<truth_case> cases;
    for (truth_case c : random_truth_table({route::motor}, {3, 4}, 81)) {
        c.stiffness = 0.5;
        c.filter = 4;
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(softer_regularised, motor_strain_cases, testing::ValuesIn(softer_regularised()));

}  // namespace
