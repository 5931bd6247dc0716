// The pointer's tip: usable readings, the tip offset in force, the pivot fit from readings
// turned about one point, its gate and texts, and the Tavelin pointer's extra offset.
#include "calibration/pointer_tip.h"
#include "point_target_phantom.h"
#include "positions/position_source_types.h"
#include "resources/resource_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The tests in this file measure against the tip of this one phantom. It is const, so no test can
// shift the expected answer for the next.
const pivot_phantom pointer;

// Tremor is in centimetres like the phantom's coordinates, so 0.05 means 0.5 mm. No seed is passed
// here, so a test that needs several draws calls the phantom directly.
std::vector<mtx> pivoted_readings(int count, double tremor = 0.0)
{
    return pointer.readings(count, tremor);
}

// pointer_tip_offset() takes no argument and finds its settings through the global res, so tests
// of it need a record installed first. Each test gets a fresh one, and the pointer is cleared
// afterwards so that nothing later reads a deleted record.
class pointer_tip_test : public testing::Test {
protected:
    pointer_tip_test() { res = new resource_record(); }
    ~pointer_tip_test() override
    {
        delete res;
        res = nullptr;
    }
};

TEST(pointer_tip_fit, readings_turned_about_a_pivot_give_the_tip)
{
    // Four is the smallest set fitted here; three are refused in a test below.
    for (int count : {4, 10, 60}) {
        const pointer_tip_fit fit = fit_pointer_tip(pivoted_readings(count));
        ASSERT_TRUE(fit.accepted()) << count << " status " << fit.status;
        EXPECT_NEAR(fit.tip.x, pointer.tip.x, 0.01) << count;
        EXPECT_NEAR(fit.tip.y, pointer.tip.y, 0.01) << count;
        EXPECT_NEAR(fit.tip.z, pointer.tip.z, 0.01) << count;
        EXPECT_LT(fit.rms, 0.001) << count;
        EXPECT_EQ(fit.readings, count);
    }
}

// Readings with 0.5 mm of tremor, twenty draws each of 10, 20 and 40 (the smaller sets the
// first readings of the larger): every reading counts alike, so more readings find the tip
// better, typically to within 0.3 mm from 40 (the draws' spread leaves the worst near it).
TEST(pointer_tip_fit, more_readings_with_half_a_millimetre_of_tremor_find_the_tip_better)
{
    // Starts above any finite error, so the 10-reading median passes its comparison and becomes
    // the mark that 20 readings must beat.
    double previous = HUGE_VAL;
    for (int count : {10, 20, 40}) {
        std::vector<double> errors;
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            const pointer_tip_fit fit = fit_pointer_tip(pointer.readings(count, 0.05, seed));
            ASSERT_TRUE(fit.accepted()) << "seed " << seed << ", " << count << " readings";
            // The distance between fitted and true tip, times 10 to turn centimetres into
            // millimetres: 0.03 cm off gives 0.3.
            const double error_mm = 10.0 * std::sqrt((fit.tip.x - pointer.tip.x) * (fit.tip.x - pointer.tip.x) +
                                                     (fit.tip.y - pointer.tip.y) * (fit.tip.y - pointer.tip.y) +
                                                     (fit.tip.z - pointer.tip.z) * (fit.tip.z - pointer.tip.z));
            errors.push_back(error_mm);
        }
        std::sort(errors.begin(), errors.end());
        // With twenty sorted errors the middle pair is at indices 9 and 10. A different number of
        // seeds needs different indices.
        const double median = (errors[9] + errors[10]) / 2.0;
        std::printf("%d readings: median tip error %.3f mm, largest %.3f mm\n", count, median, errors.back());
        EXPECT_LT(median, previous) << count << " readings";
        previous = median;
        // The smaller sets only have to improve on one another; absolute limits apply to 40
        // readings alone.
        if (count == 40) {
            EXPECT_LE(median, 0.3);
            EXPECT_LE(errors.back(), 0.45) << "the worst of twenty draws";
        }
    }
}

TEST(pointer_tip_fit, three_readings_are_not_fitted)
{
    const pointer_tip_fit fit = fit_pointer_tip(pivoted_readings(3));
    EXPECT_FALSE(fit.converged());
    EXPECT_EQ(pointer_fit_message(fit, fit.tip), "No new calibration\nPoints failed to converge");
}

