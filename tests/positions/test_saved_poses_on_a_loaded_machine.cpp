// A recording in real time from every serial tracker family on a machine as loaded as a
// clinician's often is: one busy process per core, no real-time rights, the GUI thread as busy
// as painting keeps it, replies handed over 0-300 ms late in random half-second stretches and
// write calls held 0-30 ms at random. The pairer pairs the simulated grabber's frames, stamped
// by the machine's clock, with the published samples; every saved frame's pose lies within 2 mm
// (95th percentile; a magnetic tracker's half period of the probe's way, if more) and 4 mm at
// most of the probe's path at the frame's stamp. Frames that cannot be so posed are withheld,
// not saved. Every sample published as seen lies within what its exchange vouches for of the
// path at its stamp. The seed of each run is printed.
#include "loaded_tracker_families.h"
#include "real_time_recording.h"
#include "recording_through_an_outage.h"

#include "tests/support/test_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// 2 mm, or what the device's unknown frame phase leaves: a magnetic tracker answers with its
// latest frame, up to one period old, and numbers none, and the reader keeps an exchange whose
// write call took up to 3 ms longer than the request's time on the line, not knowing when within
// it the device had the request. So a stamp may stray half of a period and those 3 ms either
// way (a 60 Hz Patriot's 9.8 ms is 2.95 mm of the probe's 300 mm/s; a saved frame lay 2.51 mm
// off, over half a period alone).
double within_p95_mm(const loaded_tracker_family& family)
{
    constexpr double probe_mm_per_s = 300.0;
    constexpr double write_call_allowed_s = 0.003;
    const double rate = family.model == simulated_tracker_model::polaris ? 0.0 : documented_measurement_rate(family.model, 1);
    return rate > 0 ? std::max(2.0, probe_mm_per_s * (1 / rate + write_call_allowed_s) / 2) : 2.0;
}

// How far a published sample may lie from the path at its stamp: the probe's way over what its
// exchange leaves open (a Patriot: 300 mm/s over 20.7 ms, 6.2 mm; a Vicra: over 65.5 ms, 19.7 mm).
// A reply placed with another exchange lies a whole exchange off: 36 mm, once.
double sample_within_mm(const loaded_tracker_family& family)
{
    constexpr double probe_mm_per_s = 300.0;
    const double rate = family.model == simulated_tracker_model::polaris
                            ? family.polaris_rate
                            : documented_measurement_rate(family.model, 1);
    return probe_mm_per_s * exchange_leaves_open_ms(family.model, 1000 / rate) / 1000;
}

class saved_poses_on_a_loaded_machine : public testing::TestWithParam<loaded_tracker_family> {};

TEST_P(saved_poses_on_a_loaded_machine, keep_to_the_path_with_late_replies_and_held_writes)
{
    const loaded_tracker_family& family = GetParam();
    // Ten recordings a family in the full form; one in the unit test.
    const int runs = draws(10, 1);
    for (int run = 0; run < runs; ++run) {
        real_time_recording_setup setup;
        setup.model = family.model;
        setup.detect = family.detect;
        setup.baud = static_cast<int>(family.speed);
        setup.polaris_rate = family.polaris_rate;
        setup.late_stretch_max = 3'000'000;
        setup.hold_max = 300'000;
        // QV_LOADED_SEED replays the draws of a run whose seed a failure printed.
        const char* replayed = std::getenv("QV_LOADED_SEED");
        setup.seed = replayed != nullptr ? static_cast<unsigned>(std::stoul(replayed)) : std::random_device{}();
        const real_time_recording_figures f = run_real_time_recording(setup);
        const std::string what = std::string(family.name) + ", seed " + std::to_string(setup.seed) + ": "
                                 + recording_figures_text(f).GetString();
        SCOPED_TRACE(what);
        std::printf("%s; published samples 95th percentile %.2f mm, largest %.2f mm\n", what.c_str(),
                    f.sample_p95_mm, f.sample_max_mm);
        ASSERT_TRUE(f.tracker_found);
        EXPECT_TRUE(f.real_time_refused) << "the run was to have no real-time rights";
        ASSERT_TRUE(f.saved);
        // How many frames such a machine lets the program pose is its load's matter; those saved
        // keep to the path.
        EXPECT_LE(f.p95_mm, within_p95_mm(family));
        EXPECT_LE(f.max_mm, 4.0);
        // So does every sample published as seen, saved or not.
        EXPECT_LE(f.sample_max_mm, sample_within_mm(family)) << f.farthest_sample;
    }
}

INSTANTIATE_TEST_SUITE_P(families, saved_poses_on_a_loaded_machine, testing::ValuesIn(loaded_tracker_families),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
