// The Telemed frame list and the storing side of the stream: newest-due delivery (every frame
// while recording), the bound of the list, the rate cap and the conditions under which nothing
// is stored.
#include "acquisition/telemed_frame_list.h"
#include "acquisition/telemed_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

constexpr std::uint64_t ms = 10'000;

// The list goes by a frame's time alone, so a one-byte buffer will do. The frame owns that buffer
// and is moved into the list.
telemed_frame frame_at(std::uint64_t time)
{
    return telemed_frame{std::make_unique<std::uint8_t[]>(1), time};
}

TEST(telemed_frame_list, the_newest_due_frame_is_delivered_and_older_ones_freed)
{
    telemed_frame_list list;
    for (std::uint64_t t : {10, 20, 30, 40})
        list.append(frame_at(t * ms));
    // The frames at 10 and 20 are freed, 30 is handed over and 40, later than the target, stays.
    auto due = list.take_due(35 * ms);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->time, 30 * ms);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.oldest_time(), 40 * ms);
}

TEST(telemed_frame_list, a_lone_old_frame_is_delivered_and_a_later_head_waits)
{
    telemed_frame_list list;
    list.append(frame_at(1 * ms));
    // Age is no reason to drop a frame: 899 ms late, it is still the newest one due.
    auto due = list.take_due(900 * ms);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->time, 1 * ms);

    list.append(frame_at(50 * ms));
    EXPECT_FALSE(list.take_due(49 * ms));
    EXPECT_EQ(list.size(), 1u);
}

TEST(telemed_frame_list, a_frame_stamped_at_the_target_stops_the_dropping)
{
    telemed_frame_list list;
    for (std::uint64_t t : {30, 30, 40})
        list.append(frame_at(t * ms));
    // Dropping goes on only while the head is earlier than the target, so the first frame at 30 is
    // taken at once and two remain.
    auto due = list.take_due(30 * ms);
    ASSERT_TRUE(due);
    EXPECT_EQ(list.size(), 2u) << "the head at the target is delivered, its equal successor kept";
}

TEST(telemed_frame_list, a_full_list_drops_its_oldest_frame)
{
    telemed_frame_list list;
    // The times run from 0 in single clock units. The five surplus frames push out times 0 to 4,
    // which leaves 5 as the oldest.
    for (std::uint64_t t = 0; t < telemed_frame_list::max_frames + 5; ++t)
        list.append(frame_at(t));
    EXPECT_EQ(list.size(), telemed_frame_list::max_frames);
    EXPECT_EQ(list.oldest_time(), 5u);
    EXPECT_EQ(list.frames_lost(), 5u);
}

