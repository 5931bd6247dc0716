// A poll whose write call the machine holds back: the reader cannot tell when in the hold the
// device had the request, and the device answers with its latest frame, up to a period old,
// anyway: the two add. A hold of no more than a few milliseconds keeps the sample, stamped near
// its pose's time; a longer one publishes the exchange as missing (within the device's period it
// once kept its sample, stamped as much as a period off its pose's time). Every family, on the
// manual clock, which the write moves on by the hold (half before the bytes leave, half after,
// or all of it once the device has the request).
#include "position_layer_fixture.h"

#include <mutex>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);

namespace {

std::atomic<manual_tick_source*> holding_clock{nullptr};
std::atomic<dev_t> line_terminal{0};
std::atomic<std::uint64_t> next_hold{0};
// Set: the line's device takes each write at the moment the call began, and the hold comes after.
std::atomic<simulated_tracker_line*> delivering_line{nullptr};
// When the device took each held write, while the line is set.
std::mutex held_requests_lock;
std::vector<std::uint64_t> held_requests;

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
        const std::uint64_t began = clock->now();
        if (hold > 0) {
            std::lock_guard<std::mutex> guard(held_requests_lock);
            held_requests.push_back(began);
        }
        line->program_writes(began, static_cast<const std::uint8_t*>(bytes), count);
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

double ms_from_start(std::uint64_t ticks)
{
    return (static_cast<double>(ticks) - static_cast<double>(clock_start)) / 1e4;
}

// The exchange a sample was matched with and its neighbours, in ms of the clock, for a failure.
std::string exchanges_around(const std::vector<simulated_exchange>& exchanges,
                             std::vector<simulated_exchange>::const_iterator own, std::uint64_t stamp,
                             std::uint64_t measured)
{
    std::ostringstream text;
    text << "stamp " << ms_from_start(stamp) << " ms, pose of " << ms_from_start(measured) << " ms; exchanges (request sent, measured, reply begins):";
    const auto first = own - std::min<std::ptrdiff_t>(own - exchanges.begin(), 3);
    const auto last = own + std::min<std::ptrdiff_t>(exchanges.end() - own, 4);
    for (auto e = first; e != last; ++e)
        text << "\n  " << (e == own ? "* " : "  ") << ms_from_start(e->request_sent) << ", "
             << ms_from_start(e->measured) << ", " << ms_from_start(e->reply_begins);
    return text.str();
}

class held_writes : public position_layer, public testing::WithParamInterface<polled_tracker_case> {
protected:
    void TearDown() override
    {
        holding_clock = nullptr;
        delivering_line = nullptr;
        std::lock_guard<std::mutex> guard(held_requests_lock);
        held_requests.clear();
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
        // A slow line (a Fastrak at 9600 baud takes 50 ms a reply) and a reader thread woken late
        // on a loaded machine give fewer exchanges a poll: polled on until a few are seen.
        for (int poll = 0; poll < 100 && probe_listener->seen().size() < 5; ++poll)
            idle_after(step);
        ASSERT_GE(probe_listener->seen().size(), 5u);
    }

    // The device's documented period; a device that numbers its frames has none.
    std::uint64_t period() const
    {
        const double rate = documented_measurement_rate(GetParam().model, 1);
        return rate > 0 ? static_cast<std::uint64_t>(10'000'000.0 / rate) : 0;
    }

    // How long to move the clock on so that the next request, asked for at once, reaches the
    // device `part` of `parts` (and a quarter) into one of its frames: the first just after a
    // frame begins, so that a request soon after a hold of nearly a period is answered from the
    // same frame. The reader's pause between requests is less than a step.
    std::uint64_t until_phase(int part, int parts) const
    {
        const unsigned request_bytes = GetParam().model == simulated_tracker_model::polaris ? 8 : 1;
        const std::uint64_t crossing = on_the_line(request_bytes, GetParam().speed);
        if (period() == 0)
            return step;
        const std::uint64_t earliest = now() + step + crossing;
        const std::uint64_t phase = period() * (4 * static_cast<std::uint64_t>(part) + 1) / (4 * parts);
        std::uint64_t arrival = measured_for(earliest) + simulated.latency + phase;
        while (arrival < earliest)
            arrival += period();
        return arrival - crossing - now();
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
        idle_after(until_phase(held, holds));
        for (int poll = 0; poll < 2; ++poll)
            idle_after(step);
    }
    publish_all();
    EXPECT_EQ(probe_listener->missing() - missing_before, static_cast<std::size_t>(holds));

    // A device asked twice within one of its frames answers both times from it: the pose alone
    // then cannot tell a held exchange from the one right after its hold. The held ones publish
    // no seen sample: each seen sample is of the exchange not held whose frame is nearest its pose.
    const std::vector<simulated_exchange> all = line->exchanges();
    std::vector<simulated_exchange> exchanges;
    {
        std::lock_guard<std::mutex> guard(held_requests_lock);
        ASSERT_EQ(held_requests.size(), static_cast<std::size_t>(holds));
        std::copy_if(all.begin(), all.end(), std::back_inserter(exchanges), [](const simulated_exchange& e) {
            return std::find(held_requests.begin(), held_requests.end(), e.request_sent) == held_requests.end();
        });
    }
    ASSERT_FALSE(exchanges.empty());
    // The device has the request once its bytes have crossed ("TX 0801" and its CR, or one
    // letter); half a millisecond for the clock's readings around the write.
    const unsigned request_bytes = GetParam().model == simulated_tracker_model::polaris ? 8 : 1;
    const std::uint64_t margin = on_the_line(request_bytes, GetParam().speed) + one_ms / 2;
    const std::vector<sample> seen = probe_listener->seen();
    ASSERT_GE(seen.size(), before + holds);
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
            << " ms after the device had its request\n"
            << exchanges_around(exchanges, own, s.time, measured);
        EXPECT_GE(s.time + period() + margin, own->request_sent)
            << "sample " << i << ": stamped more than a period before the device had its request\n"
            << exchanges_around(exchanges, own, s.time, measured);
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
