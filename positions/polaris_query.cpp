/*
 * Sends one command to the Polaris and checks its reply. polaris_serial_queries ties two ways of
 * reading, up to a CR or for a known length, to one port; polaris_query checks CRC and errors on
 * the first way, and polaris_parameter reads a number from such a body.
 */
#include "positions/polaris_query.h"

#include "positions/polaris_reply.h"
#include "positions/polaris_serial_link.h"
#include "positions/polaris_startup.h"
#include "positions/serial.h"

namespace {

constexpr int any_length = 99999;

std::string take_reply(serial_t& port, std::uint64_t timeout)
{
    const unsigned got = port.pread(true, timeout);
    return std::string(reinterpret_cast<const char*>(port.buffer), got);
}

}  // namespace

polaris_query_link polaris_serial_queries(serial_t& port)
{
    // Both functions hold the port by reference, so it must outlive the link.
    polaris_query_link link;
    link.command = [&port](const std::string& command, std::uint64_t timeout) {
        port.set_record_length(any_length, '\r');
        port.pwrite(command.data(), static_cast<int>(command.size()));
        return read_polaris_reply(port, timeout);
    };
    link.record = [&port](const std::string& command, unsigned length, std::uint64_t timeout) {
        port.set_record_length(static_cast<int>(length), 0);
        port.pwrite(command.data(), static_cast<int>(command.size()));
        return take_reply(port, timeout);
    };
    return link;
}

std::optional<std::string> polaris_query(const polaris_query_link& link, const std::string& command, const char* name,
                                         std::uint64_t timeout)
{
    const std::string reply = link.command(command, timeout);
    const auto body = polaris_checked_body(reply);
    if (!body || body->rfind("ERROR", 0) == 0) {
        polaris_error(reply, name);
        return std::nullopt;
    }
    // The body is a view into the local `reply`, so it is copied before that is destroyed.
    return std::string(*body);
}

std::optional<long> polaris_parameter(const std::string& body, const std::string& key)
{
    // The size limit leaves at most nine digits, 999999999, which fits a 32-bit long. No digits at
    // all fails in polaris_decimal_field.
    if (body.compare(0, key.size() + 1, key + "=") != 0 || body.size() > key.size() + 10)
        return std::nullopt;
    const long value = polaris_decimal_field(body, key.size() + 1, body.size() - key.size() - 1);
    if (value < 0)
        return std::nullopt;
    return value;
}
