#pragma once
// The sample callback of the frame grabber: runs on the device's streaming thread, stamps
// each sample on the program clock, applies the frame-rate cap and stores the frame.
#include "acquisition/dsi_ring_buffer.h"
#include "platform/capture_device.h"

#include <atomic>
#include <cstdint>

class GrabberCB final : public capture_sample_sink {
public:
    explicit GrabberCB(DSIRingBuffer& ring) : ring_(ring) {}

    void sample(double stream_time, const std::uint8_t* data, std::size_t length) override;

    // GUI thread. Samples are taken only while grabbing.
    void set_grabbing(bool grabbing) { grabbing_ = grabbing; }
    bool grabbing() const { return grabbing_; }
    // The program-clock time at which stream time 0 falls.
    void set_stream_start(std::uint64_t ticks) { stream_start_ = ticks; }
    std::uint64_t stream_start() const { return stream_start_; }
    // A cap below 1 frame per second means none; otherwise the next sample is accepted from
    // now + one interval.
    void set_rate_cap(long frames_per_second, std::uint64_t now);
    std::uint64_t interval() const { return interval_; }
    std::uint64_t next_due() const { return next_due_; }

private:
    DSIRingBuffer& ring_;
    std::atomic<bool> grabbing_{false};
    std::atomic<std::uint64_t> stream_start_{0};
    std::atomic<std::uint64_t> interval_{0};
    std::atomic<std::uint64_t> next_due_{0};
};
