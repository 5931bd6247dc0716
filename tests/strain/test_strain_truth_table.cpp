// The known-truth table of every route, drawn at random over the whole range a recording may
// hold: 2-D pairs, freehand sweeps of six frames (with spatial persistence under the Mean and
// Gaussian filters, and under the filter the program starts with; without it under the
// others), and motor volumes with speckle of their own and sharing it through the
// elevational beam; compressions from 0.5 to 9 %, inclusions of 3 to 6 mm two to five times
// stiffer, every post-filter at its default and its widest range. Each case is right, or what
// it shows is right and the share masked is named; a right case carries no doubt; the motor
// background reads its truth within 2 % without a post-filter. The motor volumes take minutes
// unoptimised; a smaller draw of the other routes runs in test_strain_known_truths.
#include "tests/strain/strain_truth_fixture.h"

namespace {

using strain_truth_table = strain_truth;

TEST_P(strain_truth_table, every_case_is_right_or_masked_with_a_word)
{
    expect_case_right_or_masked(measure_all());
}

INSTANTIATE_TEST_SUITE_P(pairs, strain_truth_table, testing::ValuesIn(drawn_truth_table(route::two_d, false, 91, 6)));
INSTANTIATE_TEST_SUITE_P(sweeps, strain_truth_table,
                         testing::ValuesIn(drawn_truth_table(route::freehand, false, 92, 6)));
INSTANTIATE_TEST_SUITE_P(motor_volumes, strain_truth_table,
                         testing::ValuesIn(drawn_truth_table(route::motor, false, 93, 1)));
INSTANTIATE_TEST_SUITE_P(motor_volumes_sharing_speckle, strain_truth_table,
                         testing::ValuesIn(drawn_truth_table(route::motor, true, 94, 1)));

}  // namespace
