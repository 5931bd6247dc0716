#include "positions/polhemus_trackers.h"

#include "positions/bad_reply_log.h"
#include "positions/serial.h"
#include "positions/tracker_pose_range.h"
#include "positions/tracker_reader.h"
#include "positions/program_clock_now.h"
#include "positions/serial_probe.h"
#include "resources/timestamp.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include <wx/log.h>

namespace {

// The identification is long: its wait runs from its first byte.
constexpr std::uint64_t identification_timeout = probe_reply_wait;
// Silence after a line end that shows the identification is complete: many byte times
// even at 9600 baud.
constexpr std::uint64_t identification_quiet = 300'000;  // 30 ms
constexpr unsigned fastrak_status_length = 55;

bool send(serial_t& port, std::string_view bytes)
{
    return port.pwrite(bytes.data(), static_cast<int>(bytes.size()));
}

// A binary record: '0', the station ('1' to '4'), a blank for no error, the six numbers and
// CR LF.
bool fastrak_framing_ok(const unsigned char* record)
{
    return record[0] == '0' && record[1] >= '1' && record[1] <= '4' && record[2] == ' ' && record[27] == '\r'
           && record[28] == '\n';
}

int fastrak_station(const unsigned char* record)
{
    return record[1];
}

// A binary record: "LY" (Liberty) or "PA" (Patriot), the station (1 to 16), the command
// answered 'P', the error byte, a reserved zero, the little-endian size of what follows the
// header (26: six numbers and CR LF), the six numbers and CR LF.
bool liberty_framing_ok(const unsigned char* record)
{
    constexpr unsigned payload = 26;
    const bool maker = (record[0] == 'L' && record[1] == 'Y') || (record[0] == 'P' && record[1] == 'A');
    return maker && record[2] >= 1 && record[2] <= 16 && record[3] == 'P' && (record[4] == 0x00 || record[4] == 0x20)
           && record[5] == 0 && record[6] == payload && record[7] == 0 && record[32] == '\r' && record[33] == '\n';
}

int liberty_station(const unsigned char* record)
{
    return record[2];
}

// Reads the polling reply: one record for each station the unit answered with when it was
// found, in the order it sends them. A reply that is anything else (cut short, its records run
// into another reply's, a station missing or added) gives no pose, and the port is purged; the
// reader drops what of it comes later, before or as the next exchange's reply.
class polhemus_tracker : public serial_tracker {
public:
    // `rate`: frames the device measures a second, shared among its stations when `shared`;
    // `stations`: the station numbers of its records, in the order it sends them.
    polhemus_tracker(const polhemus_record_layout& layout, sensor_volume_t volume, double rate, bool shared,
                     std::vector<int> stations)
        : layout(layout), volume_(volume), rate_(rate), shared_(shared), stations_(std::move(stations))
    {
    }

    sensor_volume_t volume() const override { return volume_; }
    std::uint64_t internal_period() const override
    {
        const double stations_measured = shared_ ? static_cast<double>(stations_.size()) : 1.0;
        return static_cast<std::uint64_t>(static_cast<double>(timestamp::ticks_per_second) * stations_measured / rate_);
    }

    void ask_for_position(serial_t& port) override
    {
        const unsigned expected = reply_length();
        if (port.record_length != expected || port.terminator != 0)
            port.set_record_length(static_cast<int>(expected), 0);
        send(port, "P");
    }

    int decode(serial_t& port, unsigned length, tracker_samples& out) override
    {
        out.pointer_wanted = false;
        const unsigned char* record = polhemus_station_record(layout, port.buffer, length, stations_);
        if (record == nullptr) {
            port.set_record_length(static_cast<int>(reply_length()), 0);
            out.probe_wanted = false;
            out.probe.status = pos_not_seen;
            out.garbled = true;
            bad_replies.garbled("not one whole record for each active station, or a pose outside the tracker's range");
            return 1;
        }
        bad_replies.good_reply();
        out.probe_wanted = true;
        out.probe.pose = make_pose_handle(std::make_unique<pose_t>(polhemus_pose(record + layout.pose_offset)));
        return 0;
    }

private:
    unsigned reply_length() const { return layout.size * static_cast<unsigned>(stations_.size()); }

    const polhemus_record_layout& layout;
    sensor_volume_t volume_;
    double rate_;
    bool shared_;
    const std::vector<int> stations_;
    bad_reply_log bad_replies;
};

// A Fastrak measures 120 frames a second, taking its receivers in turn.
class fastrak_tracker final : public polhemus_tracker {
public:
    fastrak_tracker(sensor_volume_t volume, std::vector<int> stations)
        : polhemus_tracker(fastrak_layout, volume, 120.0, true, std::move(stations))
    {
    }
    sensor_t kind() const override { return sensor_fastrak; }
};

// A Liberty measures 240 frames a second, a Patriot 60, every sensor at once.
class liberty_tracker final : public polhemus_tracker {
public:
    liberty_tracker(bool patriot, std::vector<int> stations)
        : polhemus_tracker(liberty_layout, sensor_volume_t{4, 90.0, 0.0, {}}, patriot ? 60.0 : 240.0, false,
                           std::move(stations))
    {
    }
    sensor_t kind() const override { return sensor_liberty; }
};

bool names_patriot(std::string_view text)
{
    return text.find("Polhemus Patriot") != std::string_view::npos || text.find("Polhemus PATRIOT") != std::string_view::npos;
}

bool names_liberty_or_patriot(std::string_view text)
{
    for (std::string_view name : {"Polhemus Patriot", "Polhemus PATRIOT", "Polhemus Liberty", "Polhemus LIBERTY"})
        if (text.find(name) != std::string_view::npos)
            return true;
    return false;
}

// The identification is long (about 195 bytes, 0.2 s at 9600 baud) and spans several
// lines: read until it has named the tracker and its last line has ended with nothing
// following, or a second has passed since it began (or since the query, before it began).
std::string read_identification(serial_t& port)
{
    // Set in place: a purge now would drop the reply already on its way.
    port.terminator = '\n';
    std::string text;
    std::uint64_t start = program_clock_now();
    for (std::uint64_t now = start; now - start < identification_timeout; now = program_clock_now()) {
        const bool complete_so_far = !text.empty() && text.back() == '\n' && names_liberty_or_patriot(text);
        const std::uint64_t left = identification_timeout - (now - start);
        const unsigned got = port.pread(true, complete_so_far ? std::min(left, identification_quiet) : left);
        if (got == 0 && complete_so_far)
            break;
        if (text.empty() && got > 0)
            start = program_clock_now();
        text.append(reinterpret_cast<const char*>(port.buffer), got);
    }
    port.terminator = 0;
    return text;
}

// Asks who the tracker is, once more when the answer names no Liberty or Patriot and is worth
// asking again.
std::string identify(serial_t& port)
{
    std::string text;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint64_t asked = program_clock_now();
        port.set_record_length(serial_t::buffer_size, 0);
        send(port, "\x16\r");
        text = read_identification(port);
        if (names_liberty_or_patriot(text) || !worth_asking_again(text, asked, identification_timeout))
            break;
    }
    return text;
}

