#include "positions/serial_probe.h"

#include "positions/program_clock_now.h"
#include "positions/serial.h"

#include <algorithm>

namespace {

constexpr std::uint64_t command_take_time = 1'000'000;  // 0.1 s
// Silence that ends a reply: many byte times at the slowest tracker speed.
constexpr std::uint64_t quiet_ticks = 300'000;  // 30 ms
// A wait that ends this much later than it should tells of a host holding the program back.
constexpr std::uint64_t late_wake_ticks = 500'000;  // 50 ms

std::uint64_t quiet_time(const serial_t& port)
{
    const std::uint64_t byte_ticks = port.baud() > 0 ? 100'000'000ull / static_cast<std::uint64_t>(port.baud()) : 0;
    return std::max(quiet_ticks, 8 * byte_ticks);
}

bool send(serial_t& port, std::string_view bytes)
{
    return port.pwrite(bytes.data(), static_cast<int>(bytes.size()));
}

// Reads what comes until the line has been quiet for the quiet time, after `text`. No reply
// of a probe fills the port's buffer: more is a device talking on its own, and enough to judge.
void read_until_quiet(serial_t& port, std::string& text, std::uint64_t until)
{
    const unsigned length = port.record_length;
    port.record_length = serial_t::buffer_size;
    while (text.size() < serial_t::buffer_size) {
        const std::uint64_t now = program_clock_now();
        if (now >= until)
            break;
        const unsigned got = port.pread(true, std::min(quiet_time(port), until - now));
        if (got == 0)
            break;
        text.append(reinterpret_cast<const char*>(port.buffer), got);
    }
    port.record_length = length;
}

void drop_input_until(serial_t& port, std::uint64_t until)
{
    const unsigned length = port.record_length;
    const unsigned char terminator = port.terminator;
    port.record_length = serial_t::buffer_size;
    port.terminator = 0;
    for (std::uint64_t now = program_clock_now(); now < until; now = program_clock_now())
        if (port.pread(true, until - now) == 0)
            break;
    port.record_length = length;
    port.terminator = terminator;
}

}  // namespace

std::string probe_exchange(serial_t& port, std::string_view command, unsigned least)
{
    port.set_record_length(static_cast<int>(std::clamp(least, 1u, serial_t::buffer_size)), 0);
    send(port, command);
    const std::uint64_t start = program_clock_now();
    std::string text;
    // The first bytes, then the rest of the least: a loaded host hands a reply over in pieces.
    while (text.size() < least) {
        const std::uint64_t now = program_clock_now();
        if (now - start >= probe_reply_wait)
            break;
        const unsigned got = port.pread(true, probe_reply_wait - (now - start));
        if (got == 0)
            break;
        text.append(reinterpret_cast<const char*>(port.buffer), got);
        port.record_length = static_cast<unsigned>(std::max<std::size_t>(least - std::min<std::size_t>(least, text.size()), 1));
    }
    if (!text.empty())
        read_until_quiet(port, text, start + 2 * probe_reply_wait);
    port.set_record_length(serial_t::buffer_size, 0);
    return text;
}

bool worth_asking_again(const std::string& reply, std::uint64_t asked, std::uint64_t wait)
{
    return !reply.empty() || program_clock_now() - asked > wait + late_wake_ticks;
}

std::string probe_exchange_twice(serial_t& port, std::string_view command, unsigned least,
                                 const std::function<bool(const std::string&)>& fits)
{
    const std::uint64_t asked = program_clock_now();
    const std::string reply = probe_exchange(port, command, least);
    if (fits(reply) || !worth_asking_again(reply, asked, probe_reply_wait))
        return reply;
    // What came may be the rest of an earlier exchange's reply, handed over late, with this
    // request's answer still behind it: taken for the next request's, it would leave each later
    // reply to answer the request after its own. It is dropped for as long as a late handover
    // may take.
    drop_input_until(port, asked + probe_reply_wait);
    return probe_exchange(port, command, least);
}

void probe_command(serial_t& port, std::string_view command)
{
    port.set_record_length(serial_t::buffer_size, 0);
    send(port, command);
    port.pread(true, command_take_time);
}

std::size_t drain_until_quiet(serial_t& port)
{
    const unsigned length = port.record_length;
    const unsigned char terminator = port.terminator;
    std::string dropped;
    port.terminator = 0;
    read_until_quiet(port, dropped, program_clock_now() + probe_reply_wait);
    port.set_record_length(static_cast<int>(length), terminator);
    return dropped.size();
}
