// The measurement time of a numbered frame, from exchanges at random phases of a device's
// frames: the device measures frame k at t0 + k periods, a request takes it the latest frame,
// the reply leaves a little later. The clock is not told the period: a Polaris counts 60
// frames a second, a Vicra 20.
#include "positions/frame_counter_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr std::int64_t ms = 10'000;
// Each exchange's times are known to within this (the reply's time on the line).
constexpr std::int64_t margin = ms / 2;

struct counter_case {
    const char* name;
    std::uint32_t first_number;  // the counter's value at the device's frame 0
    int restart_at;              // the exchange at which the counter starts again from 0 (-1 none)
    int rate = 60;               // frames a second
    int garbled_every = 0;       // once settled, every n-th exchange's reply time is 5 ms too early (0 none)
    // Exchanges after a start by which the stamps have settled: the period is learnt from the
    // counter, in about a second of requests at random phases, longer for fewer frames a second.
    int settled = 60;
};

class frame_counter : public testing::TestWithParam<counter_case> {};

TEST_P(frame_counter, stamps_settle_within_a_millisecond_of_the_frame_and_never_stray_beyond_half_a_frame)
{
    const counter_case& c = GetParam();
    const std::int64_t period = 10'000'000 / c.rate;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 draw(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        frame_counter_clock clock;
        const std::int64_t t0 = 5'000'000'000 + static_cast<std::int64_t>(unit(draw) * period);
        std::int64_t origin = t0;  // where the counter's zero lies
        std::uint32_t first = c.first_number;
        std::int64_t sent = t0 + 3 * period;
        int since_start = 0;
        for (int i = 0; i < 600; ++i, ++since_start) {
            sent += static_cast<std::int64_t>((0.5 + unit(draw)) * static_cast<double>(period));
            if (i == c.restart_at) {
                origin = t0 + ((sent - t0) / period) * period;
                first = 0;
                since_start = 0;
            }
            const std::int64_t arrived = sent + static_cast<std::int64_t>(unit(draw) * ms);
            const std::int64_t k = (arrived - origin) / period;
            const std::int64_t truth = origin + k * period;
            std::int64_t began = arrived + static_cast<std::int64_t>(unit(draw) * ms / 2);
            const bool garbled = c.garbled_every > 0 && since_start >= c.settled && i % c.garbled_every == 0;
            if (garbled)
                began = truth - 5 * ms;
            const std::optional<std::uint64_t> stamp =
                clock.measured(first + static_cast<std::uint32_t>(k), sent, began, margin);
            if (!stamp) {
                EXPECT_LE(since_start, 2) << "exchange " << i << ": the counter advanced, yet no time";
                continue;
            }
            // The first exchanges may tell nothing yet; from then on a stamp is as good as its
            // own exchange's bounds make it at least.
            const double error = static_cast<double>(static_cast<std::int64_t>(*stamp) - truth);
            if (since_start > 2) {
                EXPECT_LE(std::abs(error), (period + 2 * ms) / 2.0 + margin) << "exchange " << i;
            }
            if (since_start >= c.settled) {
                EXPECT_LE(std::abs(error), 1.5 * ms) << "exchange " << i;
            }
        }
        // Only the counter's own restart starts the estimate afresh; a contradicting exchange is dropped.
        EXPECT_EQ(clock.restarts(), c.restart_at >= 0 ? 1 : 0);
        if (c.garbled_every > 0) {
            EXPECT_GT(clock.dropped(), 0);
        }
        if (c.restart_at < 0) {
            ASSERT_TRUE(clock.period().has_value());
            EXPECT_NEAR(*clock.period(), static_cast<double>(period), 0.01 * static_cast<double>(period));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(counters, frame_counter,
                         testing::Values(counter_case{"from_zero", 0, -1}, counter_case{"wrapping", 0xFFFFFFE0u, -1},
                                         counter_case{"restarted", 1000, 300},
                                         counter_case{"vicra_20_hz", 0, -1, 20, 0, 200},
                                         counter_case{"vicra_restarted", 500, 300, 20, 0, 200},
                                         counter_case{"some_replies_timed_wrong", 0, -1, 60, 7},
                                         counter_case{"vicra_some_replies_timed_wrong", 0, -1, 20, 9, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// Replies all handed over late leave one exchange a quarter of a second: each aimed at the middle
// of what the clock allows for a frame's start halves its doubt, whichever frame the reply
// carries, so a Vicra's frames are pinned within a few exchanges (at random phases, 4 of 50 runs
// took over 40).
TEST(frame_counter_aimed, requests_aimed_at_an_unsure_frame_start_pin_a_slowly_asked_counter)
{
    constexpr std::int64_t period = 10'000'000 / 20;
    constexpr double allowed = 12.5 * ms;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 draw(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        frame_counter_clock clock({60.0, 20.0});
        const std::int64_t origin = 5'000'000'000 + static_cast<std::int64_t>(unit(draw) * period);
        std::int64_t sent = origin + static_cast<std::int64_t>(unit(draw) * 10 * period);
        int pinned_at = -1;
        for (int i = 0; i < 30; ++i) {
            const std::int64_t arrived = sent + static_cast<std::int64_t>(unit(draw) * ms);
            const std::int64_t k = (arrived - origin) / period;
            const std::int64_t began = arrived + static_cast<std::int64_t>(unit(draw) * ms / 2);
            const std::optional<std::uint64_t> stamp = clock.measured(static_cast<std::uint32_t>(k), sent, began, margin);
            if (stamp && clock.last_spread() <= allowed) {
                EXPECT_LE(std::abs(static_cast<double>(static_cast<std::int64_t>(*stamp) - (origin + k * period))),
                          allowed)
                    << "exchange " << i;
                if (pinned_at < 0)
                    pinned_at = i;
            }
            // The reply is handed over 150-300 ms late; the next request is aimed from then on.
            const std::int64_t free = began + static_cast<std::int64_t>((150 + 150 * unit(draw)) * ms);
            const std::optional<std::int64_t> aim = clock.unsure_frame_start_after(free + ms / 2);
            sent = aim ? std::max(free, *aim - ms / 2) : free + static_cast<std::int64_t>(unit(draw) * period);
        }
        EXPECT_GE(pinned_at, 0);
        EXPECT_LE(pinned_at, 8) << "exchanges before the frames' times were pinned";
    }
}

TEST(frame_counter_still, a_counter_that_stands_still_tells_no_time)
{
    constexpr std::int64_t period = 10'000'000 / 60;
    frame_counter_clock clock;
    for (std::int64_t sent = 0; sent < 100 * period; sent += period)
        EXPECT_FALSE(clock.measured(0, sent, sent + ms, margin).has_value()) << sent;
}

}  // namespace
