#include "positions/polaris_serial_link.h"

#include "files/file_gate.h"
#include "positions/program_clock_now.h"
#include "positions/serial.h"
#include "positions/serial_probe.h"
#include "resources/resource_record.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <chrono>
#include <thread>

namespace {

constexpr int any_length = 99999;
// The wait for the unit's reply to a reset.
constexpr std::uint64_t reset_reply_time = 35'000'000;
constexpr std::uint64_t stop_reply_time = 100'000'000;

// Drops what came in before: the reply read next answers what is sent next. It must come
// before the sending, or a quick answer is dropped with the stale input.
void start_exchange(serial_t& port)
{
    port.set_record_length(any_length, '\r');
}

std::string read_record(serial_t& port, std::uint64_t timeout)
{
    const unsigned got = port.pread(true, timeout);
    return std::string(reinterpret_cast<const char*>(port.buffer), got);
}

std::string send_and_read(serial_t& port, const std::string& command, std::uint64_t timeout)
{
    start_exchange(port);
    if (!command.empty())
        port.pwrite(command.data(), static_cast<int>(command.size()));
    return read_polaris_reply(port, timeout);
}

bool is_reset_reply(const std::string& reply)
{
    return reply.rfind("RESET", 0) == 0;
}

// Reads replies until the unit's answer to a reset, up to `timeout`; true when it came. Replies
// to what was asked before (a reprobe's outstanding request) are passed over.
bool reset_answered(serial_t& port, std::uint64_t timeout)
{
    const std::uint64_t start = program_clock_now();
    for (std::uint64_t now = start; now - start < timeout; now = program_clock_now()) {
        const std::string reply = read_polaris_reply(port, timeout - (now - start));
        if (reply.empty())
            return false;
        if (is_reset_reply(reply))
            return true;
    }
    return false;
}

// A NUL at 300 baud looks like a break to the unit, and unlike a break it cannot be lost on
// the way: many adapters drop a break without a word. A unit that resets answers "RESET". One
// that took the NUL for a character, already at 9600 baud, answers the carriage return that
// ends it: it needs no reset, and no wait for one. Only a unit that answers neither is sent a
// break and given its time to reset.
void reset_unit(serial_t& port)
{
    port.set_params(300, 8, 0, false, false);
    start_exchange(port);
    const unsigned char pulse = 0;
    port.pwrite(&pulse, 1);
    port.set_params(9600, 8, 0, false, false);
    if (reset_answered(port, probe_reply_wait))
        return;
    // The carriage return also ends a byte the unit took in, so it spoils no command after it.
    if (!send_and_read(port, "\r", probe_reply_wait).empty())
        return;
    start_exchange(port);
    port.send_break();
    reset_answered(port, reset_reply_time);
    send_and_read(port, "\r", probe_reply_wait);
}

std::optional<std::vector<unsigned char>> read_tool_file(const wxString& folder, char letter)
{
    const wxString path = wxFileName(folder, wxString::Format("polaris%c.rom", letter)).GetFullPath();
    // A missing tool file is no error; one that is no file at all is refused by name.
    if (file_gate::refuse_logged(path) || !wxFileName::FileExists(path))
        return std::nullopt;
    const std::optional<std::string> read = file_gate::read_whole(path.utf8_string());
    if (!read)
        return std::nullopt;
    return std::vector<unsigned char>(read->begin(), read->end());
}

void write_status_line(const wxString& text, int colour)
{
    res->alert_string->write_no_changeprocs(text);
    res->alert_colour->write_no_changeprocs(static_cast<alert_t>(colour));
    base_res_t::make_pending_writes_happen();
}

}  // namespace

polaris_link polaris_serial_link(serial_t& port, const wxString& tool_folder,
                                 std::function<void(const wxString&)> warning_box)
{
    polaris_link link;
    link.exchange = [&port](const std::string& command, std::uint64_t timeout) {
        return send_and_read(port, command, timeout);
    };
    link.read_reply = [&port](std::uint64_t timeout) { return send_and_read(port, {}, timeout); };
    link.next_reply = [&port](std::uint64_t timeout) { return read_polaris_reply(port, timeout); };
    link.reset = [&port] { reset_unit(port); };
    link.set_speed = [&port](int baud) { port.set_params(baud, 8, 0, false, false); };
    link.pause = [](std::uint64_t ticks) { std::this_thread::sleep_for(std::chrono::microseconds(ticks / 10)); };
    link.tool_file = [tool_folder](char letter) { return read_tool_file(tool_folder, letter); };
    link.warning_box = std::move(warning_box);
    link.status_line = write_status_line;
    return link;
}

// Cut at the wait's end a reply would answer nothing, and its rest would be taken for the next.
std::string read_polaris_reply(serial_t& port, std::uint64_t timeout)
{
    std::string reply = read_record(port, timeout);
    while (!reply.empty() && reply.back() != '\r') {
        const std::string rest = read_record(port, probe_reply_wait);
        if (rest.empty())
            break;
        reply += rest;
    }
    return reply;
}

void stop_polaris_tracking(serial_t& port)
{
    send_and_read(port, "TSTOP \r", stop_reply_time);
}
