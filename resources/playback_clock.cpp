/*
 * Maps the current time onto recorded time through an origin, which the caller must carry from
 * step to step because shortening a pause changes it.
 */
#include "resources/playback_clock.h"

#include "resources/dynabuf.h"

namespace {

constexpr std::int64_t longest_pause = 20'000'000;  // 2 s

}  // namespace

std::int64_t playback_origin(std::uint64_t now, const dynabuf& buffer, long frame)
{
    const bool has_stamp = frame >= 0 && frame < static_cast<long>(buffer.timestamps.size());
    const std::int64_t stamp = has_stamp ? static_cast<std::int64_t>(buffer.timestamps[static_cast<std::size_t>(frame)]) : 0;
    return static_cast<std::int64_t>(now) - stamp;
}

playback_step next_playback_step(std::uint64_t now, std::int64_t origin, std::uint64_t next_stamp)
{
    const std::int64_t next = static_cast<std::int64_t>(next_stamp);
    const std::int64_t clock = static_cast<std::int64_t>(now) - origin;
    // With the playback clock at 1 s and the next stamp at 5 s, the clock jumps to 3 s, so the
    // frame falls due 2 s later.
    if (next - clock > longest_pause)
        origin = static_cast<std::int64_t>(now) - (next - longest_pause);
    return {origin, static_cast<std::int64_t>(now) - origin >= next};
}
