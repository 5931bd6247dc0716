// The sample callback: time stamps on the program clock and the frame-rate cap.
#include "acquisition/grabber_cb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

constexpr std::uint64_t second = 10'000'000;

class grabber_fixture : public testing::Test {
protected:
    grabber_fixture()
    {
        ring.set_format(capture_format_yuy2);
        ring.set_source_size(2, 1);
        ring.set_crop(2, 1, 0, 0);
        grabber.set_stream_start(start);
        grabber.set_grabbing(true);
    }

    // Sends `count` samples at `rate` per second from stream time `from`; returns
    // the stored count. Sample times lie a microsecond after each multiple of the period, so
    // rounding never decides a comparison.
    int send(double rate, int count, double from = 0.0)
    {
        int stored = 0;
        for (int i = 0; i < count; ++i) {
            const unsigned before = ring.count();
            grabber.sample(from + i / rate + 1e-6, sample.data(), sample.size());
            stored += ring.count() != before;
        }
        return stored;
    }

    std::uint64_t start = 100 * second;
    std::atomic<std::uint64_t> now{100 * second};
    DSIRingBuffer ring{[this] { return now.load(); }, 0};
    GrabberCB grabber{ring};
    std::vector<std::uint8_t> sample = std::vector<std::uint8_t>(4, 100);
};

TEST_F(grabber_fixture, stamps_samples_from_the_stream_start)
{
    grabber.sample(0.5, sample.data(), sample.size());
    now = start + second;
    std::optional<dsi_frame> frame = ring.extract_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->time, start + second / 2);
}

TEST_F(grabber_fixture, ignores_samples_while_not_grabbing)
{
    grabber.set_grabbing(false);
    EXPECT_EQ(send(30, 5), 0);
}

TEST_F(grabber_fixture, a_cap_of_ten_keeps_every_third_of_thirty_samples_per_second)
{
    grabber.set_rate_cap(10, start);
    EXPECT_EQ(grabber.interval(), second / 10);
    // Samples at 0, 1/30, 2/30, ...: the first accepted is the first at or after start + 0.1 s.
    EXPECT_EQ(send(30, 30), 9);
}

TEST_F(grabber_fixture, after_a_pause_samples_pass_back_to_back_until_the_cap_catches_up)
{
    grabber.set_rate_cap(10, start);
    ASSERT_EQ(send(30, 4), 1);  // up to 0.1 s: one accepted, next due at 0.2 s
    // The stream resumes at 1.0 s: next_due (0.2 s) lags 0.8 s behind.
    EXPECT_EQ(send(30, 9, 1.0), 9) << "the samples of the catch-up pass without spacing";
}

TEST_F(grabber_fixture, a_cap_below_one_means_none)
{
    for (long rate : {0L, -1L, -3L}) {
        grabber.set_rate_cap(rate, start);
        EXPECT_EQ(grabber.interval(), 0u) << rate;
    }
    EXPECT_EQ(send(30, 10), 10);
}

}  // namespace
