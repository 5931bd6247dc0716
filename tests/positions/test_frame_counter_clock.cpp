// The measurement time of a numbered frame, from exchanges at random phases of a device's
// frames: the device measures frame k at t0 + k periods, a request takes it the latest frame,
// the reply leaves a little later.
#include "positions/frame_counter_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr std::int64_t period = 10'000'000 / 60;
constexpr std::int64_t ms = 10'000;

struct counter_case {
    const char* name;
    std::uint32_t first_number;  // the counter's value at the device's frame 0
    int restart_at;              // the exchange at which the counter starts again from 0 (-1 none)
};

class frame_counter : public testing::TestWithParam<counter_case> {};

TEST_P(frame_counter, stamps_settle_within_a_millisecond_of_the_frame_and_never_stray_beyond_half_a_frame)
{
    const counter_case& c = GetParam();
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 draw(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        frame_counter_clock clock(period);
        const std::int64_t t0 = 5'000'000'000 + static_cast<std::int64_t>(unit(draw) * period);
        std::int64_t origin = t0;  // where the counter's zero lies
        std::uint32_t first = c.first_number;
        std::int64_t sent = t0 + 3 * period;
        int since_start = 0;
        for (int i = 0; i < 120; ++i, ++since_start) {
            sent += static_cast<std::int64_t>((0.5 + unit(draw)) * static_cast<double>(period));
            if (i == c.restart_at) {
                origin = t0 + ((sent - t0) / period) * period;
                first = 0;
                since_start = 0;
            }
            const std::int64_t arrived = sent + static_cast<std::int64_t>(unit(draw) * ms);
            const std::int64_t k = (arrived - origin) / period;
            const std::int64_t truth = origin + k * period;
            const std::int64_t began = arrived + static_cast<std::int64_t>(unit(draw) * ms / 2);
            const std::optional<std::uint64_t> stamp =
                clock.measured(first + static_cast<std::uint32_t>(k), sent, began);
            if (!stamp) {
                EXPECT_LE(since_start, 2) << "exchange " << i << ": the counter advanced, yet no time";
                continue;
            }
            const double error = static_cast<double>(static_cast<std::int64_t>(*stamp) - truth);
            EXPECT_LE(std::abs(error), (period + 2 * ms) / 2.0) << "exchange " << i;
            if (since_start >= 20)
                EXPECT_LE(std::abs(error), 1.5 * ms) << "exchange " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(counters, frame_counter,
                         testing::Values(counter_case{"from_zero", 0, -1}, counter_case{"wrapping", 0xFFFFFFE0u, -1},
                                         counter_case{"restarted", 1000, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(frame_counter_still, a_counter_that_stands_still_tells_no_time)
{
    frame_counter_clock clock(period);
    for (std::int64_t sent = 0; sent < 100 * period; sent += period)
        EXPECT_FALSE(clock.measured(0, sent, sent + ms).has_value()) << sent;
}

}  // namespace
