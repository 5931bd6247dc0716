#include "positions/ascension_trackers.h"

#include "positions/bad_reply_log.h"
#include "positions/bird_sensor_selection.h"
#include "positions/program_clock_now.h"
#include "positions/serial.h"
#include "positions/serial_probe.h"
#include "positions/relative_pose.h"
#include "positions/tracker_pose_range.h"
#include "resources/timestamp.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A flock needs this long after an FBB auto-configuration before it hears commands again.
constexpr std::uint64_t auto_configuration_pause = 3'000'000;  // 300 ms
constexpr unsigned block_size = 12;
constexpr unsigned group_block_size = 13;
constexpr int star_status_bytes = 10;

bool send(serial_t& port, std::string_view bytes)
{
    return port.pwrite(bytes.data(), static_cast<int>(bytes.size()));
}

// An examine command's reply of at least `least` bytes, asked for twice before it counts as
// missing.
std::string examine(serial_t& port, std::string_view command, unsigned least)
{
    return probe_exchange_twice(port, command, least, [least](const std::string& reply) { return reply.size() >= least; });
}

pose_t decode_block(const unsigned char* block, float range)
{
    auto word = [block](int i) { return bird_word(block[2 * i], block[2 * i + 1]); };
    return {bird_position(word(0), range), bird_position(word(1), range), bird_position(word(2), range),
            bird_angle(word(3)),           bird_angle(word(4)),           bird_angle(word(5))};
}

// RS232 TO FBB: the byte that sends the next command to a bird (1 to 14) of the flock.
char fbb_address(int bird)
{
    return static_cast<char>(0xF0 + bird);
}

class bird_tracker final : public serial_tracker {
public:
    // `bird` is the flock address each request goes to; 0 for the bird on the host's port.
    // `rate`: frames the model measures a second.
    bird_tracker(float range, unsigned record_length, tracker_tools tools, double rate, int bird = 0)
        : range(range), record_length(record_length), tools_(tools), rate_(rate), bird_(bird)
    {
    }

    sensor_t kind() const override { return sensor_bird; }
    std::uint64_t internal_period() const override
    {
        return static_cast<std::uint64_t>(static_cast<double>(timestamp::ticks_per_second) / rate_);
    }
    float bird_range() const override { return range; }
    sensor_volume_t volume() const override { return {2, 60.0, 0.0, {}}; }
    tracker_tools tools() const override { return tools_; }

    void ask_for_position(serial_t& port) override
    {
        if (port.record_length != record_length || port.terminator != 0)
            port.set_record_length(static_cast<int>(record_length), 0);
        if (bird_ > 0) {
            const char addressed[] = {fbb_address(bird_), 'B'};
            send(port, std::string_view(addressed, 2));
        } else {
            send(port, "B");
        }
    }

    int decode(serial_t& port, unsigned length, tracker_samples& out) override
    {
        out.probe_wanted = out.pointer_wanted = false;
        if (length != record_length || (port.buffer[0] & 0x80) == 0) {
            refuse(out, carries_noise(port.buffer, length));
            port.set_record_length(static_cast<int>(record_length), 0);
            bad_replies.wrong_length(static_cast<int>(length), static_cast<int>(record_length));
            return 1;
        }
        if (const char* why = garbling(port.buffer)) {
            port.set_record_length(static_cast<int>(record_length), 0);
            refuse(out, true);
            bad_replies.garbled(why);
            return 1;
        }
        bad_replies.good_reply();
        // Only the phasing bits tell a record from noise, and one random record in 8192
        // passes them and the elevation's range: after noise, the first record that reads
        // well only shows that the line is back.
        if (std::exchange(resynchronising, false)) {
            out.probe.status = out.pointer.status = pos_not_seen;
            out.garbled = true;
            return 1;
        }
        out.probe_wanted = tools_.probe >= 0 && out.probe_listened;
        out.pointer_wanted = tools_.pointer >= 0 && out.pointer_listened;
        if (out.probe_wanted) {
            pose_t pose = block(port, tools_.probe);
            if (tools_.reference >= 0)
                pose = relative_pose(pose, block(port, tools_.reference));
            out.probe.pose = make_pose_handle(std::make_unique<pose_t>(pose));
        }
        if (out.pointer_wanted)
            out.pointer.pose = make_pose_handle(std::make_unique<pose_t>(block(port, tools_.pointer)));
        return 0;
    }

private:
    pose_t block(const serial_t& port, int sensor) const
    {
        // A single record is the addressed bird's, whichever bird that is.
        if (record_length == block_size)
            return decode_block(port.buffer, range);
        return decode_block(port.buffer + group_block_size * static_cast<unsigned>(sensor), range);
    }

