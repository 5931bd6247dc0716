/*
 * Plays capture devices in software: a session answers from its device's configuration and streams
 * patterned frames from a thread of its own. The system refuses to open a device already in use,
 * and the session shares ownership of the one it opened. The session and its crossbar write what
 * happens into the device's atomics, where observers read it. A caller sets a format, connects a
 * sink and clock with that same format, then runs; the thread wakes about every millisecond and
 * sends what the clock says is due. Stopping joins the thread, so no sample arrives afterwards.
 */
#include "platform/simulated_capture_device.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

// One tick is 100 ns; start times, the clock and the sent stamps count in it.
constexpr std::uint64_t ticks_per_second = 10'000'000;

// Writes frame n of the pattern in the device's format (rows without padding;
// RGB24 bottom row first, as device-independent bitmaps are stored).
void fill_sample(std::vector<std::uint8_t>& out, int format, int w, int h, std::uint64_t n,
                 std::uint8_t u, std::uint8_t v)
{
    // Every byte is reset first, so a format without a case below yields a zeroed buffer.
    out.assign(capture_frame_bytes(format, w, h), 0);
    switch (format) {
    case capture_format_yuy2:
    case capture_format_yuyv:
    case capture_format_uyvy: {
        const bool luma_first = format != capture_format_uyvy;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = out.data() + static_cast<std::size_t>(2) * w * y;
            for (int x = 0; x < w; ++x) {
                // Both layouts carry U in the group's first chroma byte and V in its second.
                const std::uint8_t chroma = x % 2 == 0 ? u : v;
                // Pixel 3, for example, has luma in byte 6 and V in byte 7 when luma comes first,
                // and the two swapped for UYVY.
                row[2 * x + (luma_first ? 0 : 1)] = simulated_capture_pattern(x, y, n);
                row[2 * x + (luma_first ? 1 : 0)] = chroma;
            }
        }
        break;
    }
    case capture_format_i420: {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out[static_cast<std::size_t>(y) * w + x] = simulated_capture_pattern(x, y, n);
        // Each chroma plane has a quarter of the luma samples: at 768 x 576 that is 110592 bytes,
        // with U starting at 442368 and V at 552960.
        const std::size_t plane = static_cast<std::size_t>(w / 2) * (h / 2);
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(w) * h, plane, u);
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(w) * h + plane, plane, v);
        break;
    }
    case capture_format_rgb24:
        for (int y = 0; y < h; ++y) {
            // Row 0 of the pattern lands in the last row of the buffer. Equal blue, green and red
            // make the pixel grey.
            std::uint8_t* row = out.data() + static_cast<std::size_t>(3) * w * (h - 1 - y);
            for (int x = 0; x < w; ++x)
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = simulated_capture_pattern(x, y, n);
        }
        break;
    default:
        break;
    }
}

}  // namespace

class simulated_capture_crossbar : public capture_crossbar {
public:
    explicit simulated_capture_crossbar(simulated_capture_device& device, std::vector<int> inputs)
        : device_(device), inputs_(std::move(inputs)) {}
    std::optional<std::vector<int>> output_types() override { return std::vector<int>{connector_video_decoder}; }
    std::optional<std::vector<int>> input_types() override { return inputs_; }
    bool can_route(int output, int input) override
    {
        // There is a single output, the video decoder, and every listed input can reach it.
        return output == 0 && input >= 0 && input < static_cast<int>(inputs_.size());
    }
    bool route(int output, int input) override;

private:
    // A plain reference is enough, because the session holding this crossbar also holds a shared
    // pointer to the device.
    simulated_capture_device& device_;
    std::vector<int> inputs_;
};

// One opened simulated device: its configuration state and its streaming thread.
class simulated_capture_session : public capture_session {
public:
    explicit simulated_capture_session(std::shared_ptr<simulated_capture_device> device)
        : device_(std::move(device)), crossbar_(*device_, device_->config_.crossbar_inputs)
    {
        device_->in_use_ = true;
    }
    ~simulated_capture_session() override
    {
        // The thread uses this session's sink, clock and mutex, so it must have ended before the
        // members go and before the device can be opened again.
        stop();
        device_->in_use_ = false;
    }

