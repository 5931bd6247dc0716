// Every serial tracker family on a loaded host: with one busy process per core, no real-time
// rights and every reply handed over 300 ms late (what a loaded host's receive path did to the
// lost starts; busy loops alone do not), each start and each re-probe finds the tracker.
#include "loaded_machine.h"
#include "tracker_on_a_line.h"

namespace {

using namespace tracker_line_kit;

class loaded_host : public tracker_on_a_line {};

TEST_P(loaded_host, every_start_and_every_reprobe_finds_the_tracker_whose_replies_come_300_ms_late)
{
    // Ten rounds in CI, where the families run one after another; QV_TRACKER_STARTS=50 for the
    // full count.
    const int rounds = from_environment("QV_TRACKER_STARTS", 10);
    without_real_time_rights ordinary_user(true);
    busy_processes busy(true);
    start_line(3'000'000);
    int found_at_start = 0;
    for (int start = 0; start < rounds; ++start) {
        posinfo layer;
        found_at_start += layer.found() == GetParam().found ? 1 : 0;
    }
    EXPECT_EQ(found_at_start, rounds) << "starts that found the tracker";

    posinfo layer;
    ASSERT_EQ(layer.found(), GetParam().found);
    seen_samples seen;
    int found_at_reprobe = 0;
    for (int reprobe = 0; reprobe < rounds; ++reprobe) {
        res->pos_reprobe->write();
        found_at_reprobe += layer.found() == GetParam().found && layer.polling() ? 1 : 0;
    }
    EXPECT_EQ(found_at_reprobe, rounds) << "re-probes that kept the tracker";
    run_for(1.0);
    EXPECT_GT(seen.count, 0u) << "no samples after the re-probes";
}

INSTANTIATE_TEST_SUITE_P(families, loaded_host, testing::ValuesIn(families),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