    // `noise`: the reply held bytes no bird sends, so the line itself is suspect.
    void refuse(tracker_samples& out, bool noise)
    {
        out.probe.status = out.pointer.status = pos_not_seen;
        out.garbled = true;
        resynchronising = resynchronising || noise;
    }

    // True when a byte other than a record's first has bit 7 set: a bird never sends that,
    // while a reply cut short or without its phasing bit can come from the birds themselves.
    bool carries_noise(const unsigned char* reply, unsigned length) const
    {
        const unsigned stride = record_length == block_size ? block_size : group_block_size;
        for (unsigned i = 1; i < length; ++i)
            if (i % stride != 0 && (reply[i] & 0x80) != 0)
                return true;
        return false;
    }

    // Why a reply of the record length is not what the birds send; null when it is.
    const char* garbling(const unsigned char* reply) const
    {
        const bool group = record_length != block_size;
        const unsigned stride = group ? group_block_size : block_size;
        for (unsigned start = 0, sensor = 0; start < record_length; start += stride, ++sensor) {
            const unsigned char* record = reply + start;
            if (!bird_record_framed(record, group ? static_cast<int>(sensor) + 1 : 0))
                return "a byte of a record is not as the birds send it";
            if (!pose_within_reach(decode_block(record, range), bird_reach(range)))
                return "a pose outside the bird's range";
        }
        return nullptr;
    }

    float range;
    unsigned record_length;
    tracker_tools tools_;
    double rate_;
    int bird_;
    bad_reply_log bad_replies;
    bool resynchronising = false;
};

bool model_fits_kind(const unsigned char* model, unsigned length, int kind)
{
    const unsigned char third = length >= 3 ? model[2] : 0;
    switch (kind) {
    case pos_detect_laser: return model[0] == 'L' || model[1] == 'L';
    case pos_detect_flock: return third == 'E' || third == 'F';
    case pos_detect_mini: return third == 'M';
    case pos_detect_star: return third == 'B';
    default: return true;
    }
}

// Frames each model measures a second by default, as its maker documents it.
double bird_measurement_rate(std::string_view model)
{
    if (model.starts_with("6DB"))
        return 80.0;  // trakSTAR
    if (model.starts_with("6DM"))
        return 120.0;  // MiniBird
    if (model.starts_with("La") || model.starts_with(" L"))
        return 240.0;  // LaserBird
    return 103.3;  // Flock of Birds, with or without its extended-range controller
}

float bird_range(serial_t& port, std::string_view model)
{
    if (model.starts_with("6DERC"))
        return 144.0f;
    const std::string scaling = examine(port, std::string_view("O\x03", 2), 2);
    return !scaling.empty() && scaling[0] == 1 ? 72.0f : 36.0f;
}

// FBB auto-configuration: the first `birds` birds of the flock run, each giving positions
// and angles.
void run_birds(serial_t& port, int birds)
{
    const char auto_configuration[] = {'P', '2', static_cast<char>(birds)};
    const std::uint64_t sent = program_clock_now();
    probe_command(port, std::string_view(auto_configuration, 3));
    program_clock->sleep_until(sent + auto_configuration_pause);
    for (int i = 0; i < birds; ++i) {
        const char addressed[] = {fbb_address(i + 1), 'Y'};
        probe_command(port, i == 0 ? std::string_view("Y") : std::string_view(addressed, 2));
    }
}