// The Fastrak's detection sends "c", which a Liberty takes as its own 'C': continuous output.
// 'P' ends that (or asks for one record); what is still on its way is read and dropped until
// the line is quiet, so that polling starts on a clean line.
void end_output(serial_t& port)
{
    send(port, "P");
    const std::uint64_t start = program_clock_now();
    while (port.pread(true, identification_quiet) > 0 && program_clock_now() - start < identification_timeout) {
    }
    port.set_record_length(serial_t::buffer_size, 0);
}

// The stations the unit answers a request with, in its order, from one request asked as
// polling asks (once more when the reply is spoilt); empty when no reply of whole records came.
std::vector<int> active_stations(serial_t& port, const polhemus_record_layout& layout)
{
    const auto stations_of = [&layout](const std::string& reply) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(reply.data());
        const auto length = static_cast<unsigned>(reply.size());
        std::vector<int> stations;
        for (unsigned offset = 0; length % layout.size == 0 && offset < length; offset += layout.size)
            stations.push_back(layout.station(bytes + offset));
        // A station twice is two replies run together.
        if (polhemus_station_record(layout, bytes, length, stations) == nullptr
            || std::set<int>(stations.begin(), stations.end()).size() != stations.size())
            stations.clear();
        return stations;
    };
    const std::string reply = probe_exchange_twice(port, "P", layout.size,
                                                   [&](const std::string& text) { return !stations_of(text).empty(); });
    return stations_of(reply);
}

}  // namespace

const polhemus_record_layout fastrak_layout{29, 3, fastrak_framing_ok, fastrak_station};
const polhemus_record_layout liberty_layout{34, 8, liberty_framing_ok, liberty_station};

pose_t polhemus_pose(const unsigned char* bytes)
{
    float values[6];
    for (int i = 0; i < 6; ++i) {
        const unsigned char* b = bytes + 4 * i;
        const std::uint32_t bits = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8
                                   | static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        std::memcpy(&values[i], &bits, 4);
    }
    return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

const unsigned char* polhemus_station_record(const polhemus_record_layout& layout, const unsigned char* reply,
                                             unsigned length, const std::vector<int>& stations)
{
    if (stations.empty() || length != layout.size * stations.size())
        return nullptr;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const unsigned char* record = reply + i * layout.size;
        if (!layout.framing_ok(record) || layout.station(record) != stations[i]
            || !pose_within_reach(polhemus_pose(record + layout.pose_offset), polhemus_reach_cm))
            return nullptr;
    }
    const auto probe = std::min_element(stations.begin(), stations.end());
    return reply + static_cast<std::size_t>(probe - stations.begin()) * layout.size;
}

std::unique_ptr<serial_tracker> detect_fastrak(serial_t& port)
{
    probe_command(port, "c");
    const auto is_status = [](const std::string& reply) {
        return reply.size() == fastrak_status_length && reply[0] == '2' && reply[2] == 'S';
    };
    const std::string status = probe_exchange_twice(port, "S", fastrak_status_length, is_status);
    if (!is_status(status))
        return nullptr;
    const bool short_range = status[1] == '9';
    send(port, "fu");
    std::vector<int> stations = active_stations(port, fastrak_layout);
    if (stations.empty()) {
        wxLogDebug("The Fastrak answered no request for a record with one whole record for each active station.");
        return nullptr;
    }
    return std::make_unique<fastrak_tracker>(
        sensor_volume_t{1, short_range ? 20.0 : 76.0, short_range ? 1.0 : 0.0, {}}, std::move(stations));
}

std::unique_ptr<serial_tracker> detect_liberty(serial_t& port)
{
    // A Liberty left in continuous output by the Fastrak's probe would bury its identification
    // in records and keep the line from ever falling quiet: end that first, once a CR has
    // cleared the probe's other letters from its command line.
    send(port, "\r");
    end_output(port);
    send(port, "F0\r");
    const std::string identification = identify(port);
    if (!names_liberty_or_patriot(identification))
        return nullptr;
    send(port, "F1\r");
    send(port, "U1\r");
    std::vector<int> stations = active_stations(port, liberty_layout);
    if (stations.empty()) {
        wxLogDebug("The Liberty/Patriot answered no request for a record with one whole record for each active sensor.");
        return nullptr;
    }
    return std::make_unique<liberty_tracker>(names_patriot(identification), std::move(stations));
}