    capture_pin_kind capture_pin() const override { return config().pin; }

    std::optional<int> capability_count() override
    {
        return static_cast<int>(config().capabilities.size());
    }
    std::optional<capture_capability> capability(int index) override
    {
        // The unreadable entry still counts in capability_count(), so a caller listing the
        // capabilities meets a gap rather than a shorter list.
        if (index == config().unreadable_capability || index < 0 || index >= *capability_count())
            return std::nullopt;
        return config().capabilities[index];
    }
    bool set_format(const capture_capability& format, std::size_t) override
    {
        // The thread copies format and size once when it starts, so a change during a run would
        // not reach the frames.
        if (streaming())
            return false;
        device_->format_ = format.format;
        device_->width_ = format.width;
        device_->height_ = format.height;
        return true;
    }

    bool has_video_decoder() override { return config().has_decoder; }
    std::optional<long> available_tv_formats() override
    {
        return config().has_decoder ? std::optional<long>(config().tv_formats) : std::nullopt;
    }
    bool set_tv_format(long format) override
    {
        // The formats are bit flags; a request passes when it shares a bit with those the decoder
        // supports.
        if (!config().has_decoder || (config().tv_formats & format) == 0)
            return false;
        device_->tv_format_ = format;
        return true;
    }

    capture_crossbar* crossbar() override { return config().has_crossbar ? &crossbar_ : nullptr; }

    bool connect(int format, capture_sample_sink* sink, capture_clock clock) override
    {
        // The format must be the one last given to set_format(), since that is what the stream
        // will produce.
        if (config().fail_connect || config().pin != capture_pin_kind::video || format != device_->format_)
            return false;
        sink_ = sink;
        clock_ = std::move(clock);
        return sink_ != nullptr && clock_ != nullptr;
    }

    bool run(std::uint64_t start_time) override
    {
        if (config().fail_run || sink_ == nullptr || streaming())
            return false;
        {
            // The previous stop() left the flag set; without this reset a new thread would end at
            // its first pause.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_requested_ = false;
        }
        // These are set before the thread exists, so the reset cannot overwrite its progress.
        // frames_sent_ is not reset: the pattern and the max_frames limit carry on across runs.
        device_->streaming_ = true;
        device_->slots_passed_ = 0;
        ++device_->runs_;
        thread_ = std::thread([this, start_time] { stream(start_time); });
        return true;
    }

    bool stop() override
    {
        // A joinable thread is the mark of a running stream, so stopping an idle session succeeds
        // without counting in stops_.
        if (!thread_.joinable())
            return true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_requested_ = true;
        }
        wake_.notify_all();
        // The mutex is released by now, as the thread needs it to leave its wait. The sink must
        // not call stop() from within sample(), because the thread would then be joining itself.
        thread_.join();
        device_->streaming_ = false;
        ++device_->stops_;
        return true;
    }

    // stop() has already waited for the thread, so the timeout is not needed.
    bool wait_stopped(int) override { return !thread_.joinable(); }

    std::string filter_name() const override { return config().name; }
    bool show_property_pages() override
    {
        ++device_->property_pages_shown_;
        return true;
    }

    capture_frame_allocator frame_allocator() override
    {
        // The allocator holds the device itself, not the session, so it stays usable after the
        // session is gone.
        auto device = device_;
        return [device](std::size_t bytes) -> std::uint8_t* {
            const long limit = device->config_.frame_allocations_before_failure;
            // With a limit of 2 the calls see 0, 1 and 2, so the third is the first to fail. A
            // negative limit neither fails nor counts.
            if (limit >= 0 && device->frame_allocations_++ >= limit)
                return nullptr;
            return new (std::nothrow) std::uint8_t[bytes];
        };
    }