TEST(telemed_frame_list, while_recording_the_oldest_due_frame_is_delivered_and_none_freed)
{
    telemed_frame_list list;
    for (std::uint64_t t : {10, 20, 30, 40})
        list.append(frame_at(t * ms));
    std::vector<std::uint64_t> times;
    // Each call gives one frame, oldest first, and the loop ends at the frame for 40 ms, which is
    // later than the target.
    while (auto due = list.take_due(35 * ms, frame_delivery::every_frame_since(0)))
        times.push_back(due->time);
    EXPECT_EQ(times, (std::vector<std::uint64_t>{10 * ms, 20 * ms, 30 * ms}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.frames_lost(), 0u);
}

// Record pressed with a full list of the live view's frames: none of them is the recording's,
// and giving them up for the recording's frames loses nothing.
TEST(telemed_frame_list, a_recording_gets_every_frame_captured_from_the_press_on_and_none_before)
{
    telemed_frame_list list;
    for (std::uint64_t t = 1; t <= telemed_frame_list::max_frames; ++t)
        list.append(frame_at(t * ms));
    // The recording starts one clock unit after the newest stored frame. The images below begin at
    // 101 ms and must lie after that, so they fit a max_frames of up to 100.
    const frame_delivery recording = frame_delivery::every_frame_since(telemed_frame_list::max_frames * ms + 1);
    // The list must know of the recording before the next append, because a full list then gives
    // up live frames without counting them as lost.
    list.set_delivery(recording);
    std::vector<std::uint64_t> captured_after;
    for (std::uint64_t t = 101; t <= 130; ++t) {
        captured_after.push_back(t * ms);
        list.append(frame_at(t * ms));
    }
    EXPECT_EQ(list.frames_lost(), 0u);
    std::vector<std::uint64_t> times;
    while (auto due = list.take_due(200 * ms, recording))
        times.push_back(due->time);
    EXPECT_EQ(times, captured_after);
}

std::atomic<std::uint64_t> test_now{0};
// The stream reads its time through this function, so setting test_now decides when an image seems
// to arrive.
std::uint64_t test_clock() { return test_now.load(); }

class stream_fixture : public testing::Test {
protected:
    stream_fixture()
    {
        // The time is global and outlives a test, so each one sets it back.
        test_now = 0;
        // Both sizes are set together because an image is stored only while the stream's size and
        // the settings' size agree.
        stream.frame_width = stream.settings.buf_width = 4;
        stream.frame_height = stream.settings.buf_height = 2;
        stream.stopping = false;
    }

    // Offers one 4 x 2 RGB32 image at `when` milliseconds; true when it was stored.
    bool offer(std::uint64_t when_ms)
    {
        test_now = when_ms * ms;
        // Storing is recognised by the growth of the list. A full list would drop one frame for
        // each it gains and look unchanged, so a test must stay below max_frames.
        const std::size_t before = stream.frames.size();
        stream.store_image(image.data(), image.size(), {4, 2, 32, false});
        return stream.frames.size() > before;
    }

    telemed_stream stream{test_clock};
    // 4 x 2 pixels of 4 bytes are 32 bytes. Parentheses are needed, as braces would make a vector
    // of the two elements 32 and 90.
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(32, 90);
};

TEST_F(stream_fixture, a_rate_of_ten_keeps_ten_images_a_second)
{
    stream.set_rate(10);
    std::vector<std::uint64_t> stored;
    // The schedule moves in steps of 100 ms, not from the image last stored: 100 is met by 120,
    // 200 by 200, 300 by 320. Counting from 120 would skip 200 and keep fewer than ten a second.
    for (std::uint64_t t = 0; t <= 400; t += 40)
        if (offer(t))
            stored.push_back(t);
    EXPECT_EQ(stored, (std::vector<std::uint64_t>{0, 120, 200, 320, 400}));
}

TEST_F(stream_fixture, without_a_cap_every_image_is_stored)
{
    stream.set_rate(-1);
    int stored = 0;
    for (std::uint64_t t = 0; t <= 400; t += 40)
        stored += offer(t);
    // 0 to 400 in steps of 40 are 11 offers.
    EXPECT_EQ(stored, 11);
}

TEST_F(stream_fixture, after_a_pause_the_schedule_restarts_from_the_current_image)
{
    stream.set_rate(10);
    EXPECT_TRUE(offer(0));
    // Slots missed in the pause aren't made up for. Apart from the extra image at 1050, the steps
    // of 100 ms count from here: 1080 and 1190 are refused, 1100 and 1200 stored.
    EXPECT_TRUE(offer(1000));
    EXPECT_TRUE(offer(1050)) << "the schedule lags behind the pause by one interval";
    EXPECT_FALSE(offer(1080));
    EXPECT_TRUE(offer(1100));
    EXPECT_FALSE(offer(1190));
    EXPECT_TRUE(offer(1200));
}

TEST_F(stream_fixture, nothing_is_stored_while_stopping_or_when_the_frame_size_changed)
{
    stream.stopping = true;
    EXPECT_FALSE(offer(0));
    stream.stopping = false;
    stream.settings.buf_width = 8;
    EXPECT_FALSE(offer(10));
    // The refusal isn't lasting: once the sizes agree again, the next image is stored.
    stream.settings.buf_width = 4;
    EXPECT_TRUE(offer(20));
}

TEST_F(stream_fixture, stored_frames_carry_the_converted_pixels_and_the_time)
{
    ASSERT_TRUE(offer(7));
    auto frame = stream.frames.take_due(7 * ms);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->time, 7 * ms);
    // Eight pixels give eight grey bytes, and the mean of three channels of 90 is 90.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(frame->buffer[i], 90);
}

TEST_F(stream_fixture, after_an_allocation_failure_nothing_more_is_stored)
{
    // The flag is set by hand, in place of a real failed allocation, and must be enough to refuse
    // the image.
    stream.out_of_memory = true;
    EXPECT_FALSE(offer(0));
}

} // namespace
