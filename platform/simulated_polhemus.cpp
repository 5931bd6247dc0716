// Simulated Polhemus trackers: the Fastrak and the Liberty/Patriot. Both start in ASCII
// output with inches, as the devices do; the program must switch them to binary
// centimetres.
#include "platform/simulated_tracker.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr double cm_per_inch = 2.54;

void append_float(std::vector<std::uint8_t>& out, float value)
{
    // Copying the bits and shifting them out gives the same order on any host: 1.0 is 0x3F800000
    // and goes out as 00 00 80 3F.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    // Little-endian on the line.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void append_pose(std::vector<std::uint8_t>& out, const simulated_pose& pose, bool centimetres)
{
    // Poses are held in centimetres, so inches need the division: 25.4 cm goes out as 10. The
    // angles stay in degrees in both modes.
    const double scale = centimetres ? 1.0 : 1.0 / cm_per_inch;
    for (double value : {pose.x * scale, pose.y * scale, pose.z * scale})
        append_float(out, static_cast<float>(value));
    for (double value : {pose.azimuth, pose.elevation, pose.roll})
        append_float(out, static_cast<float>(value));
}

std::vector<std::uint8_t> ascii_record(char first, int station, const simulated_pose& pose, bool centimetres)
{
    const double scale = centimetres ? 1.0 : 1.0 / cm_per_inch;
    char text[96];
    // The fixed width of seven separates the numbers; 25.4 cm in inches prints as "  10.00". The
    // buffer bounds the text, and strlen below takes what was really written.
    std::snprintf(text, sizeof text, "%c%d %7.2f%7.2f%7.2f%7.2f%7.2f%7.2f\r\n", first, station, pose.x * scale,
                  pose.y * scale, pose.z * scale, pose.azimuth, pose.elevation, pose.roll);
    return {text, text + std::strlen(text)};
}

// Both start in ASCII output with inches; a request gets one record per active station.
class polhemus_simulator : public tracker_simulator {
public:
    using tracker_simulator::tracker_simulator;

protected:
    // The two hooks give what differs between the models' records. record_header() gets the
    // station counted from 0 and adds the 1 itself, while ascii_record() is passed the number
    // already raised.
    virtual char ascii_lead() const = 0;
    virtual std::vector<std::uint8_t> record_header(int station) const = 0;

    std::vector<std::uint8_t> records(std::uint64_t now) const
    {
        std::vector<std::uint8_t> all;
        // One time serves the whole set, so the stations' poses belong to the same moment.
        for (int station = 0; station < config().active_stations; ++station) {
            const simulated_pose pose = pose_at(station, now);
            const auto record = binary ? binary_record(station, pose) : ascii_record(ascii_lead(), station + 1, pose, centimetres);
            all.insert(all.end(), record.begin(), record.end());
        }
        return all;
    }

    // Set by the derived classes' commands and read when a record is built, so a change applies
    // from the next record on.
    bool binary = false;
    bool centimetres = false;

private:
    std::vector<std::uint8_t> binary_record(int station, const simulated_pose& pose) const
    {
        // Header, six floats (24 bytes), CR and LF: 29 bytes for the Fastrak's three-byte header,
        // 34 for the Liberty's eight.
        std::vector<std::uint8_t> record = record_header(station);
        append_pose(record, pose, centimetres);
        record.push_back('\r');
        record.push_back('\n');
        return record;
    }
};

// Each command is a single byte that acts at once, with no CR, and case matters: 'f' selects
// binary and 'F' ASCII.
class fastrak_simulator final : public polhemus_simulator {
public:
    using polhemus_simulator::polhemus_simulator;

protected:
    void take_byte(std::uint8_t byte, std::uint64_t now, std::vector<timed_bytes>& out) override
    {
        switch (byte) {
        // Accepted without effect, since this class has no continuous output to stop.
        case 'c':
            break;
        case 'S':
            reply(status_record(), now + config().status_delay, out);
            break;
        case 'f':
            binary = true;
            break;
        case 'F':
            binary = false;
            break;
        case 'u':
            centimetres = true;
            break;
        case 'U':
            centimetres = false;
            break;
        case 'P':
            // A lost request gets no reply, so the caller sees only silence.
            if (!request_lost())
                position_reply(records(now), now, out);
            break;
        default:
            break;
        }
    }

private:
    std::vector<std::uint8_t> status_record() const
    {
        // The length is configurable, so each write below checks it and a short or empty record
        // stays within bounds.
        std::vector<std::uint8_t> status(config().status_length, ' ');
        const char head[] = "2 S";
        for (std::size_t i = 0; i < 3 && i < status.size(); ++i)
            status[i] = static_cast<std::uint8_t>(head[i]);
        // Replaces the blank from head, so the record begins "29S" or "21S".
        if (status.size() > 1)
            status[1] = config().short_range ? '9' : '1';
        // Binary output, no error since start.
        const char flags_and_error[] = "1000";
        // The bound keeps the last two bytes for CR and LF: with a length of 10 only three
        // characters fit, at 5 to 7.
        for (std::size_t i = 0; i < 4 && 5 + i + 2 < status.size(); ++i)
            status[5 + i] = static_cast<std::uint8_t>(flags_and_error[i]);
        if (status.size() >= 2) {
            status[status.size() - 2] = '\r';
            status[status.size() - 1] = '\n';
        }
        return status;
    }

    char ascii_lead() const override { return '0'; }
    std::vector<std::uint8_t> record_header(int station) const override
    {
        return {'0', static_cast<std::uint8_t>('1' + station), ' '};
    }
};

// Single letters for records act at once, while the other commands collect in line until a CR.
// Continuous records do not come from take_byte() but from send_unprompted(), which works through
// a schedule of due times.
class liberty_simulator final : public polhemus_simulator {
public:
    using polhemus_simulator::polhemus_simulator;

protected:
    void take_byte(std::uint8_t byte, std::uint64_t now, std::vector<timed_bytes>& out) override
    {
        // 'P' and 'C' need no CR, in either case: 'P' asks for one record, or ends
        // continuous output; 'C' starts it.
        if ((byte == 'P' || byte == 'p') && line.empty()) {
            // Reads the flag and clears it in one step. During continuous output the first 'P'
            // only stops it and gets no record; a second one asks for a record.
            if (std::exchange(continuous, false))
                return;
            if (!request_lost())
                position_reply(records(now), now, out);
            return;
        }
        if ((byte == 'C' || byte == 'c') && line.empty()) {
            continuous = true;
            // The first record is due at once, and the later ones are counted from here.
            next_record = now;
            return;
        }
        if (byte != '\r') {
            line.push_back(static_cast<char>(byte));
            return;
        }
        run_line(now, out);
        line.clear();
    }

    void send_unprompted(std::uint64_t now, std::vector<timed_bytes>& out) override
    {
        // A Liberty measures 240 times a second, a Patriot 60; a frame measured while the line
        // still carries the one before is not sent.
        const std::uint64_t period = 10'000'000 / (patriot() ? 60 : 240);
        // Catches up on the frames due since the last call, each with the pose of its own time. At
        // 240 a second the period is 41666 ticks, so a call 100000 ticks after 'C' covers the
        // frames at 0, 41666 and 83332. The time advances even when the line is busy, so a skipped
        // frame is dropped, not delayed.
        for (; continuous && next_record <= now; next_record += period)
            if (!line_busy_at(next_record))
                reply(records(next_record), next_record, out);
    }

private:
    bool patriot() const { return config().model == simulated_tracker_model::patriot; }

    void run_line(std::uint64_t now, std::vector<timed_bytes>& out)
    {
        // The two queries are control characters followed by a CR. The format commands get no
        // reply, and neither does an unknown line.
        if (line == "\x16")
            reply(identification(), now + config().identification_delay, out);
        else if (line == "\x1A")
            reply(status_record(), now, out);
        else if (line == "F0")
            binary = false;
        else if (line == "F1")
            binary = true;
        else if (line == "U0")
            centimetres = false;
        else if (line == "U1")
            centimetres = true;
    }

    // The who-am-I reply, about 195 bytes over several lines.
    std::vector<std::uint8_t> identification() const
    {
        const std::string name = patriot() ? "Polhemus Patriot" : "Polhemus Liberty";
        // The space after \x16 also ends the escape, which would otherwise take in further hex
        // digits.
        std::string text = "00\x16 \r\n";
        text += name + " System\r\n";
        text += "Copyright 2024 Polhemus Tracking Systems\r\n";
        text += "Firmware Version 4.17, Boot Version 1.02\r\n";
        text += "Hardware: 8-channel sensor board, 4 sensors active\r\n";
        text += "Serial number 0004417 ready\r\n";
        return {text.begin(), text.end()};
    }

    // The status record: the header, then the settings; byte 28 holds continuous output
    // (bit 0), binary output (bit 1) and centimetres (bit 2).
    std::vector<std::uint8_t> status_record() const
    {
        std::vector<std::uint8_t> record = record_header(0);
        // The shared header names 'P' as the command answered, so it is replaced by the one that
        // asked for this record.
        record[3] = 0x1A;
        // Must come before the write to byte 28, as the header alone has eight bytes.
        record.resize(240, ' ');
        record[28] = static_cast<std::uint8_t>((binary ? 2 : 0) | (centimetres ? 4 : 0));
        record.back() = '\n';
        return record;
    }

    char ascii_lead() const override { return ' '; }
    // Liberty or Patriot, the station, the command answered, no error, the payload size.
    std::vector<std::uint8_t> record_header(int station) const override
    {
        // The size is 26, low byte first: 24 bytes of floats plus CR and LF. Station index 0 goes
        // out as 1, a plain byte and not the digit that the Fastrak sends.
        return {static_cast<std::uint8_t>(patriot() ? 'P' : 'L'), static_cast<std::uint8_t>(patriot() ? 'A' : 'Y'),
                static_cast<std::uint8_t>(station + 1), 'P', 0x00, 0x00, 26, 0};
    }

    std::string line;
    bool continuous = false;
    // Has a meaning only while continuous is set; 'C' gives it a new start.
    std::uint64_t next_record = 0;
};

}  // namespace

std::unique_ptr<tracker_simulator> make_polhemus_simulator(const simulated_tracker_config& config,
                                                           simulated_tracker_path path)
{
    if (config.model == simulated_tracker_model::fastrak)
        return std::make_unique<fastrak_simulator>(config, std::move(path));
    // Models other than the Fastrak come here; the class tells the Patriot from the Liberty by the
    // configured model.
    return std::make_unique<liberty_simulator>(config, std::move(path));
}