TEST(pointer_tip_fit, the_rms_gate_rejects_a_shaky_pivot)
{
    const pointer_tip_fit steady = fit_pointer_tip(pivoted_readings(40, 0.02));
    ASSERT_TRUE(steady.accepted()) << steady.rms;
    EXPECT_NEAR(steady.tip.z, pointer.tip.z, 0.2);
    // A tremor of 20 mm still lets the fit converge. That is asserted first, so the rejection can
    // only come from the rms gate and not from the status.
    const pointer_tip_fit shaky = fit_pointer_tip(pivoted_readings(40, 2.0));
    ASSERT_TRUE(shaky.converged());
    EXPECT_FALSE(shaky.accepted()) << shaky.rms;
    EXPECT_EQ(pointer_fit_message(shaky, shaky.tip),
              wxString::Format("No new calibration\nRMS error %.2fmm is too large", 10.0 * shaky.rms));

    // Built by hand to hit the limit exactly, which no simulated reading could be relied on to do.
    pointer_tip_fit at_limit;
    at_limit.status = 1;
    at_limit.rms = pointer_tip_fit::rms_limit;
    EXPECT_FALSE(at_limit.accepted()) << "exactly 0.5 cm is too large";
    // Every ordered comparison with NaN is false, so the gate must accept on "rms below the
    // limit"; rejecting on "rms at or above it" would let NaN through.
    at_limit.rms = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(at_limit.accepted());
    EXPECT_TRUE(pointer_fit_message(at_limit, at_limit.tip).EndsWith("is too large"));
}

TEST(pointer_tip_fit, texts_name_the_convergence)
{
    pointer_tip_fit fit;
    fit.rms = 0.0123;
    fit.readings = 12;
    // The printed coordinates come from this second argument, not from fit.tip, which is left
    // unset. They are converted to millimetres, as is the rms: 17.25 becomes 172.50 and 0.0123
    // becomes 0.12.
    const point3 shown{1.0, -2.5, 17.25};
    fit.status = 2;
    EXPECT_EQ(pointer_fit_message(fit, shown),
              "Calibration: (  10.00,  -25.00,  172.50) mm\nRMS error 0.12mm, from   12 values\nGood convergence");
    fit.status = 4;
    EXPECT_TRUE(pointer_fit_message(fit, shown).EndsWith("\nWeak convergence"));
    // The rms is still far below the limit, so the status alone turns the text into a failure.
    fit.status = 5;
    EXPECT_EQ(pointer_fit_message(fit, shown), "No new calibration\nPoints failed to converge");
}

TEST(pointer_tip_fit, the_tavelin_pointer_reaches_beyond_its_fitted_offset)
{
    const point3 fitted{1.0, 2.0, 3.0};
    // The bird adds 2.2 cm along x and leaves z alone. The other sources listed, sensor_none among
    // them, add 1.95 cm along z and leave x alone.
    const point3 on_bird = with_tavelin_offset(fitted, sensor_bird);
    EXPECT_DOUBLE_EQ(on_bird.x, 3.2);
    EXPECT_DOUBLE_EQ(on_bird.z, 3.0);
    for (std::int32_t source : {sensor_fastrak, sensor_polaris, sensor_liberty, sensor_optitrack, sensor_none}) {
        const point3 other = with_tavelin_offset(fitted, source);
        EXPECT_DOUBLE_EQ(other.x, 1.0) << source;
        EXPECT_DOUBLE_EQ(other.z, 4.95) << source;
    }
}

TEST_F(pointer_tip_test, the_tip_offset_in_force_follows_the_pointer_source)
{
    // Two different values, so the x that comes back tells which set of resources was read. The
    // source is changed between the calls, so the choice has to be made afresh each time.
    res->pointer_xtrans->write(1.0);
    res->pointcal_xtrans->write(2.0);
    res->pointer_source->write(sensor_polaris);
    EXPECT_EQ(pointer_tip_offset().x, 1.0);
    res->pointer_source->write(sensor_pointer_only);
    EXPECT_EQ(pointer_tip_offset().x, 2.0);
}

TEST(pointer_reading, unseen_absent_or_not_finite_readings_are_unusable)
{
    pos_stat_t reading;
    EXPECT_FALSE(usable_pointer_reading(reading)) << "no pose";
    reading.pose = make_pose_handle(std::make_unique<pose_t>());
    EXPECT_TRUE(usable_pointer_reading(reading));
    reading.status = pos_out_of_volume;
    EXPECT_TRUE(usable_pointer_reading(reading)) << "out of the volume is still a reading";
    reading.status = pos_not_seen;
    EXPECT_FALSE(usable_pointer_reading(reading));
    // The status goes back to seen, so the infinite roll below is the only remaining ground for
    // refusal.
    reading.status = pos_seen;
    auto broken = std::make_unique<pose_t>();
    broken->roll = std::numeric_limits<float>::infinity();
    reading.pose = make_pose_handle(std::move(broken));
    EXPECT_FALSE(usable_pointer_reading(reading));
}

} // namespace
