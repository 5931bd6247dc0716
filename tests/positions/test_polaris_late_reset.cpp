// A Polaris or Vicra whose reset takes 0.2 to 7 s while the host hands its replies over up to
// 300 ms late: its RESET may come after the carriage return the program sent to end the reset,
// or after INIT; the unit may have answered that carriage return, or not heard INIT at all.
// Every start and every re-probe finds the unit.
#include "tracker_on_a_line.h"

#include "tests/support/test_form.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>

namespace {

using namespace tracker_line_kit;

struct reset_timing {
    std::uint64_t reset_time;
    std::uint64_t handover_delay;
};

// One start and one re-probe of the unit at a time. The parameter is the family, or the family
// and a shard of the random draws.
template <class Param>
class polaris_resets : public tracker_on_a_line_of<Param> {
protected:
    // One start and one re-probe of the unit; the timing's description on failure.
    void start_and_reprobe(const reset_timing& timing, const std::string& what)
    {
        this->start_line(timing.handover_delay, timing.reset_time);
        posinfo layer;
        ASSERT_EQ(layer.found(), this->unit().found) << "start, " << what;
        seen_samples seen;
        ASSERT_TRUE(layer.polling()) << what;
        res->pos_reprobe->write();
        EXPECT_EQ(layer.found(), this->unit().found) << "re-probe, " << what;
        EXPECT_TRUE(layer.polling()) << "re-probe, " << what;
        // Replies all handed over late leave the frame counter a few seconds to pin the frames'
        // times; until it does, samples are missing.
        this->run_for(10.0, [&seen] { return seen.count > 0; });
        EXPECT_GT(seen.count, 0u) << "no samples after the re-probe, " << what;
        this->line.reset();
    }
};

using polaris_late_reset = polaris_resets<family>;
// The draws mostly wait on the simulated resets: shards of them run side by side.
using polaris_reset_draws = polaris_resets<std::tuple<family, int>>;

std::string describe(const reset_timing& timing)
{
    char text[96];
    std::snprintf(text, sizeof text, "reset %.2f s, replies %.0f ms late", timing.reset_time / 1e7,
                  timing.handover_delay / 1e4);
    return text;
}

// The program waits 1 s for RESET after the pulse, sends a carriage return and waits 1 s, then
// 3.5 s more, and a carriage return again with 1 s: these resets end just before a carriage
// return is sent while their RESET is handed over after it, or after INIT went out unheard.
TEST_P(polaris_late_reset, resets_ending_where_their_reset_crosses_a_request)
{
    for (const reset_timing timing : {reset_timing{9'000'000, 3'000'000}, reset_timing{54'000'000, 3'000'000},
                                      reset_timing{68'000'000, 0}}) {
        SCOPED_TRACE(describe(timing));
        start_and_reprobe(timing, describe(timing));
    }
}

// Ten shards of five starts and re-probes a family in the full form (fifty), one of two in the
// unit test.
constexpr int reset_shards = draws(10, 1);

TEST_P(polaris_reset_draws, resets_of_random_length_with_replies_late_at_random)
{
    // QV_POLARIS_RESETS sets another count for each shard, QV_POLARIS_RESET_SEED the seed of a
    // shard to draw again.
    const int rounds = from_environment("QV_POLARIS_RESETS", draws(5, 2));
    const char* given_seed = std::getenv("QV_POLARIS_RESET_SEED");
    const auto seed =
        given_seed ? static_cast<unsigned>(std::strtoul(given_seed, nullptr, 10)) : std::random_device{}();
    std::mt19937 draw(seed);
    std::uniform_int_distribution<std::uint64_t> reset_time(2'000'000, 70'000'000);
    std::uniform_int_distribution<std::uint64_t> handover(0, 3'000'000);
    for (int round = 0; round < rounds; ++round) {
        const reset_timing timing{reset_time(draw), handover(draw)};
        const std::string what = describe(timing) + ", seed " + std::to_string(seed);
        SCOPED_TRACE(what);
        start_and_reprobe(timing, what);
    }
}

INSTANTIATE_TEST_SUITE_P(families, polaris_late_reset,
                         testing::Values(families[7], families[8]),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(families, polaris_reset_draws,
                         testing::Combine(testing::Values(families[7], families[8]), testing::Range(0, reset_shards)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
