// The simulated capture device: listing, opening, streaming the numbered pattern in every
// format at its rate on the program clock, stalls, and the injected failures.
#include "platform/simulated_capture_device.h"
#include "platform/simulation_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// In clock units of 100 ns this is 40 ms, the 0.04 s between stream times below.
constexpr std::uint64_t period = 400'000;  // 25 frames per second

// Keeps what arrives on the streaming thread.
class sample_log final : public capture_sample_sink {
public:
    struct entry {
        double stream_time;
        std::size_t length;
        std::vector<std::uint8_t> bytes;
    };
    void sample(double stream_time, const std::uint8_t* data, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The bytes are copied so that the test can inspect them after the call has returned.
        entries_.push_back({stream_time, length, std::vector<std::uint8_t>(data, data + length)});
    }
    std::vector<entry> entries()
    {
        // Hands out a copy made under the lock, so the caller can walk through it while samples
        // keep arriving.
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    // Waits (up to two seconds) until `count` samples have arrived.
    bool wait_for(std::size_t count)
    {
        // Waits in real time, because the streaming thread needs it to run even though the program
        // clock is moved by hand.
        for (int i = 0; i < 2000; ++i) {
            if (entries().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<entry> entries_;
};

// Luma of pixel (x, y) of a sample, by format.
int luma_at(const std::vector<std::uint8_t>& s, int format, int w, int h, int x, int y)
{
    // The packed formats differ in where luma sits: odd bytes in UYVY, even bytes in the default
    // case. I420 begins with a full plane of luma, so no factor is needed.
    switch (format) {
    case capture_format_uyvy:
        return s[2 * (y * w + x) + 1];
    case capture_format_i420:
        return s[y * w + x];
    case capture_format_rgb24:
        // RGB24 rows are stored from the bottom up, and one channel stands for the luma. In a 16
        // by 8 image pixel (0, 0) is at 3 * 7 * 16 + 1 = 337. Rows carry no padding here, which
        // suits a width of 16 with its 48 bytes per row.
        return s[3 * ((h - 1 - y) * w + x) + 1];
    default:
        return s[2 * (y * w + x)];
    }
}

struct stream_fixture : testing::Test {
    // Starts well above zero, so stream times that begin at 0 show that they are counted from
    // run() and not from the clock's origin. Atomic because the streaming thread reads it through
    // the clock.
    std::atomic<std::uint64_t> now{5'000'000};
    // Captures the fixture, so a session must be gone before the fixture is; the tests hold their
    // sessions as locals.
    capture_clock clock = [this] { return now.load(); };
    sample_log log;

    std::unique_ptr<capture_session> open_streaming(simulated_capture_system& system, int format, int w, int h)
    {
        return open_streaming(system, format, w, h, log);
    }
    // Takes the session through its order of calls: open, set the format with its frame size,
    // connect the sink and clock, then run from the present time. The checks are EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<capture_session> open_streaming(simulated_capture_system& system, int format, int w, int h,
                                                    sample_log& sink)
    {
        auto session = system.open_device(0);
        EXPECT_TRUE(session);
        EXPECT_TRUE(session->set_format({format, w, h}, capture_frame_bytes(format, w, h)));
        EXPECT_TRUE(session->connect(format, &sink, clock));
        EXPECT_TRUE(session->run(now));
        return session;
    }
};

TEST_F(stream_fixture, streams_the_numbered_pattern_in_every_format_at_its_rate)
{
    for (int format : {capture_format_yuy2, capture_format_yuyv, capture_format_uyvy, capture_format_i420,
                       capture_format_rgb24}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        simulated_capture_config config;
        config.capabilities = {{format, 16, 8}};
        simulated_capture_system system({config});
        // Declared before the session and so destroyed after it, which keeps the sink alive as
        // long as the stream may deliver.
        sample_log samples;
        auto session = open_streaming(system, format, 16, 8, samples);
        now += 4 * period;  // frames 0 .. 4 are due
        ASSERT_TRUE(samples.wait_for(5));
        // Stopping first means the list read next is final.
        session->stop();
        const auto entries = samples.entries();
        ASSERT_EQ(entries.size(), 5u) << "nothing beyond the clock's time";
        for (std::size_t n = 0; n < entries.size(); ++n) {
            EXPECT_DOUBLE_EQ(entries[n].stream_time, n * 0.04);
            EXPECT_EQ(entries[n].length, capture_frame_bytes(format, 16, 8));
            // Steps of 3 and 5 visit odd and even columns, so luma swapped with chroma in a packed
            // format would be noticed.
            for (int y = 0; y < 8; y += 3)
                for (int x = 0; x < 16; x += 5)
                    ASSERT_EQ(luma_at(entries[n].bytes, format, 16, 8, x, y), simulated_capture_pattern(x, y, n));
        }
        EXPECT_FALSE(system.device(0).streaming());
    }
}

TEST_F(stream_fixture, a_stalled_stream_sends_nothing_and_resumes_with_the_next_number)
{
    simulated_capture_system system({simulated_capture_config{}});
    auto session = open_streaming(system, capture_format_yuy2, 640, 480);
    ASSERT_TRUE(log.wait_for(1));
    system.device(0).set_stalled(true);
    now += 10 * period;
    // Real time in which a stream that ignored the stall would deliver.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(log.entries().size(), 1u);
    system.device(0).set_stalled(false);
    now += period;
    ASSERT_TRUE(log.wait_for(2));
    session->stop();
    const auto entries = log.entries();
    // The second sample carries number 1 although ten periods passed during the stall: skipped
    // periods use up no numbers and are not made good.
    EXPECT_EQ(luma_at(entries[1].bytes, capture_format_yuy2, 640, 480, 0, 0), 1);
}

TEST_F(stream_fixture, injected_failures)
{
    simulated_capture_config config;
    // The stream ends after two frames although ten more periods fall due, and each sample is
    // three bytes short: 663552 - 3 = 663549 for I420 at this size.
    config.max_frames = 2;
    config.sample_shortfall = 3;
    config.frame_allocations_before_failure = 1;
    simulated_capture_system system({config});
    auto session = open_streaming(system, capture_format_i420, 768, 576);
    now += 10 * period;
    ASSERT_TRUE(log.wait_for(2));
    // Gives a wrongly sent third frame the chance to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    session->stop();
    const auto entries = log.entries();
    EXPECT_EQ(entries.size(), 2u) << "the stream ends after max_frames";
    EXPECT_EQ(entries[0].length, capture_frame_bytes(capture_format_i420, 768, 576) - 3);

    const capture_frame_allocator allocate = session->frame_allocator();
    // The single allowed allocation succeeds and is owned here as an array; the next one reports
    // failure with a null pointer, not with an exception.
    std::unique_ptr<std::uint8_t[]> first(allocate(16));
    EXPECT_TRUE(first);
    EXPECT_EQ(allocate(16), nullptr);
}

TEST(simulated_capture_system, lists_devices_and_opens_each_once)
{
    // A device that cannot be opened is still listed, so a name in the list does not promise a
    // session.
    simulated_capture_config broken;
    broken.name = "broken";
    broken.fail_open = true;
    simulated_capture_system system({simulated_capture_config{}, broken});
    EXPECT_EQ(system.device_names(), (std::vector<std::string>{"Quorvane simulated capture", "broken"}));
    auto first = system.open_device(0);
    ASSERT_TRUE(first);
    EXPECT_FALSE(system.open_device(0)) << "a device in use is not opened twice";
    EXPECT_FALSE(system.open_device(1));
    // An index past the list gives an empty session.
    EXPECT_FALSE(system.open_device(2));
    // Destroying the session is what frees the device for the next opening.
    first.reset();
    EXPECT_TRUE(system.open_device(0));
}

TEST(simulated_capture_system, decoder_and_crossbar_follow_the_configuration)
{
    simulated_capture_config config;
    config.tv_formats = tv_format_pal_b;
    config.crossbar_inputs = {connector_composite};
    simulated_capture_config bare;
    bare.has_decoder = false;
    bare.has_crossbar = false;
    simulated_capture_system system({config, bare});
    auto session = system.open_device(0);
    EXPECT_EQ(session->available_tv_formats(), tv_format_pal_b);
    // A standard outside the configured set is refused, and the supported one is still accepted
    // afterwards.
    EXPECT_FALSE(session->set_tv_format(tv_format_ntsc_m));
    EXPECT_TRUE(session->set_tv_format(tv_format_pal_b));
    ASSERT_NE(session->crossbar(), nullptr);
    EXPECT_TRUE(session->crossbar()->route(0, 0));
    EXPECT_EQ(system.device(0).routed_input(), connector_composite);
    // One input is configured, so routing to index 1 has nothing to connect.
    EXPECT_FALSE(session->crossbar()->route(0, 1));
    auto other = system.open_device(1);
    EXPECT_FALSE(other->has_video_decoder());
    EXPECT_FALSE(other->available_tv_formats());
    EXPECT_EQ(other->crossbar(), nullptr);
}

TEST(simulation_request, names_in_the_environment_list)
{
    struct request_case {
        const char* value;
        bool capture;
    };
    // Names are compared as whole entries with the blanks around them ignored: "captures" does not
    // count as "capture", and empty entries match nothing.
    const request_case cases[] = {
        {"capture", true}, {"motor, capture ,polaris", true}, {"telemed,capture", true},
        {"captures", false}, {"", false}, {"telemed", false}, {",,", false},
    };
    for (const auto& c : cases) {
        // The variable is read anew by each request, so the cases can follow one another in one
        // process.
        setenv("QUORVANE_SIMULATE", c.value, 1);
        EXPECT_EQ(simulation_requested("capture"), c.capture) << '"' << c.value << '"';
        EXPECT_EQ(make_capture_device_system()->device_names().size(), c.capture ? 1u : 0u);
    }
    // Covers the unset variable as a case of its own, and leaves no setting behind for tests that
    // run later in this process.
    unsetenv("QUORVANE_SIMULATE");
    EXPECT_FALSE(simulation_requested("capture"));
    EXPECT_TRUE(make_capture_device_system()->device_names().empty());
}

}  // namespace
