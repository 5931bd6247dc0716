/*
 * Does the work the tracker engines share. Bytes from the program go one by one to a derived
 * engine's take_byte, and what comes back is runs of bytes stamped with the time they are due.
 * position_reply applies the fault in force, then reply spaces the bytes out at the line's speed,
 * with line_free_ keeping successive replies from overlapping. The free functions hold the timing
 * arithmetic and pick the engine for a model.
 */
#include "platform/simulated_tracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr std::uint64_t ticks_per_second = 10'000'000;
constexpr std::size_t paced_chunk = 16;

}  // namespace

tracker_simulator::tracker_simulator(simulated_tracker_config config, simulated_tracker_path path)
    : config_(std::move(config)), path_(std::move(path))
{
}

// A withheld reply is released before the new bytes are taken, so one withheld for this very
// request waits for a later call. A call without bytes releases nothing.
std::vector<timed_bytes> tracker_simulator::receive(const std::vector<std::uint8_t>& bytes, std::uint64_t now)
{
    std::vector<timed_bytes> out;
    // Long since on the host, it comes all at once, as the next request goes out.
    if (!withheld_.empty() && !bytes.empty())
        out.push_back({now, std::exchange(withheld_, {})});
    for (std::uint8_t byte : bytes)
        take_byte(byte, now, out);
    return out;
}

std::vector<timed_bytes> tracker_simulator::unprompted(std::uint64_t now)
{
    std::vector<timed_bytes> out;
    send_unprompted(now, out);
    line_noise(now, out);
    return out;
}

// A small xorshift generator: the same noise on every run.
std::uint32_t tracker_simulator::next_noise()
{
    // The state must not be 0, which these shifts never leave; from a nonzero start they never
    // reach it.
    noise_state_ ^= noise_state_ << 13;
    noise_state_ ^= noise_state_ >> 17;
    noise_state_ ^= noise_state_ << 5;
    return noise_state_;
}

void tracker_simulator::line_noise(std::uint64_t now, std::vector<timed_bytes>& out)
{
    if (!fault_ahead(tracker_reply_fault::line_noise)) {
        noise_sent_until_ = 0;
        return;
    }
    // Without a speed a byte would take 0 ticks and the loop below would never end, hence the
    // 9600.
    const int baud = line_speed_ > 0 ? line_speed_ : 9600;
    const std::uint64_t byte_ticks = simulated_line_ticks(1, baud);
    if (noise_sent_until_ == 0)
        noise_sent_until_ = now;
    std::vector<std::uint8_t> bytes;
    // Only whole bytes are sent and the rest carries over: at 9600 baud a byte takes 10,416 ticks,
    // so 25,000 ticks give two bytes and leave 4,168 for the next call.
    for (; noise_sent_until_ + byte_ticks <= now; noise_sent_until_ += byte_ticks)
        bytes.push_back(static_cast<std::uint8_t>(next_noise()));
    if (!bytes.empty())
        out.push_back({now, std::move(bytes)});
}

void tracker_simulator::set_fault(tracker_reply_fault fault, int count)
{
    fault_ = fault;
    fault_count_ = count;
}

void tracker_simulator::set_split(std::size_t at, std::uint64_t delay)
{
    split_at_ = at;
    split_delay_ = delay;
}

int tracker_simulator::position_replies() const
{
    return position_replies_;
}

// Each call uses up one of a positive count, so it must run only once per request; a negative
// count never runs out. The last use clears the fault but still returns it.
tracker_reply_fault tracker_simulator::current_fault()
{
    if (fault_ == tracker_reply_fault::none || fault_count_ == 0)
        return tracker_reply_fault::none;
    if (fault_count_ > 0 && --fault_count_ == 0) {
        const auto used = fault_;
        fault_ = tracker_reply_fault::none;
        return used;
    }
    return fault_;
}

void tracker_simulator::reply(const std::vector<std::uint8_t>& bytes, std::uint64_t now, std::vector<timed_bytes>& out)
{
    if (line_speed_ <= 0) {
        out.push_back({now, bytes});
        return;
    }
    const auto travel = [this](std::size_t count) { return simulated_line_ticks(count, line_speed_); };
    // The line carries one byte at a time: a reply begins once the one before it has left.
    const std::uint64_t start = std::max(now, line_free_);
    // Each chunk is due when its last byte has left, counted from start so that rounding doesn't
    // add up: 20 bytes at 9600 baud come as 16 after 166,666 ticks and 4 after 208,333.
    for (std::size_t first = 0; first < bytes.size(); first += paced_chunk) {
        const std::size_t last = std::min(bytes.size(), first + paced_chunk);
        out.push_back({start + travel(last), {bytes.begin() + static_cast<long>(first), bytes.begin() + static_cast<long>(last)}});
    }
    line_free_ = start + travel(bytes.size());
}

