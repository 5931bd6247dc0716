// Every serial tracker family in real time on a machine as loaded as a clinician's often is:
// one busy process per core, no real-time rights, replies handed over 0-300 ms late in random
// stretches and write calls held 0-30 ms at random. Every published sample's stamp lies within
// its own exchange (from the request's write to the reply's start as handed over) widened by the
// device's period, and within what that exchange vouches for of its own frame's time; a sample
// that cannot be so bounded is published as missing. The seed of each
// run is printed.
#include "loaded_machine.h"
#include "loaded_tracker_families.h"
#include "polaris_frame_stamps.h"

#include "tests/support/test_form.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

class stamps_within_exchanges : public testing::TestWithParam<loaded_tracker_family> {};

TEST_P(stamps_within_exchanges, on_a_loaded_machine_with_late_replies_and_held_writes)
{
    const loaded_tracker_family& family = GetParam();
    // Ten runs of six seconds a family in the full form; one in the unit test.
    const int runs = draws(10, 1);
    constexpr int seconds = 6;
    without_real_time_rights ordinary_user(true);
    busy_processes busy(true);
    for (int run = 0; run < runs; ++run) {
        tracker_stamp_run r;
        r.model = family.model;
        r.detect = family.detect;
        r.speed = family.speed;
        r.polaris_rate = family.polaris_rate;
        r.seconds = seconds;
        r.idle_passes = 1;
        r.late_stretch_max = 3'000'000;
        r.hold_max = 300'000;
        r.seed = std::random_device{}();
        SCOPED_TRACE(std::string(family.name) + ", seed " + std::to_string(r.seed));
        program_clock = new timestamp;
        res = new resource_record;
        const polaris_frame_stamps stamps = read_tracker_stamps(r);
        delete res;
        res = nullptr;
        delete program_clock;
        program_clock = nullptr;
        std::printf("%s, seed %u: %zu poses, %zu missing, %zu outside their exchange, %zu off their frame\n",
                    family.name, r.seed, stamps.poses, stamps.missing, stamps.outside_exchange, stamps.off_their_frame);
        // How many samples such a machine lets the program vouch for is its load's matter (a
        // Vicra's counter may not be pinned within a run): the tracker was read all along.
        EXPECT_GT(stamps.poses + stamps.missing, static_cast<std::size_t>(seconds));
        EXPECT_EQ(stamps.outside_exchange, 0u) << stamps.first_outside;
        // Matched by its pose, a reply placed with another exchange may still fall within that
        // one's bounds widened by a period: its stamp is also held to its own frame's time.
        EXPECT_EQ(stamps.off_their_frame, 0u) << stamps.first_off << " (allowed " << stamp_allowance_ms(r) << " ms)";
    }
}

INSTANTIATE_TEST_SUITE_P(families, stamps_within_exchanges, testing::ValuesIn(loaded_tracker_families),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
