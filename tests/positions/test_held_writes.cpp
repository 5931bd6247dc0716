// A poll whose write call the machine holds back: the reader cannot tell when in the hold the
// device had the request. A hold within the device's own period (it answers with its latest
// frame, up to a period old, anyway) keeps the sample, stamped near its pose's time; a longer
// one publishes the exchange as missing. Every family, on the manual clock, which the write
// moves on by the hold (half before the bytes leave, half after).
#include "position_layer_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);

namespace {

std::atomic<manual_tick_source*> holding_clock{nullptr};
std::atomic<dev_t> line_terminal{0};
std::atomic<std::uint64_t> next_hold{0};

bool goes_to_line(int fd)
{
    struct stat target {};
    return ::fstat(fd, &target) == 0 && S_ISCHR(target.st_mode) && target.st_rdev == line_terminal.load();
}

}  // namespace

// Every write of this executable comes here first (-Wl,--wrap=write).
extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count)
{
    manual_tick_source* clock = holding_clock.load();
    const std::uint64_t hold = clock != nullptr && goes_to_line(fd) ? next_hold.exchange(0) : 0;
    if (hold == 0)
        return __real_write(fd, bytes, count);
    clock->advance(hold / 2);
    const ssize_t written = __real_write(fd, bytes, count);
    clock->advance(hold - hold / 2);
    return written;
}

namespace {

class held_writes : public position_layer, public testing::WithParamInterface<polled_tracker_case> {
protected:
    void TearDown() override
    {
        holding_clock = nullptr;
        position_layer::TearDown();
    }

    // Holds the next poll's write for `ticks` and polls on: how many samples are then missing.
    std::size_t missing_after_a_hold(std::uint64_t ticks)
    {
        const std::size_t before = probe_listener->missing();
        next_hold = ticks;
        for (int poll = 0; poll < 10; ++poll)
            idle_after(step);
        publish_all();
        EXPECT_EQ(next_hold.load(), 0u) << "no poll was written";
        return probe_listener->missing() - before;
    }

    static constexpr std::uint64_t step = 20 * one_ms;
};

TEST_P(held_writes, within_the_devices_period_keep_their_sample_and_longer_ones_are_missing)
{
    const polled_tracker_case& c = GetParam();
    layer_setup setup;
    setup.tracker.model = c.model;
    // Poses measured at each request: on the manual clock their time is known exactly.
    setup.tracker.polaris_frame_rate = 0;
    setup.kind = c.kind;
    setup.probe_tool = 1;
    setup.speed = c.speed;
    make_layer(setup);
    ASSERT_NE(layer->found(), sensor_none);
    struct stat terminal {};
    ASSERT_EQ(::stat(line->port_path().c_str(), &terminal), 0);
    line_terminal = terminal.st_rdev;
    holding_clock = clock;
    start_listening_to_probe();
    for (int poll = 0; poll < 10; ++poll)
        idle_after(step);
    ASSERT_GE(probe_listener->seen().size(), 5u);

    // The device's documented period; a device that numbers its frames has none, and a few
    // milliseconds are allowed for looking at the clock around the call.
    const double rate = documented_measurement_rate(c.model, 1);
    const auto period = rate > 0 ? static_cast<std::uint64_t>(10'000'000.0 / rate) : 0;
    const std::uint64_t allowance = std::max<std::uint64_t>(3 * one_ms, period);
    EXPECT_EQ(missing_after_a_hold(allowance / 2), 0u) << "a hold of half the allowance";
    EXPECT_EQ(missing_after_a_hold(allowance + 5 * one_ms), 1u) << "a hold past the allowance";
    // A step of the clock bounds how late a reply is seen, and the hold how late the request went.
    for (const sample& s : probe_listener->seen())
        expect_pose_near_its_time(s.pose, s.time, half_frame(c.model) + step + allowance, moving_path, 0, 0.02, 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    trackers, held_writes, testing::ValuesIn(polled_trackers),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
