#pragma once
// A capture device that exists only in software: a streaming thread that produces
// frames of a known pattern at a chosen rate, with configurable capabilities,
// video decoder and crossbar, and failures that can be injected.
#include "platform/capture_device.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Luma of pixel (x, y) of frame number n of the simulated stream (n counts from 0).
inline std::uint8_t simulated_capture_pattern(int x, int y, std::uint64_t n)
{
    return static_cast<std::uint8_t>((x + 2 * y + n) & 0xFF);
}

// Everything a simulated device is made of; the defaults describe a PAL frame grabber.
struct simulated_capture_config {
    std::string name = "Quorvane simulated capture";
    capture_pin_kind pin = capture_pin_kind::video;
    std::vector<capture_capability> capabilities = {
        {capture_format_yuy2, 640, 480}, {capture_format_yuy2, 768, 576}, {capture_format_i420, 768, 576}};
    bool has_decoder = true;
    long tv_formats = tv_format_pal_i | tv_format_pal_b | tv_format_ntsc_m;
    bool has_crossbar = true;
    std::vector<int> crossbar_inputs = {connector_composite, connector_svideo};
    double frames_per_second = 25.0;
    // Chroma of every pixel (128 = none), so that colour-flow conversion can be exercised.
    std::uint8_t chroma_u = 128;
    std::uint8_t chroma_v = 128;

    // Injected failures.
    bool fail_open = false;
    bool fail_connect = false;
    bool fail_run = false;
    int unreadable_capability = -1;    // the entry that cannot be read
    long frame_allocations_before_failure = -1;  // then every frame allocation fails; -1 never
    std::size_t sample_shortfall = 0;  // bytes missing from every sample
    long max_frames = -1;              // the stream ends after this many frames; -1 never
};

// The live state of one simulated device, shared by the system and its open session.
class simulated_capture_device {
public:
    explicit simulated_capture_device(simulated_capture_config config) : config_(std::move(config)) {}

    const simulated_capture_config& config() const { return config_; }

    // A stalled stream keeps running but delivers nothing until it is released.
    void set_stalled(bool stalled) { stalled_ = stalled; }
    bool stalled() const { return stalled_; }

    std::uint64_t frames_sent() const { return frames_sent_; }
    // The time stamps of the frames sent, in order, on the clock the session was run against:
    // stream time on the stream's start, as a sample sink reads it.
    std::vector<std::uint64_t> sent_stamps() const
    {
        const std::lock_guard<std::mutex> guard(stamps_lock_);
        return sent_stamps_;
    }
    // Frame slots of the current run the stream has passed, sent or not (stalled, ended).
    std::uint64_t slots_passed() const { return slots_passed_; }
    int runs() const { return runs_; }
    int stops() const { return stops_; }
    bool streaming() const { return streaming_; }
    bool in_use() const { return in_use_; }
    int format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    long tv_format() const { return tv_format_; }
    int routed_input() const { return routed_input_; }
    int property_pages_shown() const { return property_pages_shown_; }

private:
    friend class simulated_capture_session;
    friend class simulated_capture_crossbar;
    simulated_capture_config config_;
    std::atomic<bool> stalled_{false};
    std::atomic<std::uint64_t> frames_sent_{0};
    std::atomic<std::uint64_t> slots_passed_{0};
    std::atomic<long> frame_allocations_{0};
    std::atomic<int> runs_{0};
    std::atomic<int> stops_{0};
    std::atomic<bool> streaming_{false};
    std::atomic<bool> in_use_{false};
    std::atomic<int> format_{capture_format_none};
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<long> tv_format_{0};
    std::atomic<int> routed_input_{-1};
    std::atomic<int> property_pages_shown_{0};
    mutable std::mutex stamps_lock_;
    std::vector<std::uint64_t> sent_stamps_;
};

// A device system made of simulated devices, listed in the order given.
class simulated_capture_system : public capture_device_system {
public:
    explicit simulated_capture_system(std::vector<simulated_capture_config> devices);

    std::vector<std::string> device_names() override;
    std::unique_ptr<capture_session> open_device(int position) override;

    simulated_capture_device& device(int position) { return *devices_.at(position); }
    int device_count() const { return static_cast<int>(devices_.size()); }

private:
    std::vector<std::shared_ptr<simulated_capture_device>> devices_;
};

// The simulated devices make_capture_device_system() made when asked for them
// (QUORVANE_SIMULATE), while the program holds them; null otherwise.
std::shared_ptr<simulated_capture_system> requested_simulated_capture();
