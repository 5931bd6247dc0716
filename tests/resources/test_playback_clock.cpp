// The pace of playback: recorded intervals kept, long pauses cut to 2 s, rewinds and starts
// from the current frame.
#include "resources/playback_clock.h"
#include "resources/dynabuf.h"

#include <gtest/gtest.h>

namespace {

// Clock times and stamps count 10,000,000 to the second, so 10,000 is a millisecond.
constexpr std::uint64_t second = 10'000'000;

// Plays `buffer` from `first` with the clock advancing by `tick`; returns when each frame was shown.
std::vector<std::uint64_t> play(const dynabuf& buffer, long first, std::uint64_t start, std::uint64_t tick)
{
    std::vector<std::uint64_t> shown;
    // The origin is the clock time less the stamp of the current frame; a frame is due once the
    // clock less the origin reaches its stamp.
    std::int64_t origin = playback_origin(start, buffer, first);
    long current = first;
    // Shows at most one frame per tick and ends after the last one, so an empty recording returns
    // nothing. A tick of 0 would never end.
    for (std::uint64_t now = start; current + 1 < static_cast<long>(buffer.timestamps.size()); now += tick) {
        const playback_step step = next_playback_step(now, origin, buffer.timestamps[static_cast<std::size_t>(current + 1)]);
        // Carried over even when nothing is shown, because cutting a pause moves the origin.
        origin = step.origin;
        if (step.show_next) {
            ++current;
            shown.push_back(now);
        }
    }
    return shown;
}

dynabuf recording(std::vector<std::uint64_t> stamps)
{
    dynabuf buffer;
    for (std::uint64_t stamp : stamps)
        buffer.push_timestamp(stamp);
    return buffer;
}

TEST(playback_clock, frames_follow_their_recorded_intervals_from_the_current_frame)
{
    std::vector<std::uint64_t> stamps;
    // Frames are 400,000 units apart, which is 40 ms.
    for (std::uint64_t i = 0; i < 20; ++i)
        stamps.push_back(5 * second + i * 400'000);
    const dynabuf buffer = recording(stamps);
    const std::uint64_t start = 100 * second;
    // A tick of 1 ms divides the 40 ms interval evenly, so the times can be compared exactly.
    const std::vector<std::uint64_t> shown = play(buffer, 10, start, 10'000);
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], start + (stamps[11] - stamps[10]));
    EXPECT_EQ(shown[8], start + (stamps[19] - stamps[10]));
}

TEST(playback_clock, a_long_pause_is_shown_as_two_seconds)
{
    // The gap of 10 s is shown as 2 s, while the 50 ms after it keeps its length.
    const dynabuf buffer = recording({1 * second, 11 * second, 11 * second + 500'000});
    const std::uint64_t start = 50 * second;
    const std::vector<std::uint64_t> shown = play(buffer, 0, start, 10'000);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], start + 2 * second);
    EXPECT_EQ(shown[1], start + 2 * second + 500'000);
}

TEST(playback_clock, origin_is_signed_when_a_stamp_is_later_than_the_clock)
{
    const dynabuf buffer = recording({900 * second, 901 * second});
    const std::int64_t origin = playback_origin(10 * second, buffer, 0);
    EXPECT_EQ(origin, -890 * static_cast<std::int64_t>(second));
    // The frame is due at 901 - 890 = 11 s, one second after this call.
    const playback_step step = next_playback_step(10 * second, origin, 901 * second);
    EXPECT_FALSE(step.show_next) << "one second still to go";
    EXPECT_TRUE(next_playback_step(11 * second, step.origin, 901 * second).show_next);
    EXPECT_EQ(playback_origin(10 * second, dynabuf{}, 0), static_cast<std::int64_t>(10 * second))
        << "no time stamps: nothing subtracted";
}

}  // namespace
