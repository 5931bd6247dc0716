/*
 * Limits and stores incoming images: set_rate defines the schedule, and store_image converts an
 * image that is due and appends it with its time.
 */
#include "acquisition/telemed_stream.h"

#include "acquisition/frame_size.h"

#include <algorithm>
#include <new>
#include <optional>

void telemed_stream::set_rate(std::int32_t frames_per_second)
{
    rate = frames_per_second;
    // Guards the division; 25 frames per second give 400,000 ticks.
    if (rate > 0)
        interval = static_cast<std::uint64_t>(10'000'000 / rate);
    next_due = 0;
}

void telemed_stream::store_image(const std::uint8_t* image, std::size_t length, const telemed_image_layout& layout)
{
    if (stopping || out_of_memory.load() || settings.buf_width != frame_width || settings.buf_height != frame_height)
        return;
    const std::uint64_t now = clock_();
    if (now < next_due)
        return;
    const std::optional<std::int32_t> bytes = bounded_frame_size(frame_width, frame_height);
    if (!bytes)
        return;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(*bytes)]);
    if (!buffer) {
        out_of_memory.store(true);
        return;
    }
    if (!convert_telemed_image(image, length, layout, settings.xpos, settings.ypos, frame_width, frame_height,
                               settings.coding, buffer.get()))
        return;
    frames.append(telemed_frame{std::move(buffer), now});
    // Advances from the previous due time, not from now, so small delays do not add up.
    if (rate > 0)
        next_due = (next_due ? next_due : now) + interval;
    // After a long gap this drops the missed slots, which would otherwise let a burst through.
    next_due = std::max(next_due, now);
}