bool tracker_simulator::request_lost()
{
    // Other faults must return before current_fault, which would use them up; they remain for
    // position_reply.
    if (fault_ != tracker_reply_fault::silence && fault_ != tracker_reply_fault::swallow_request
        && fault_ != tracker_reply_fault::line_noise)
        return false;
    return current_fault() != tracker_reply_fault::none;
}

void tracker_simulator::position_reply(std::vector<std::uint8_t> bytes, std::uint64_t now,
                                       std::vector<timed_bytes>& out)
{
    std::uint64_t due = now;
    switch (current_fault()) {
    case tracker_reply_fault::short_reply:
        bytes.resize(bytes.size() > 3 ? bytes.size() - 3 : 0);
        break;
    case tracker_reply_fault::long_reply:
        bytes.push_back(0);
        bytes.push_back(0);
        break;
    case tracker_reply_fault::late_reply:
        due += late_by_;
        break;
    case tracker_reply_fault::withheld_reply:
        ++position_replies_;
        withheld_ = std::move(bytes);
        return;
    case tracker_reply_fault::wrong_header:
        bytes[0] = 'x';
        break;
    case tracker_reply_fault::no_phasing_bit:
        bytes[0] &= 0x7F;
        break;
    case tracker_reply_fault::split_reply:
        // A split point at or past the end leaves the reply whole.
        if (split_at_ < bytes.size()) {
            std::vector<std::uint8_t> rest(bytes.begin() + static_cast<long>(split_at_), bytes.end());
            bytes.resize(split_at_);
            ++position_replies_;
            reply(bytes, due, out);
            // The rest follows once the first part has left, after the delay.
            if (split_delay_ > 0)
                reply(rest, std::max(due, line_free_) + split_delay_, out);
            return;
        }
        break;
    case tracker_reply_fault::noise:
        bytes.resize(1 + next_noise() % 60);
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(next_noise());
        break;
    default:
        break;
    }
    ++position_replies_;
    // Recorded before reply moves line_free_, which here still tells when this reply can start.
    // The frame is the one for the request's arrival, even if the reply leaves late.
    exchanges_.push_back({now, frame_measured_for(now), std::max(due, line_free_) + simulated_line_ticks(1, line_speed_)});
    reply(bytes, due, out);
}

simulated_pose tracker_simulator::pose_at(int sensor, std::uint64_t now) const
{
    return path_(sensor, simulated_frame_time(config_, now));
}

std::uint64_t simulated_line_ticks(std::size_t bytes, int baud)
{
    // Multiplying before dividing keeps the loss below one tick: a byte at 9600 baud takes 10,416.
    return baud > 0 ? bytes * 10 * ticks_per_second / static_cast<std::uint64_t>(baud) : 0;
}

double documented_measurement_rate(simulated_tracker_model model, int stations)
{
    switch (model) {
    // Four stations give 30 a second; max keeps a count of 0 from dividing by zero.
    case simulated_tracker_model::fastrak: return 120.0 / std::max(stations, 1);
    case simulated_tracker_model::liberty: return 240.0;
    case simulated_tracker_model::patriot: return 60.0;
    case simulated_tracker_model::flock:
    case simulated_tracker_model::flock_extended_range: return 103.3;
    case simulated_tracker_model::minibird: return 120.0;
    case simulated_tracker_model::laserbird: return 240.0;
    case simulated_tracker_model::trakstar: return 80.0;
    case simulated_tracker_model::polaris: return 0.0;
    }
    return 0.0;
}

std::uint64_t simulated_frame_time(const simulated_tracker_config& config, std::uint64_t request)
{
    // Clamped at 0, as the unsigned difference would wrap for a request earlier than the latency.
    const std::uint64_t by = request > config.latency ? request - config.latency : 0;
    const double rate = config.measurement_rate < 0 ? documented_measurement_rate(config.model, config.active_stations)
                                                    : config.measurement_rate;
    if (rate <= 0)
        return by;
    // Frames follow each other from the clock's origin.
    const double period = static_cast<double>(ticks_per_second) / rate;
    // Rounds down to a whole number of periods: at 120 frames a second a period is 83,333.3 ticks,
    // so 200,000 falls in the frame measured at 166,666.
    return static_cast<std::uint64_t>(std::floor(static_cast<double>(by) / period) * period);
}

std::unique_ptr<tracker_simulator> make_tracker_simulator(const simulated_tracker_config& config,
                                                          simulated_tracker_path path)
{
    switch (config.model) {
    case simulated_tracker_model::fastrak:
    case simulated_tracker_model::liberty:
    case simulated_tracker_model::patriot:
        return make_polhemus_simulator(config, std::move(path));
    case simulated_tracker_model::polaris:
        return make_polaris_simulator(config, std::move(path));
    // Takes the Flock, MiniBird, LaserBird and trakSTAR models, and would take a newly added one
    // too.
    default:
        return make_ascension_simulator(config, std::move(path));
    }
}