private:
    const simulated_capture_config& config() const { return device_->config_; }
    bool streaming() const { return thread_.joinable(); }

    // Sleeps for about a millisecond, or less when stopping; false once stopping.
    bool pause()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked before sleeping too, so a stop requested just before the wait
        // is not missed.
        return !wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stop_requested_; });
    }

    void stream(std::uint64_t start_time)
    {
        // At 25 frames per second a period is 400000 ticks, so slot 3 is due 1200000 ticks after
        // the start, at stream time 0.12 s.
        const auto period = static_cast<std::uint64_t>(ticks_per_second / config().frames_per_second);
        const int format = device_->format_, w = device_->width_, h = device_->height_;
        std::vector<std::uint8_t> sample;
        std::uint64_t slot = 0;
        while (pause()) {
            // Sends all the slots that have come due, so a late wake-up is caught up in a burst
            // and not lost.
            for (;;) {
                const std::uint64_t due = start_time + slot * period;
                if (clock_() < due)
                    break;
                // The sign is tested first, since -1 cast to unsigned would be a huge limit.
                const bool exhausted = config().max_frames >= 0 &&
                                       device_->frames_sent_ >= static_cast<std::uint64_t>(config().max_frames);
                if (!device_->stalled_ && !exhausted) {
                    fill_sample(sample, format, w, h, device_->frames_sent_, config().chroma_u, config().chroma_v);
                    // Taking the smaller value keeps the length at 0 when the shortfall exceeds
                    // the sample, where the unsigned subtraction would wrap.
                    const std::size_t length = sample.size() - std::min(sample.size(), config().sample_shortfall);
                    const double stream_time = static_cast<double>(slot * period) / ticks_per_second;
                    // The stamp is recorded before delivery, so it is already listed when the sink
                    // sees the frame. It is worked out from the stream time in seconds, so that it
                    // rounds as a sink's own sum does.
                    note_sent(start_time + static_cast<std::uint64_t>(stream_time * 10'000'000.0));
                    sink_->sample(stream_time, sample.data(), length);
                    ++device_->frames_sent_;
                }
                // A slot passes even when nothing was sent. After a stall over slots 5 to 9, the
                // next frame continues the pattern with number 5 but carries the time of slot 10.
                ++slot;
                device_->slots_passed_ = slot;
            }
        }
    }

    void note_sent(std::uint64_t stamp)
    {
        const std::lock_guard<std::mutex> guard(device_->stamps_lock_);
        device_->sent_stamps_.push_back(stamp);
    }

    // Must stay declared before crossbar_, whose initialiser dereferences it.
    std::shared_ptr<simulated_capture_device> device_;
    simulated_capture_crossbar crossbar_;
    capture_sample_sink* sink_ = nullptr;
    capture_clock clock_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_requested_ = false;
};

bool simulated_capture_crossbar::route(int output, int input)
{
    if (!can_route(output, input))
        return false;
    // Records the connector type, not the input's index: with the default inputs, index 1 stores
    // connector_svideo.
    device_.routed_input_ = inputs_[input];
    return true;
}

simulated_capture_system::simulated_capture_system(std::vector<simulated_capture_config> devices)
{
    for (auto& config : devices)
        devices_.push_back(std::make_shared<simulated_capture_device>(std::move(config)));
}

std::vector<std::string> simulated_capture_system::device_names()
{
    std::vector<std::string> names;
    for (const auto& device : devices_)
        names.push_back(device->config().name);
    return names;
}

std::unique_ptr<capture_session> simulated_capture_system::open_device(int position)
{
    if (position < 0 || position >= device_count())
        return nullptr;
    auto& device = devices_[position];
    if (device->config().fail_open || device->in_use())
        return nullptr;
    // The session's constructor marks the device in use, and its destructor frees it for the next
    // open.
    return std::make_unique<simulated_capture_session>(device);
}
