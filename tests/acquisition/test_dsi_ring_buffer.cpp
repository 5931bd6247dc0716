// The frame queue's rules: growth to 100 frames, reuse, overwriting the oldest, due times,
// stale frames passed over only while not recording, a recording without the live view's
// backlog, memory failure, and a streaming thread that never loses a sample to a frame being
// published.
#include "acquisition/dsi_ring_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int w = 4, h = 2;
constexpr std::uint64_t ms = 10'000;

class ring_fixture : public testing::Test {
protected:
    ring_fixture()
    {
        ring.set_format(capture_format_yuy2);
        ring.set_source_size(w, h);
        ring.set_crop(w, h, 0, 0);
    }

    // A frame whose every pixel is `tag`.
    bool insert(std::uint64_t time, std::uint8_t tag, std::size_t shortfall = 0)
    {
        std::vector<std::uint8_t> sample(capture_frame_bytes(capture_format_yuy2, w, h), 128);
        for (std::size_t i = 0; i < sample.size(); i += 2)
            sample[i] = tag;
        return ring.insert_frame(time, sample.data(), sample.size() - shortfall);
    }

    // Tag of the frame delivered now, or -1 when none is.
    int deliver(frame_delivery delivery = frame_delivery::keep_current())
    {
        std::optional<dsi_frame> frame = ring.extract_frame(delivery);
        return frame ? frame->pixels[0] : -1;
    }

    std::vector<int> deliver_all(frame_delivery delivery = frame_delivery::keep_current())
    {
        std::vector<int> tags;
        for (int tag = deliver(delivery); tag >= 0; tag = deliver(delivery))
            tags.push_back(tag);
        return tags;
    }

