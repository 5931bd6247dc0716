/*
 * Stands in for a digitiser board by computing samples on demand; no capture is stored. The setup
 * calls record the channel count, post-trigger depth and pretrigger, even when set to fail, and
 * start_capture arms the board and draws new firing offsets. transfer turns a board address back
 * into an offset from the trigger and reads the firing train there if the offset lies in the
 * recorded window. Setup calls made after a capture therefore still change what a transfer reads.
 */
#include "platform/simulated_rf_digitiser.h"

#include <algorithm>
#include <cstdio>

namespace {

// The long long parameters widen int arguments to what %lld reads; a format may use fewer than
// three.
std::string format_call(const char* format, long long a = 0, long long b = 0, long long c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// A well-mixed 32-bit value from three numbers, for reproducible jitter.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    // Division rounds toward zero, so a negative inexact quotient needs one less: floor_div(-1,
    // 1000) is -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

simulated_rf_digitiser::simulated_rf_digitiser(simulated_rf_digitiser_config config) : settings(std::move(config)) {}

std::int16_t simulated_rf_digitiser::echo(std::int64_t firing, std::int64_t depth)
{
    // Firing 2 at depth 10 gives 184 - 2000 = -1816. A negative firing can fall below -2000, as %
    // keeps the sign, but still fits 16 bits.
    return static_cast<std::int16_t>((firing * 37 + depth * 11) % 4001 - 2000);
}

std::int64_t simulated_rf_digitiser::jitter_of(std::int64_t firing) const
{
    if (settings.jitter <= 0)
        return 0;
    const std::uint32_t h = mix(settings.seed, static_cast<std::uint32_t>(captures), static_cast<std::uint32_t>(firing));
    // A jitter of 3 gives h % 7 - 3, so -3 to 3. The capture count feeds the hash, so a firing
    // keeps its offset throughout a capture.
    return static_cast<std::int64_t>(h % static_cast<std::uint32_t>(2 * settings.jitter + 1)) - settings.jitter;
}

std::int64_t simulated_rf_digitiser::firing_start(std::int64_t firing) const
{
    return settings.firing_offset + firing * settings.firing_period + jitter_of(firing);
}

std::int16_t simulated_rf_digitiser::sample(int channel, std::int64_t k) const
{
    const std::int64_t nearest = floor_div(k - settings.firing_offset, settings.firing_period);
    // Jitter can move a start across a period boundary, so both neighbours are tried: with the
    // default offset and period, sample 1195 divides to firing 0 but belongs to firing 1 if that
    // starts at 1190. The earlier firing wins an overlap.
    for (std::int64_t f = nearest - 1; f <= nearest + 1; ++f) {
        const std::int64_t start = firing_start(f);
        if (k < start || k >= start + settings.pulse_width)
            continue;
        if (channel == settings.transmit_fire_channel)
            return settings.positive_pulses ? settings.pulse_amplitude : static_cast<std::int16_t>(-settings.pulse_amplitude);
        return echo(f, k - start);
    }
    return 0;
}

std::int64_t simulated_rf_digitiser::per_channel_depth() const
{
    // The channels share the memory equally: 4,000,000 samples in mode 2 leave 2,000,000 each.
    return static_cast<std::int64_t>(settings.info.memory_depth) / channels;
}

bool simulated_rf_digitiser::captured(std::int64_t k) const
{
    // The memory is a ring: a window longer than it keeps only its latest part.
    const std::int64_t end = post_trigger_depth;
    const std::int64_t begin = std::max(-pretrigger, end - per_channel_depth());
    return k >= begin && k < end;
}

bool simulated_rf_digitiser::read_config_file()
{
    log.push_back("read_config_file");
    return !settings.config_file_missing;
}

void simulated_rf_digitiser::set_default_records()
{
    log.push_back("set_default_records");
}

void simulated_rf_digitiser::driver_remove()
{
    log.push_back("driver_remove");
}

bool simulated_rf_digitiser::driver_initialize()
{
    log.push_back("driver_initialize");
    return !settings.no_board;
}

rf_digitiser_info simulated_rf_digitiser::driver_info()
{
    return settings.info;
}

void simulated_rf_digitiser::select_board(int board)
{
    log.push_back(format_call("select_board %lld", board));
}

std::string simulated_rf_digitiser::board_description()
{
    return settings.description;
}

std::uint16_t simulated_rf_digitiser::error_code()
{
    return last_error;
}

bool simulated_rf_digitiser::capture_mode(int channel_mode, int rate_mhz)
{
    log.push_back(format_call("capture_mode %lld %lld", channel_mode, rate_mhz));
    channels = channel_mode;
    return !settings.refuse_capture_mode;
}

bool simulated_rf_digitiser::external_clock_capture_mode(int channel_mode, double sample_rate_hz)
{
    log.push_back(format_call("external_clock %lld %lld", channel_mode, static_cast<long long>(sample_rate_hz)));
    channels = channel_mode;
    return !settings.refuse_capture_mode;
}

bool simulated_rf_digitiser::input_control(int channel, int input_code)
{
    log.push_back(format_call("input_control %lld %lld", channel, input_code));
    return settings.refuse_input_channel != channel;
}

bool simulated_rf_digitiser::trigger_control(int slope, int level, std::int64_t depth)
{
    log.push_back(format_call("trigger_control %lld %lld %lld", slope, level, depth));
    post_trigger_depth = depth;
    if (settings.refuse_trigger_control)
        last_error = 7;
    return !settings.refuse_trigger_control;
}

int simulated_rf_digitiser::delay_trigger(std::int64_t samples)
{
    log.push_back(format_call("delay_trigger %lld", samples));
    pretrigger = samples;
    if (settings.refuse_delay_trigger) {
        last_error = 9;
        return 1;
    }
    return 0;
}

void simulated_rf_digitiser::multiple_record(bool on)
{
    log.push_back(format_call("multiple_record %lld", on ? 1 : 0));
}

void simulated_rf_digitiser::abort()
{
    log.push_back("abort");
    armed = false;
}

void simulated_rf_digitiser::start_capture()
{
    ++captures;
    armed = true;
    busy_left = settings.busy_polls;
}

bool simulated_rf_digitiser::triggered()
{
    return armed && !settings.never_trigger;
}

bool simulated_rf_digitiser::busy()
{
    // Polls before the trigger don't use up the count. With busy_polls at 2, a triggered capture
    // answers true, true, false.
    if (!triggered())
        return true;
    if (busy_left > 0) {
        --busy_left;
        return true;
    }
    return false;
}

std::int64_t simulated_rf_digitiser::trigger_address(int channel, int channel_mode, double sample_period_ns)
{
    // Must be reduced as in transfer, so that this address maps to offset 0.
    return settings.trigger_address % per_channel_depth();
}

void simulated_rf_digitiser::need_ram(bool on) {}

std::int64_t simulated_rf_digitiser::transfer(std::int64_t address, int channel, std::int16_t* buffer, std::int64_t count)
{
    const std::int64_t depth = per_channel_depth();
    std::int64_t k = (address - settings.trigger_address % depth) % depth;
    if (k < 0)
        k += depth;
    // The upper half of the ring stands for samples before the trigger. With depth 2,000,000 and
    // the trigger at 123,457, address 123,357 gives -100, wraps to 1,999,900 and comes back to
    // -100 here.
    if (k > depth / 2)
        k -= depth;  // before the trigger
    // The buffer needs room for transfer_lead + count samples; the first transfer_lead are left
    // untouched.
    for (std::int64_t i = 0; i < count; ++i)
        buffer[settings.transfer_lead + i] = captured(k + i) ? sample(channel, k + i) : 0;
    // The first sample's offset in bytes: a lead of 3 samples gives 6.
    return 2 * settings.transfer_lead;
}
