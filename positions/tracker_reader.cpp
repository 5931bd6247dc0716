#include "positions/tracker_reader.h"

#include "platform/prompt_scheduling.h"

#include "positions/program_clock_now.h"
#include "positions/serial.h"
#include "positions/serial_tracker.h"

#include <wx/log.h>

#include <chrono>

namespace {

constexpr std::uint64_t ticks_per_second = 10'000'000;
constexpr std::uint64_t reply_timeout = 1'000'000;  // 0.1 s: a partial reply is stale
// Far longer than any tracker takes to answer: the request or its reply was lost.
constexpr std::uint64_t lost_request_ticks = 5'000'000;  // 0.5 s
// The longest real wait between looks at the line and at a stop request.
constexpr int look_ms = 1;

}  // namespace

std::uint64_t transmission_ticks(unsigned bytes, int baud)
{
    if (baud <= 0)
        return 0;
    return static_cast<std::uint64_t>(bytes) * 10 * ticks_per_second / static_cast<std::uint64_t>(baud);
}

std::uint64_t tracker_measurement_period(int found)
{
    switch (found) {
    case sensor_fastrak: return ticks_per_second / 120;
    case sensor_liberty: return ticks_per_second / 60;  // a Patriot's rate; a Liberty measures faster
    case sensor_bird: return ticks_per_second / 100;
    case sensor_polaris: return ticks_per_second / 60;
    default: return ticks_per_second / 50;
    }
}

tracker_reader::tracker_reader(serial_t& port, serial_tracker& tracker, tracker_pace pace, std::function<void()> wake)
    : port_(port), tracker_(tracker), pace_(pace), frames_(pace.period), wake_(std::move(wake))
{
}

tracker_reader::~tracker_reader()
{
    stop();
}

void tracker_reader::start(bool probe_listened, bool pointer_listened, std::int64_t temporal_calibration)
{
    set_listeners(probe_listened, pointer_listened);
    calibration_ = temporal_calibration;
    stopping_ = false;
    asking_ = true;
    thread_ = std::thread([this] { run(); });
}

void tracker_reader::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void tracker_reader::set_listeners(bool probe, bool pointer)
{
    probe_listened_ = probe;
    pointer_listened_ = pointer;
}

void tracker_reader::post_status_line(const wxString& text, int colour)
{
    tracker_reading reading;
    reading.kind = tracker_reading::status_line;
    reading.text = text;
    reading.colour = colour;
    post(std::move(reading));
}

std::vector<tracker_reading> tracker_reader::take()
{
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(readings_, {});
}

void tracker_reader::post(tracker_reading reading)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        readings_.push_back(std::move(reading));
    }
    if (wake_)
        wake_();
}

void tracker_reader::run()
{
    // Late wake-ups would show as gaps between poses and as late stamps.
    if (!schedule_this_thread_promptly())
        wxLogDebug("The tracker's reader thread runs at ordinary priority: the system allows no other.");
    while (!stopping()) {
        if (!asking_) {
            // The decoder gave up: nothing goes out until polling starts again.
            pace_until(~std::uint64_t{0});
            continue;
        }
        std::uint64_t sent = program_clock_now();
        tracker_.ask_for_position(port_);
        outstanding_ = true;
        read_one_reply(sent);
        if (port_.lost()) {
            tracker_reading gone;
            gone.kind = tracker_reading::disconnected;
            post(std::move(gone));
            return;
        }
        // The device measures once a period: asking sooner would only fetch the same frame.
        if (!stopping())
            pace_until(sent + pace_.period);
    }
}

// Reads replies to the request until one is whole (a reply may come in several records).
void tracker_reader::read_one_reply(std::uint64_t& sent)
{
    for (;;) {
        const unsigned length = wait_for_reply(sent);
        if (length == 0)
            return;
        tracker_samples samples{probe_, pointer_};
        samples.probe_listened = probe_listened_;
        samples.pointer_listened = pointer_listened_;
        probe_.status = pointer_.status = pos_seen;
        const std::uint64_t sending = reply_began(length);
        const int result = tracker_.decode(port_, length, samples);
        if (result == tracker_reply_incomplete)
            continue;
        outstanding_ = false;
        asking_ = result != -1;
        probe_.time = pointer_.time = measurement_time(samples.frame, sent, sending);
        tracker_reading reading;
        reading.result = result;
        reading.garbled = samples.garbled;
        reading.probe_wanted = samples.probe_wanted;
        reading.pointer_wanted = samples.pointer_wanted;
        reading.probe = probe_;
        reading.pointer = pointer_;
        post(std::move(reading));
        return;
    }
}

// The reply's last bytes arrived at the port's arrival time; the device began sending it one
// transmission time earlier, just after it measured.
std::uint64_t tracker_reader::reply_began(unsigned length) const
{
    return port_.last_arrival_time() - transmission_ticks(length, pace_.baud);
}

std::uint64_t tracker_reader::measurement_time(std::int64_t frame, std::uint64_t sent, std::uint64_t began)
{
    // The temporal calibration takes away what the device adds between measuring and sending.
    const std::int64_t latency = calibration_.load();
    const std::int64_t measured_by = static_cast<std::int64_t>(began) - latency;
    if (frame < 0)
        return static_cast<std::uint64_t>(measured_by);
    const std::optional<std::uint64_t> counted =
        frames_.measured(static_cast<std::uint32_t>(frame), static_cast<std::int64_t>(sent) - latency, measured_by);
    return counted ? *counted : static_cast<std::uint64_t>(measured_by);
}

unsigned tracker_reader::wait_for_reply(std::uint64_t& sent)
{
    while (!stopping()) {
        const unsigned length = port_.pread(false, reply_timeout);
        if (port_.lost())
            return 0;
        if (length > 0)
            return length;
        const std::uint64_t now = program_clock_now();
        if (now - sent >= lost_request_ticks) {
            tracker_reading lost;
            lost.kind = tracker_reading::no_answer;
            post(std::move(lost));
            port_.set_record_length(static_cast<int>(port_.record_length), port_.terminator);
            sent = now;
            tracker_.ask_for_position(port_);
            continue;
        }
        port_.wait_for_input(look_ms);
    }
    return 0;
}

void tracker_reader::pace_until(std::uint64_t due)
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_ && program_clock_now() < due)
        stop_signal_.wait_for(guard, std::chrono::milliseconds(look_ms));
}
