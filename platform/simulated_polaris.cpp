// Simulated Polaris: a newer unit (TX command set, parameter queries) with one wired tool in
// port 1. Commands end in CR; every reply ends in its CRC-16 and CR. Before tracking starts
// "TX" is invalid in the current mode, as on the device.
#include "platform/polaris_crc.h"
#include "platform/simulated_tracker.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <cstdio>
#include <string>

namespace {

std::vector<std::uint8_t> with_crc(const std::string& body)
{
    // The CRC covers the body alone and is written as four upper-case hex digits, so "OKAY"
    // becomes nine bytes with the CR.
    char crc[16];
    std::snprintf(crc, sizeof crc, "%04X\r", polaris_crc16(body));
    const std::string all = body + crc;
    return {all.begin(), all.end()};
}

bool begins(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

// The transformation of a pose: quaternion of the azimuth (z), elevation (y) and roll (x)
// turns, translation in millimetres.
std::string transformation(const simulated_pose& pose)
{
    const double half = M_PI / 360.0;
    const double cy = std::cos(pose.azimuth * half), sy = std::sin(pose.azimuth * half);
    const double cp = std::cos(pose.elevation * half), sp = std::sin(pose.elevation * half);
    const double cr = std::cos(pose.roll * half), sr = std::sin(pose.roll * half);
    // Scalar first: w, x, y, z.
    const double q[4] = {cr * cp * cy + sr * sp * sy, sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy,
                         cr * cp * sy - sr * sp * cy};
    std::string text;
    char field[16];
    for (double v : q) {
        // A sign and five digits, in ten-thousandths: 0.7071 becomes "+07071" and 1 becomes
        // "+10000". The fields have no separators, so a reader depends on their widths.
        std::snprintf(field, sizeof field, "%+06ld", std::lround(v * 10000.0));
        text += field;
    }
    for (double cm : {pose.x, pose.y, pose.z}) {
        // Centimetres times 1000 are hundredths of a millimetre: 12.34 cm becomes "+012340". A
        // coordinate of 1000 cm would need an eighth character and shift what follows.
        std::snprintf(field, sizeof field, "%+07ld", std::lround(cm * 1000.0));
        text += field;
    }
    return text + "+00010" + "00000031";
}

// Bytes collect in command until a CR, then answer() picks the reply. TSTART and TSTOP switch
// tracking, and the SET commands for a snapshot are kept and shape the rows that VGET sends later.
class polaris_simulator final : public tracker_simulator {
public:
    using tracker_simulator::tracker_simulator;

protected:
    void take_byte(std::uint8_t byte, std::uint64_t now, std::vector<timed_bytes>& out) override
    {
        // The first byte received starts the frame count; latest_frame() measures from this
        // moment.
        if (!powered_on)
            powered_on = now;
        if (now < reset_until)
            return;
        // A zero byte resets only between commands; inside one it is kept as text. The reply is
        // due when the reset ends, and bytes arriving before then are dropped above. Tracking
        // stops, but the snapshot settings survive.
        if (byte == 0 && command.empty() && !config().polaris_ignores_nul) {
            tracking = false;
            reset_until = now + config().polaris_reset_time;
            reply(with_crc("RESET"), reset_until, out);
            return;
        }
        if (byte != '\r') {
            command.push_back(static_cast<char>(byte));
            return;
        }
        answer(command, now, out);
        // Cleared only after answer(), which works on a reference to this string.
        command.clear();
    }

    std::uint64_t frame_measured_for(std::uint64_t now) const override { return latest_frame(now).measured; }

private:
    void answer(const std::string& text, std::uint64_t now, std::vector<timed_bytes>& out)
    {
        const auto& replacements = config().polaris_replies;
        // Configured replies come first and so can replace the answer to a command. The command
        // then has no effect: a replaced "TSTART " does not start tracking.
        if (const auto replaced = replacements.find(text); replaced != replacements.end()) {
            reply(with_crc(replaced->second), now, out);
            return;
        }
        if (begins(text, "VGET ")) {
            // The row goes out as raw bytes, without the hex CRC and CR of the text replies.
            reply(snapshot_row(text), now, out);
            return;
        }
        if (text == "TX 0801" && tracking) {
            if (!request_lost())
                position_reply(with_crc(fault_ahead(tracker_reply_fault::unplugged_tool) ? "010AUNOCCUPIED\n0000"
                                                                                           : tx_reply(now)),
                               now, out);
            return;
        }
        reply(with_crc(answer_text(text)), now, out);
    }

    std::string answer_text(const std::string& text)
    {
        // Must run before the prefix tests below. "PHINF 0A002F" would otherwise match "PHINF 0A",
        // and a "SET Cmd.VGet." command would get OKAY from the "SET " entry without its value
        // being stored. An empty result means the command is not a diagnostic one.
        if (const std::string diagnostic = diagnostics_text(text); !diagnostic.empty())
            return diagnostic;
        if (text == "TX ")
            return tracking ? "ERROR07" : "ERROR0C";
        if (text == "GET Info.Status.New Alerts")
            return "Info.Status.New Alerts=0";
        if (text == "GET ")
            return "ERROR07";
        // The longer prefix has to be tested first, as the shorter "PHRQ" matches it too.
        if (begins(text, "PHRQ *********001"))
            return "0A";
        if (begins(text, "PHRQ"))
            return "ERROR2D";
        if (text == "PHSR ")
            return "010A001";
        if (begins(text, "PHINF 0A"))
            return "00000000000100000000";
        if (text == "SFLIST 03")
            return "1" + volume_record();
        // The trailing space is part of the match; "TSTART" without it ends at ERROR01.
        if (text == "TSTART ") {
            tracking = true;
            return "OKAY";
        }
        if (text == "TSTOP ") {
            tracking = false;
            return "OKAY";
        }
        // These are acknowledged without changing state, so "INIT " leaves tracking as it was.
        for (const char* known : {"INIT ", "PVWR 0A", "PINIT 0A", "PENA 0A", "COMM ", "SET ", "DFLT", "SAVE"})
            if (begins(text, known))
                return "OKAY";
        return "ERROR01";
    }

    // The status report's commands and the snapshot's parameters.
    std::string diagnostics_text(const std::string& text)
    {
        if (text == "SSTAT 0007")
            return "000000";
        if (text == "SFLIST 00")
            return "0000001B";
        if (text == "PHINF 0A002F")
            return "0A000000" "QUORVANE    " "001" "12345678" "31" "00000000" "SIM-PART-0001       " "11";
        if (text == "DSTART " || text == "DSTOP " || text == "IRINIT ")
            return "OKAY";
        if (text == "IRCHK 0003")
            return "0" "+00" "+00";
        if (text == "VSNAP ") {
            char head[64];
            // The frame count is two hex digits: 10 frames give "0A".
            std::snprintf(head, sizeof head, "00000000%02X02000000", config().polaris_snapshot_frames);
            return std::string(head) + "0100" + "000000" + "0200" + "000000" + "0300";
        }
        static const std::string get_prefix = "GET Cmd.VGet.";
        if (begins(text, get_prefix.c_str())) {
            const std::string key = text.substr(4);
            // Built on each call because the values change. The trigger level follows the stored
            // shutter time: 2560 gives 150 + 10 = 160, answered as
            // "Cmd.VGet.Threshold.Trigger=160".
            const std::map<std::string, long> values = {
                {"Cmd.VGet.Threshold.Trigger", 150 + shutter_time / 256},
                {"Cmd.VGet.Threshold.Background", 60},
                {"Cmd.VGet.Sensor.Width", config().polaris_sensor_width},
                {"Cmd.VGet.Sensor.Height", config().polaris_sensor_height},
            };
            const auto found = values.find(key);
            return found == values.end() ? "ERROR34" : key + "=" + std::to_string(found->second);
        }
        // Each name ends in '=', so the number starts right after the prefix: "SET Cmd.VGet.End
        // X=639" stores 639 in end_x.
        for (auto [name, value] : {std::pair{"SET Cmd.VGet.Start X=", &start_x}, {"SET Cmd.VGet.End X=", &end_x},
                                   {"SET Cmd.VGet.Stride=", &stride}, {"SET Cmd.VGet.Threshold.Shutter Time=", &shutter_time}})
            if (begins(text, name)) {
                *value = std::atol(text.c_str() + std::strlen(name));
                return "OKAY";
            }
        return {};
    }

    // One row of a snapshot frame: two bytes, the sample count and the row (16 bits each,
    // low byte first), the samples and two check bytes.
    std::vector<std::uint8_t> snapshot_row(const std::string& text) const
    {
        // The hex number after "VGET " packs the row above bit 16, the side in bits 8 to 15 and
        // the frame in the low byte: "VGET 00640102" asks for row 100, side 1, frame 2.
        const long request = std::strtol(text.c_str() + 5, nullptr, 16);
        const int row = static_cast<int>(request >> 16), side = static_cast<int>((request >> 8) & 0xFF);
        const int frame = static_cast<int>(request & 0xFF);
        // Both ends are included: columns 0 to 639 at stride 2 give 319 + 1 = 320 samples, sent as
        // bytes 0x40 0x01. A stride of zero or less gives an empty row instead of a division by
        // zero.
        const int count = stride > 0 ? static_cast<int>((end_x - start_x) / stride + 1) : 0;
        std::vector<std::uint8_t> bytes = {0, 0, static_cast<std::uint8_t>(count & 0xFF),
                                           static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(row & 0xFF),
                                           static_cast<std::uint8_t>(row >> 8)};
        for (int k = 0; k < count; ++k)
            bytes.push_back(simulated_polaris_sample(frame, side, row, static_cast<int>(start_x + k * stride)));
        bytes.push_back(0);
        bytes.push_back(0);
        return bytes;
    }

    std::string volume_record() const
    {
        return "0" + std::string("0001000") + "0500000" + "0400000" + "0300000" + std::string(42, '0') + "1" + "00";
    }

    struct frame {
        std::uint64_t number = 0;
        std::uint64_t measured = 0;
    };

    // The latest frame measured for a request arriving at `now`.
    frame latest_frame(std::uint64_t now) const
    {
        // A frame takes latency to become available, so only frames measured by this time count.
        // The comparison keeps the unsigned subtraction from wrapping.
        const std::uint64_t by = now > config().latency ? now - config().latency : 0;
        const int rate = config().polaris_frame_rate;
        if (rate <= 0 || by < *powered_on)
            return {0, by};
        // Time runs in 100 ns ticks, so 60 frames a second give a period of 166666. With the first
        // byte at 1000000 and by at 1400000, the number is 2 and the frame was measured at
        // 1333332.
        const std::uint64_t period = 10'000'000 / static_cast<std::uint64_t>(rate);
        const std::uint64_t number = (by - *powered_on) / period;
        return {number, *powered_on + number * period};
    }

    std::string tx_reply(std::uint64_t now) const
    {
        const frame latest = latest_frame(now);
        char number[16];
        std::snprintf(number, sizeof number, "%08X", static_cast<unsigned>(latest.number & 0xFFFFFFFFu));
        // The pose is taken at the frame's measuring time, not at now, so requests within one
        // period get the same pose and number.
        return "01" "0A" + transformation(pose_measured_at(0, latest.measured)) + number + "\n" + "0000";
    }

    std::string command;
    // Optional, so that a start at time 0 differs from no byte received yet. latest_frame() reads
    // it without a check when the frame rate is positive and needs it set.
    std::optional<std::uint64_t> powered_on;
    std::uint64_t reset_until = 0;
    bool tracking = false;
    long start_x = 0, end_x = 0, stride = 1, shutter_time = 0;
};

}  // namespace

std::uint8_t simulated_polaris_sample(int frame, int side, int row, int column)
{
    // Wraps at 256. Frame 1, side 1, row 10, column 30 gives 10 + 5 + 70 + 30 = 115; column / 3
    // makes three neighbouring columns share a value.
    return static_cast<std::uint8_t>((column / 3 + row / 2 + 70 * frame + 30 * side) & 0xFF);
}

std::unique_ptr<tracker_simulator> make_polaris_simulator(const simulated_tracker_config& config,
                                                          simulated_tracker_path path)
{
    return std::make_unique<polaris_simulator>(config, std::move(path));
}
