#pragma once
// The state that the Telemed SDK's thread shares with the GUI thread, all of it guarded
// by the Telemed lock: the frame list, the frame size, the expected image size, the rate
// cap and copies of the settings the conversion needs. The GUI thread takes the lock
// blocking (and may take it again while holding it); the SDK's thread only tries it.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "acquisition/telemed_conversion.h"
#include "acquisition/telemed_frame_list.h"

struct telemed_settings_copy {
    std::int32_t buf_width = 0;
    std::int32_t buf_height = 0;
    std::int32_t xpos = 0;
    std::int32_t ypos = 0;
    telemed_pixel_coding coding;
};

class telemed_stream {
public:
    using clock_fn = std::uint64_t (*)();

    explicit telemed_stream(clock_fn clock) : clock_(clock) {}

    std::recursive_mutex lock;

    // --- guarded by lock ---
    telemed_frame_list frames;
    std::int32_t frame_width = 0;       // W: RES_BUF_WIDTH when scanning started
    std::int32_t frame_height = 0;      // H
    std::int32_t expected_width = 0;    // the SDK's output rectangle
    std::int32_t expected_height = 0;
    bool stopping = true;
    std::int32_t rate = -1;
    std::uint64_t interval = 0;
    std::uint64_t next_due = 0;
    telemed_settings_copy settings;

    // Set when a frame buffer could not be allocated; read by the poll without the lock.
    std::atomic<bool> out_of_memory{false};

    // Sets the rate cap (frames per second; 0 or less: none) and restarts its schedule.
    void set_rate(std::int32_t frames_per_second);

    // Stores a converted copy of an image whose layout matched the expected size; the
    // caller holds the lock. Nothing is stored while stopping, after an allocation
    // failure, while the frame size differs from W x H, or before the next due time.
    void store_image(const std::uint8_t* image, std::size_t length, const telemed_image_layout& layout);

private:
    clock_fn clock_;
};
