/*
 * Exercises the program clock over a monotonic source, over a manual source that moves only by
 * calls, and over no source at all. Readings are written into a reference argument, in units of
 * 100 ns.
 */
#include "resources/manual_tick_source.h"
#include "resources/monotonic_tick_source.h"
#include "resources/timestamp.h"

#include "log_capture.h"

#include <gtest/gtest.h>

TEST(ProgramClock, MonotonicReadingsNeverGoBackAndSleepWaitsAtLeastItsTime)
{
    timestamp clock;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    clock.hundred_ns_time(first);
    clock.sleep_for(2 * timestamp::ticks_per_millisecond);
    clock.hundred_ns_time(second);
    EXPECT_GT(first, 0u);
    EXPECT_GE(second - first, 2 * timestamp::ticks_per_millisecond);
}

TEST(ProgramClock, MonotonicSleepUntilAPastTimeReturnsAtOnce)
{
    monotonic_tick_source source;
    const std::uint64_t before = source.now();
    // The target lies one second back, so a wait for it must end at once; the bound below allows
    // less than a second.
    source.sleep_until(before - timestamp::ticks_per_second);
    EXPECT_LT(source.now() - before, timestamp::ticks_per_second);
}

TEST(ProgramClock, ManualClockMovesOnlyWhenToldAndNeverBackwardOnWaits)
{
    auto owned = std::make_unique<manual_tick_source>(1000);
    // Ownership moves into the clock on the next line; the raw pointer keeps the source reachable
    // and is valid only while the clock lives.
    manual_tick_source* source = owned.get();
    timestamp clock(std::move(owned));

    std::uint64_t t = 0;
    clock.hundred_ns_time(t);
    EXPECT_EQ(t, 1000u);

    source->advance(500);
    clock.hundred_ns_time(t);
    EXPECT_EQ(t, 1500u);

    clock.sleep_for(250);  // a wait on a manual clock is an advance
    clock.hundred_ns_time(t);
    EXPECT_EQ(t, 1750u);

    clock.sleep_until(100);  // already past: nothing moves
    clock.hundred_ns_time(t);
    EXPECT_EQ(t, 1750u);

    clock.sleep_until(9000);
    clock.hundred_ns_time(t);
    EXPECT_EQ(t, 9000u);

    source->set(5);  // tests may set it back explicitly
    clock.hundred_ns_time(t);
    EXPECT_EQ(t, 5u);
}

TEST(ProgramClock, ClocklessReadingReportsEachTimeAndLeavesTheValue)
{
    log_capture log;
    // Without a source, two readings and one sleep each log the error, hence three, and the
    // readings leave 1234 in t.
    timestamp clock(nullptr);
    std::uint64_t t = 1234;
    clock.hundred_ns_time(t);
    clock.hundred_ns_time(t);
    clock.sleep_for(10);
    EXPECT_EQ(t, 1234u);
    EXPECT_EQ(log.count(wxLOG_Error, "Trying to use NULL system clock"), 3);
}
