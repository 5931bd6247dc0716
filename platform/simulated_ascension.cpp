// Simulated Ascension trackers: the Flock of Birds (also with its extended-range
// controller), MiniBird, LaserBird and trakSTAR. Commands are single bytes, some with
// arguments, optionally preceded by an FBB address byte; replies are 14-bit words.
#include "platform/simulated_tracker.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

// Commands that arrive within this time of an FBB auto-configuration are lost.
constexpr std::uint64_t auto_configuration_ticks = 3'000'000;  // 300 ms
constexpr double angle_per_unit = 179.99 / 32767.0;

std::string model_identification(simulated_tracker_model model)
{
    switch (model) {
    case simulated_tracker_model::flock: return "6DFOB     ";
    case simulated_tracker_model::flock_extended_range: return "6DERC     ";
    case simulated_tracker_model::minibird: return "6DMB      ";
    case simulated_tracker_model::laserbird: return "LaserBird ";
    default: return "6DBSTAR   ";
    }
}

// Two bytes, low first, of a 14-bit word: the value's top bits, in steps of 4.
void append_word(std::vector<std::uint8_t>& out, double units)
{
    const long rounded = std::lround(std::clamp(units, -32768.0, 32764.0) / 4.0) * 4;
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(rounded));
    out.push_back(static_cast<std::uint8_t>((word >> 2) & 0x7F));
    out.push_back(static_cast<std::uint8_t>((word >> 9) & 0x7F));
}

class ascension_simulator final : public tracker_simulator {
public:
    using tracker_simulator::tracker_simulator;

protected:
    void take_byte(std::uint8_t byte, std::uint64_t now, std::vector<timed_bytes>& out) override
    {
        if (now < deaf_until)
            return;
        if (arguments_wanted > 0) {
            arguments.push_back(byte);
            if (--arguments_wanted == 0)
                run_command(now, out);
            return;
        }
        // RS232 TO FBB: 0xF0 + the address of a bird (1 to 14) sends the next command to that
        // bird instead of the one on the host's port.
        if (byte >= 0xF0) {
            addressed = byte - 0xF0;
            return;
        }
        command = byte;
        arguments.clear();
        arguments_wanted = byte == 'O' ? 1 : byte == 'P' ? 2 : 0;
        if (arguments_wanted == 0)
            run_command(now, out);
    }

private:
    bool is_star() const { return config().model == simulated_tracker_model::trakstar; }

    void run_command(std::uint64_t now, std::vector<timed_bytes>& out)
    {
        const int bird = std::exchange(addressed, 0);
        if (bird > 0 && !bird_answers(bird))
            return;
        switch (command) {
        case 'O':
            examine(arguments[0], now, out);
            break;
        case 'P':
            change(arguments[0], arguments[1], now);
            break;
        case 'B':
            if (!request_lost())
                position_reply(point_record(bird > 0 ? bird - 1 : 0, now), now, out);
            break;
        default:  // 'Y' (the output this simulator always gives), 'F' (run), unknown bytes
            break;
        }
    }

    // A bird other than the first is on the bus only once the flock was configured to run it,
    // and only when it is there.
    bool bird_answers(int bird) const
    {
        const std::vector<bool>& present = config().sensors_powered;
        return bird == 1
               || (bird <= birds && bird <= static_cast<int>(present.size()) && present[static_cast<std::size_t>(bird - 1)]);
    }

    void examine(std::uint8_t value, std::uint64_t now, std::vector<timed_bytes>& out)
    {
        if (value == 15) {
            const std::string id = model_identification(config().model);
            reply({id.begin(), id.end()}, now, out);
        } else if (value == 3) {
            reply({static_cast<std::uint8_t>(config().wide_range ? 1 : 0), 0}, now, out);
        } else if (value == 0) {
            // Status: point mode, position/angle outputs; running, initialised, master.
            reply({0x08, 0xD0}, now, out);
        } else if (value == '#') {
            reply({static_cast<std::uint8_t>(group_mode ? 1 : 0)}, now, out);
        } else if (value == 10) {
            reply({0}, now, out);  // no error since start
        } else if (value == '$' && is_star()) {
            std::vector<std::uint8_t> status;
            for (bool powered : config().sensors_powered)
                status.push_back(powered ? 0xC0 : 0x00);
            reply(status, now, out);
        }
    }

    void change(std::uint8_t value, std::uint8_t argument, std::uint64_t now)
    {
        if (value == '2') {
            birds = argument;
            deaf_until = now + auto_configuration_ticks;
        } else if (value == '#') {
            group_mode = argument != 0;
        }
    }

    double range_cm() const
    {
        const double inches = config().model == simulated_tracker_model::flock_extended_range ? 144.0
                              : config().wide_range                                         ? 72.0
                                                                                            : 36.0;
        return inches * 2.54;
    }

    void append_block(std::vector<std::uint8_t>& out, int sensor, std::uint64_t now) const
    {
        const simulated_pose pose = pose_at(sensor, now);
        const double per_cm = 32767.0 / range_cm();
        for (double cm : {pose.x, pose.y, pose.z})
            append_word(out, cm * per_cm);
        for (double degrees : {pose.azimuth, pose.elevation, pose.roll})
            append_word(out, degrees / angle_per_unit);
    }

    // The addressed bird's record, or in group mode every bird's, each with its address.
    std::vector<std::uint8_t> point_record(int addressed_sensor, std::uint64_t now) const
    {
        std::vector<std::uint8_t> record;
        if (!group_mode)
            append_block(record, addressed_sensor, now);
        for (int sensor = 0; group_mode && sensor < birds; ++sensor) {
            append_block(record, sensor, now);
            record.push_back(static_cast<std::uint8_t>(sensor + 1));
        }
        record[0] |= 0x80;  // the phasing bit marks the start of a reply
        return record;
    }

    std::uint8_t command = 0;
    std::vector<std::uint8_t> arguments;
    int arguments_wanted = 0;
    int addressed = 0;
    int birds = 1;
    bool group_mode = false;
    std::uint64_t deaf_until = 0;
};

}  // namespace

std::unique_ptr<tracker_simulator> make_ascension_simulator(const simulated_tracker_config& config,
                                                            simulated_tracker_path path)
{
    return std::make_unique<ascension_simulator>(config, std::move(path));
}
