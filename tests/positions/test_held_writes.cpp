// A poll whose write call the machine holds back: the reader cannot tell when in the hold the
// device had the request, and the device answers with its latest frame, up to a period old,
// anyway: the two add. A hold of no more than a few milliseconds keeps the sample, stamped near
// its pose's time; a longer one publishes the exchange as missing (within the device's period it
// once kept its sample, stamped as much as a period off its pose's time). Every family, on the
// manual clock, which the write moves on by the hold (half before the bytes leave, half after,
// or all of it once the device has the request).
#include "position_layer_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);

namespace {

std::atomic<manual_tick_source*> holding_clock{nullptr};
std::atomic<dev_t> line_terminal{0};
std::atomic<std::uint64_t> next_hold{0};
// Set: the line's device takes each write at the moment the call began, and the hold comes after.
std::atomic<simulated_tracker_line*> delivering_line{nullptr};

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
    const bool to_line = clock != nullptr && goes_to_line(fd);
    const std::uint64_t hold = to_line ? next_hold.exchange(0) : 0;
    if (simulated_tracker_line* line = delivering_line.load(); line != nullptr && to_line) {
        line->program_writes(clock->now(), static_cast<const std::uint8_t*>(bytes), count);
        const ssize_t written = __real_write(fd, bytes, count);
        clock->advance(hold);
        return written;
    }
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
        delivering_line = nullptr;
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

    // Finds the case's tracker, holds its line's writes from here on and polls it until it has
    // published a few samples.
    void start_polling()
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
    }

    // The device's documented period; a device that numbers its frames has none.
    std::uint64_t period() const
    {
        const double rate = documented_measurement_rate(GetParam().model, 1);
        return rate > 0 ? static_cast<std::uint64_t>(10'000'000.0 / rate) : 0;
    }

    // The device's period, or for a device that numbers its frames a few milliseconds: a hold
    // of nearly this long leaves its request's moment open wider than the device's frame.
    std::uint64_t allowance() const { return std::max<std::uint64_t>(3 * one_ms, period()); }

    static constexpr std::uint64_t step = 20 * one_ms;
};

TEST_P(held_writes, only_a_hold_of_a_few_milliseconds_keeps_its_sample)
{
    const polled_tracker_case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_polling());
    struct hold_case {
        const char* what;
        std::uint64_t hold;
        std::size_t missing;
    };
    const hold_case holds[] = {
        {"a hold of 2 ms", 2 * one_ms, 0},
        {"a hold of 5 ms", 5 * one_ms, 1},
        {"a hold of half the device's period, or 5 ms", std::max(period() / 2, 5 * one_ms), 1},
        {"a hold past the device's period", allowance() + 5 * one_ms, 1},
    };
    for (const hold_case& h : holds)
        EXPECT_EQ(missing_after_a_hold(h.hold), h.missing) << h.what;
    // A step of the clock bounds how late a reply is seen.
    for (const sample& s : probe_listener->seen())
        expect_pose_near_its_time(s.pose, s.time, half_frame(c.model) + step + allowance(), moving_path, 0, 0.02, 0.2);
}

// The machine takes the writing thread off its core once the request has left, and gives it
// back only when the reply is in: the reply's start as the reader works it out then lies as late
// as the hold, and nothing tells the reader the request left at the start of it. The held
// exchange is missing; every sample kept is stamped within what its own exchange vouches for: at
// most one period before the device had the request and no later than that.
TEST_P(held_writes, a_hold_after_the_request_left_is_missing_and_the_rest_keep_within_their_exchanges)
{
    ASSERT_NO_FATAL_FAILURE(start_polling());
    delivering_line = line.get();
    const std::size_t before = probe_listener->seen().size();
    const std::size_t missing_before = probe_listener->missing();
    constexpr int holds = 10;
    for (int held = 0; held < holds; ++held) {
        next_hold = std::max(allowance() * 19 / 20, 5 * one_ms);
        for (int poll = 0; poll < 3; ++poll)
            idle_after(step);
    }
    publish_all();
    ASSERT_GE(probe_listener->seen().size(), before + holds);
    EXPECT_EQ(probe_listener->missing() - missing_before, static_cast<std::size_t>(holds));

    const std::vector<simulated_exchange> exchanges = line->exchanges();
    ASSERT_FALSE(exchanges.empty());
    // The device has the request once its bytes have crossed ("TX 0801" and its CR, or one
    // letter); half a millisecond for the clock's readings around the write.
    const unsigned request_bytes = GetParam().model == simulated_tracker_model::polaris ? 8 : 1;
    const std::uint64_t margin = on_the_line(request_bytes, GetParam().speed) + one_ms / 2;
    const std::vector<sample> seen = probe_listener->seen();
    for (std::size_t i = before; i < seen.size(); ++i) {
        const sample& s = seen[i];
        // The path's y runs at 20 cm a second from the clock's start: it tells the frame's time.
        const auto measured = static_cast<std::uint64_t>(
            static_cast<double>(clock_start) + (static_cast<double>(s.pose.y) + 8.0) / 20.0 * 1e7 + 0.5);
        const auto own = std::min_element(exchanges.begin(), exchanges.end(), [measured](const auto& a, const auto& b) {
            return std::llabs(static_cast<long long>(a.measured - measured))
                   < std::llabs(static_cast<long long>(b.measured - measured));
        });
        EXPECT_LE(s.time, own->request_sent + margin)
            << "sample " << i << ": stamped " << (static_cast<double>(s.time) - static_cast<double>(own->request_sent)) / 1e4
            << " ms after the device had its request";
        EXPECT_GE(s.time + period() + margin, own->request_sent)
            << "sample " << i << ": stamped more than a period before the device had its request";
    }
}

INSTANTIATE_TEST_SUITE_P(
    trackers, held_writes, testing::ValuesIn(polled_trackers),
    [](const auto& info) { return std::string(info.param.name); });

// The slowest of the magnetic family's polled units: even a hold of half its 16.7 ms period is
// missing.
INSTANTIATE_TEST_SUITE_P(
    slowest, held_writes,
    testing::Values(polled_tracker_case{"patriot", simulated_tracker_model::patriot, pos_detect_patriot, 115200}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