// A Flock or MiniBird reads one bird: the probe tool's, addressed over the bus, when the tool
// names one other than the first and that bird answers; otherwise the first.
std::unique_ptr<serial_tracker> start_single_bird(serial_t& port, float range, std::string_view model, int probe_tool)
{
    const tracker_tools first{0, -1, -1, false};
    const tracker_tools asked = bird_probe_sensors(probe_tool);
    const bool on_bus = model.starts_with("6DF") || model.starts_with("6DM");
    const double rate = bird_measurement_rate(model);
    if (!on_bus || asked.probe <= 0 || asked.reference >= 0) {
        probe_command(port, "Y");
        return std::make_unique<bird_tracker>(range, block_size, first, rate);
    }
    const int bird = asked.probe + 1;
    run_birds(port, bird);
    const char point[] = {fbb_address(bird), 'B'};
    const std::string record = examine(port, std::string_view(point, 2), block_size);
    if (record.size() == block_size && (record[0] & 0x80) != 0)
        return std::make_unique<bird_tracker>(range, block_size, tracker_tools{asked.probe, -1, -1, false}, rate, bird);
    wxLogDebug("Bird %d of the flock does not answer: the first bird is read.", bird);
    probe_command(port, "Y");
    return std::make_unique<bird_tracker>(range, block_size, first, rate);
}

std::unique_ptr<serial_tracker> start_star_group(serial_t& port, float range, tracker_tools tools, double rate)
{
    const int birds = std::max({tools.probe, tools.reference, tools.pointer}) + 1;
    run_birds(port, birds);
    probe_command(port, std::string_view("P#\x01", 3));
    probe_command(port, "F");
    return std::make_unique<bird_tracker>(range, group_block_size * static_cast<unsigned>(birds), tools, rate);
}

}  // namespace

std::int16_t bird_word(unsigned char low, unsigned char high)
{
    const auto shifted_low = static_cast<std::uint16_t>((low << 1) & 0xFF);
    const auto word = static_cast<std::uint16_t>((high << 8) | shifted_low);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word << 1));
}

float bird_position(std::int16_t word, float range_inches)
{
    const float per_unit = range_inches / 32767.0f;
    return static_cast<float>(word * per_unit * 2.54);
}

float bird_angle(std::int16_t word)
{
    return static_cast<float>(word * 0.005493026520584735);
}

double bird_reach(float range_inches)
{
    // The most negative word reaches a little beyond the range.
    return std::sqrt(3.0) * std::abs(bird_position(std::numeric_limits<std::int16_t>::min(), range_inches));
}

bool bird_record_framed(const unsigned char* record, int address)
{
    // The first byte's bit 7 is the phasing bit: the start of a reply, left unexamined in the
    // later records of a group. A bird sends every other byte with bit 7 clear.
    for (unsigned i = 1; i < block_size; ++i)
        if (record[i] & 0x80)
            return false;
    return address == 0 || record[block_size] == address;
}

namespace {

// The birds' model identification: "6D..." or a LaserBird's "La..." or " L...".
bool names_a_bird(const std::string& model)
{
    return model.size() >= 2
           && ((model[0] == '6' && model[1] == 'D') || (model[0] == 'L' && model[1] == 'a')
               || (model[0] == ' ' && model[1] == 'L'));
}

}  // namespace

std::unique_ptr<serial_tracker> probe_for_bird(serial_t& port, int kind, int probe_tool, int pointer_tool)
{
    const std::string model_text = probe_exchange_twice(port, std::string_view("O\x0F", 2), 2, names_a_bird);
    const auto* model = reinterpret_cast<const unsigned char*>(model_text.data());
    if (!names_a_bird(model_text) || !model_fits_kind(model, static_cast<unsigned>(model_text.size()), kind))
        return nullptr;

    const float range = bird_range(port, model_text);
    std::unique_ptr<serial_tracker> found;
    if (!model_text.starts_with("6DB")) {
        found = start_single_bird(port, range, model_text, probe_tool);
        drain_until_quiet(port);
        return found;
    }

    // Only the status bytes that came count: a sensor beyond the reply is not usable.
    const std::string reported = examine(port, std::string_view("O$", 2), 1);
    const std::vector<unsigned char> status(reported.begin(),
                                            reported.begin() + std::min<long>(static_cast<long>(reported.size()), star_status_bytes));
    const auto usable = [&status](int sensor) {
        return sensor < static_cast<int>(status.size()) && (status[static_cast<std::size_t>(sensor)] & 0xC0) != 0;
    };
    const auto tools = select_bird_sensors(probe_tool, pointer_tool, usable);
    if (!tools) {
        wxLogWarning("The Ascension trakSTAR was found, however the requested sensors are not powered on.");
        return nullptr;
    }
    found = start_star_group(port, range, *tools, bird_measurement_rate(model_text));
    drain_until_quiet(port);
    return found;
}