    std::atomic<std::uint64_t> now{1'000'000'000};
    DSIRingBuffer ring{[this] { return now.load(); }, 50 * ms};
};

TEST_F(ring_fixture, delivers_one_due_frame_per_call_oldest_first)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(insert(now - 100 * ms + i * ms, static_cast<std::uint8_t>(i + 1)));
    EXPECT_EQ(deliver_all(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(deliver(), -1);
}

TEST_F(ring_fixture, a_frame_is_due_only_after_the_group_delay)
{
    const std::uint64_t t = now;
    ASSERT_TRUE(insert(t, 7));
    EXPECT_EQ(deliver(), -1);
    now = t + 50 * ms - 1;
    EXPECT_EQ(deliver(), -1);
    now = t + 50 * ms;
    EXPECT_EQ(deliver(), 7);
}

TEST_F(ring_fixture, grows_to_one_hundred_frames_then_overwrites_the_oldest_undelivered)
{
    const std::uint64_t base = now - 150 * ms;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(insert(base + i * 100, static_cast<std::uint8_t>(i)));
    EXPECT_EQ(ring.count(), 100u);
    ASSERT_TRUE(insert(base + 100 * 100, 100));
    EXPECT_EQ(ring.count(), 100u);
    const std::vector<int> tags = deliver_all();
    ASSERT_EQ(tags.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(tags[i], i + 1);
    EXPECT_EQ(ring.frames_lost(), 1u) << "the overwritten frame is counted lost";
}

TEST_F(ring_fixture, only_undelivered_frames_given_up_by_a_full_ring_count_as_lost)
{
    const std::uint64_t base = now - 150 * ms;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(insert(base + i * 100, static_cast<std::uint8_t>(i)));
    // Delivered frames make room without loss; then the ring is full of undelivered ones again.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(deliver(frame_delivery::every_frame_since(0)), i);
    for (int i = 100; i < 125; ++i)
        ASSERT_TRUE(insert(base + i * 100, static_cast<std::uint8_t>(i)));
    EXPECT_EQ(ring.count(), 100u);
    EXPECT_EQ(ring.frames_lost(), 15u);
    const std::vector<int> tags = deliver_all(frame_delivery::every_frame_since(0));
    ASSERT_EQ(tags.size(), 100u);
    EXPECT_EQ(tags.front(), 25) << "the oldest undelivered frames were the ones given up";
    EXPECT_EQ(tags.back(), 124);
}

// Frames a full ring gives up while the group delay still holds them back waited for their
// poses; those it gives up once due were left by a program too busy to take them.
TEST_F(ring_fixture, frames_given_up_before_they_are_due_count_as_withheld)
{
    struct given_up_case {
        const char* name;
        std::uint64_t delay;
        std::uint64_t withheld;
    };
    for (const given_up_case c : {given_up_case{"held_for_poses", 2000 * ms, 5}, given_up_case{"long_due", 0, 0}}) {
        DSIRingBuffer full{[this] { return now.load(); }, c.delay};
        full.set_format(capture_format_yuy2);
        full.set_source_size(w, h);
        full.set_crop(w, h, 0, 0);
        std::vector<std::uint8_t> sample(capture_frame_bytes(capture_format_yuy2, w, h), 128);
        // 105 frames 10 ms apart up to now: the ring keeps 100 and gives up the 5 oldest.
        for (int i = 0; i < 105; ++i)
            ASSERT_TRUE(full.insert_frame(now - (104 - i) * 10 * ms, sample.data(), sample.size())) << c.name;
        EXPECT_EQ(full.frames_lost(), 5u) << c.name;
        EXPECT_EQ(full.frames_withheld(), c.withheld) << c.name;
    }
}

TEST_F(ring_fixture, delivered_nodes_are_trimmed_and_reused)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(insert(now - 100 * ms + i, static_cast<std::uint8_t>(i)));
    ASSERT_EQ(deliver_all().size(), 3u);
    ASSERT_TRUE(insert(now - 90 * ms, 10));
    EXPECT_EQ(ring.count(), 1u);
    ASSERT_TRUE(insert(now - 89 * ms, 11));
    EXPECT_EQ(ring.count(), 2u);
    EXPECT_EQ(deliver_all(), (std::vector<int>{10, 11}));
}

TEST_F(ring_fixture, a_stale_frame_is_skipped_only_when_its_successor_is_stale_too)
{
    const std::uint64_t limit = now - 50 * ms - 200 * ms;  // more than 0.2 s past due
    ASSERT_TRUE(insert(limit - 20 * ms, 1));
    ASSERT_TRUE(insert(limit - 10 * ms, 2));
    ASSERT_TRUE(insert(now - 60 * ms, 3));
    EXPECT_EQ(deliver_all(), (std::vector<int>{2, 3}));
    EXPECT_EQ(ring.frames_lost(), 0u) << "passing a frame over to keep the display current loses nothing recorded";

    ring.reset_ring_buffer();
    ASSERT_TRUE(insert(limit - 10 * ms, 4));
    EXPECT_EQ(deliver(), 4) << "the newest frame is delivered however late";
}

TEST_F(ring_fixture, while_recording_every_frame_is_delivered_in_order_however_late)
{
    // A GUI thread stalled for two seconds: 50 frames of 25 a second, all long past due.
    const std::uint64_t first = now - 2100 * ms;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(insert(first + i * 40 * ms, static_cast<std::uint8_t>(i)));
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back(i);
    EXPECT_EQ(deliver_all(frame_delivery::every_frame_since(0)), expected);

    // Recording stops: the display catches up by passing over what is long due.
    for (int i = 50; i < 100; ++i)
        ASSERT_TRUE(insert(now + (i - 100) * 40 * ms, static_cast<std::uint8_t>(i)));
    const std::vector<int> viewed = deliver_all(frame_delivery::keep_current());
    EXPECT_LT(viewed.size(), 10u);
    EXPECT_EQ(viewed.back(), 98) << "the newest due frame";
}

// Record pressed after the GUI thread was held back while viewing: the live view's backlog
// is not the recording's, and every frame captured from the press on is.
TEST_F(ring_fixture, a_recording_holds_only_the_frames_captured_from_the_press_on)
{
    struct backlog {
        int before;  // frames captured while viewing and not yet taken when Record is pressed
        int after;   // frames captured from the press on before the GUI thread comes
    };
    const std::uint64_t press = now - 2000 * ms;
    const frame_delivery recording = frame_delivery::every_frame_since(press);
    // A full ring at the press gives up frames of the live view for the recording's.
    for (const backlog c : {backlog{40, 0}, backlog{40, 20}, backlog{99, 1}, backlog{60, 40}, backlog{100, 30},
                            backlog{150, 45}}) {
        SCOPED_TRACE(testing::Message() << c.before << " frames before the press, " << c.after << " after");
        ring.reset_ring_buffer();
        ring.set_delivery(frame_delivery::keep_current());
        for (int i = c.before; i > 0; --i)
            ASSERT_TRUE(insert(press - static_cast<std::uint64_t>(i) * 40 * ms + 1, 1));
        const std::uint64_t lost = ring.frames_lost();
        ring.set_delivery(recording);
        std::vector<std::uint64_t> captured_after;
        for (int i = 0; i < c.after; ++i) {
            captured_after.push_back(press + static_cast<std::uint64_t>(i) * 40 * ms);
            ASSERT_TRUE(insert(captured_after.back(), 2));
        }
        std::vector<std::uint64_t> delivered;
        while (std::optional<dsi_frame> frame = ring.extract_frame(recording))
            delivered.push_back(frame->time);
        // The GUI thread keeps up again.
        captured_after.push_back(now - 50 * ms);
        ASSERT_TRUE(insert(captured_after.back(), 3));
        while (std::optional<dsi_frame> frame = ring.extract_frame(recording))
            delivered.push_back(frame->time);
        EXPECT_EQ(delivered, captured_after);
        EXPECT_EQ(ring.frames_lost(), lost) << "no frame of the recording was given up";
    }
}

TEST_F(ring_fixture, after_the_release_the_frames_captured_before_it_are_due_at_once_and_counted_until_taken)
{
    const std::uint64_t press = now - 200 * ms, release = now - 10 * ms;
    EXPECT_FALSE(ring.backlog_before(release).caught_up) << "nothing captured yet";
    ASSERT_TRUE(insert(now - 100 * ms, 1));
    ASSERT_TRUE(insert(now - 30 * ms, 2));  // within the group delay
    EXPECT_EQ(deliver_all(frame_delivery::every_frame_since(press)), std::vector<int>{1});
    const frame_backlog waiting = ring.backlog_before(release);
    EXPECT_EQ(waiting.frames, 1u);
    EXPECT_FALSE(waiting.caught_up) << "a frame captured before the release may still come";
    ASSERT_TRUE(insert(now - 5 * ms, 3));  // after the release
    EXPECT_TRUE(ring.backlog_before(release).caught_up);
    // The frame captured after the release keeps the group delay of the live view.
    EXPECT_EQ(deliver_all(frame_delivery::every_frame_between(press, release)), std::vector<int>{2});
    const frame_backlog taken = ring.backlog_before(release);
    EXPECT_EQ(taken.frames, 0u);
    EXPECT_TRUE(taken.caught_up);
    now += 50 * ms;
    EXPECT_EQ(deliver_all(frame_delivery::every_frame_between(press, release)), std::vector<int>{3});
}

TEST_F(ring_fixture, a_full_ring_counts_as_lost_only_the_frames_between_the_press_and_the_release)
{
    const std::uint64_t press = now - 4000 * ms, release = now - 2000 * ms;
    ring.set_delivery(frame_delivery::every_frame_between(press, release));
    // 100 frames from before the press to after the release, then 100 more after it.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(insert(press - 1000 * ms + static_cast<std::uint64_t>(i) * 40 * ms, 1));
    // The first 100 were given up: 25 before the press, 50 of the recording, 25 after the release.
    EXPECT_EQ(ring.frames_lost(), 50u);
}

TEST_F(ring_fixture, early_clock_readings_never_wrap_below_zero)
{
    // Just after the clock's origin "now minus the delay" would wrap around to a huge time
    // and make every frame due at once; "minus 0.2 s" would make every frame stale.
    now = 10 * ms;
    ASSERT_TRUE(insert(1 * ms, 1));
    EXPECT_EQ(deliver(), -1);
    now = 60 * ms;
    ASSERT_TRUE(insert(2 * ms, 2));
    ASSERT_TRUE(insert(3 * ms, 3));
    EXPECT_EQ(deliver_all(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ring_fixture, refuses_short_samples_and_crops_outside_the_frame)
{
    EXPECT_FALSE(insert(now, 1, 1));
    ring.set_crop(w, h, 1, 0);
    EXPECT_FALSE(insert(now, 2));
    ring.set_crop(2, 2, 2, 0);
    EXPECT_TRUE(insert(now, 3));
    ring.set_format(capture_format_none);
    EXPECT_FALSE(insert(now, 4));
    EXPECT_EQ(ring.count(), 1u);
}

TEST_F(ring_fixture, running_out_of_memory_refuses_frames_until_reset)
{
    bool fail = true;
    ring.set_allocator([&](std::size_t n) { return fail ? nullptr : new std::uint8_t[n]; });
    EXPECT_FALSE(insert(now - 100 * ms, 1));
    EXPECT_EQ(ring.count(), 0u) << "an empty ring stays empty";
    EXPECT_THROW(ring.extract_frame(), std::bad_alloc);
    fail = false;
    EXPECT_FALSE(insert(now - 100 * ms, 2)) << "later samples are refused";
    EXPECT_THROW(ring.extract_frame(), std::bad_alloc);
    ring.reset_ring_buffer();
    EXPECT_TRUE(insert(now - 100 * ms, 3));
    EXPECT_EQ(deliver(), 3);
}

TEST_F(ring_fixture, a_frame_being_published_leaves_the_ring_free_for_the_next_sample)
{
    ASSERT_TRUE(insert(now - 100 * ms, 1));
    ASSERT_TRUE(insert(now - 99 * ms, 2));
    EXPECT_THROW(
        {
            std::optional<dsi_frame> frame = ring.extract_frame();
            ASSERT_TRUE(frame);
            EXPECT_TRUE(insert(now - 98 * ms, 3)) << "a sample arriving while the frame is published is kept";
            throw std::bad_alloc();
        },
        std::bad_alloc);
    EXPECT_EQ(deliver_all(), (std::vector<int>{2, 3})) << "the thrown-over frame counts as delivered";
}

// The streaming thread against a GUI thread that takes each frame and publishes it for a
// while, as a busy machine's consumers do: no sample is lost to the lock. (The streaming thread
// waits while 50 frames are undelivered, so that a loaded machine cannot fill the ring.)
TEST_F(ring_fixture, a_slow_consumer_loses_no_sample_of_a_streaming_thread)
{
    constexpr int frames = 300;
    now = 10'000 * ms;  // every frame is due at once
    std::atomic<int> taken{0};
    std::thread streaming([this, &taken] {
        for (int i = 0; i < frames; ++i) {
            while (i - taken >= 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(insert(static_cast<std::uint64_t>(i + 1) * ms, static_cast<std::uint8_t>(i)));
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
        }
    });
    std::vector<int> delivered;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (delivered.size() < frames && std::chrono::steady_clock::now() < deadline) {
        std::optional<dsi_frame> frame = ring.extract_frame(frame_delivery::every_frame_since(0));
        if (!frame)
            continue;
        delivered.push_back(frame->pixels[0]);
        ++taken;
        // The consumers' procedures run while the frame is published.
        std::this_thread::sleep_for(std::chrono::microseconds(delivered.size() % 7 == 0 ? 3000 : 200));
    }
    streaming.join();
    ASSERT_EQ(delivered.size(), static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(delivered[i], i % 256) << "frame " << i;
    EXPECT_EQ(ring.frames_lost(), 0u);
}

TEST_F(ring_fixture, settings_change_and_reset_during_a_delivery_are_safe)
{
    ASSERT_TRUE(insert(now - 100 * ms, 1));
    ASSERT_TRUE(insert(now - 99 * ms, 2));
    {
        std::optional<dsi_frame> frame = ring.extract_frame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixels[0], 1);
        // A consumer changing the crop or restarting the stream from inside the publication.
        ring.set_crop(2, 2, 0, 0);
        ring.set_delay(10 * ms);
        ring.reset_ring_buffer();
    }
    EXPECT_EQ(ring.count(), 0u);
    EXPECT_EQ(ring.layout().crop_width, 2);
    EXPECT_EQ(ring.delay(), 10 * ms);
    ASSERT_TRUE(insert(now - 20 * ms, 5));
    EXPECT_EQ(deliver(), 5);
}

}  // namespace
