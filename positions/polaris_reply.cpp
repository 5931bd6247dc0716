/*
 * Checks the CRC of Polaris replies and parses the TX and GX tracking bodies. polaris_checked_body
 * strips CRC and CR, and the two parsers walk a body with a moving position, filling the six ports
 * of one polaris_tracking_reply. Fixed-width numbers come from field_value, which gives -1 for
 * malformed text, so readers refuse on a negative value. Parsing is all or nothing: a field that
 * fails its check or bytes left at the end give no reply.
 */
#include "positions/polaris_reply.h"

#include "positions/tracker_pose_range.h"

#include <cmath>
#include <cstdio>
#include <string>

// The result is a view into `reply`, whose storage must stay alive while the body is used.
std::optional<std::string_view> polaris_checked_body(std::string_view reply)
{
    // Five bytes are the four CRC digits and the CR; a reply of exactly five has an empty body.
    if (reply.size() < 5 || reply.back() != '\r')
        return std::nullopt;
    const std::string_view body = reply.substr(0, reply.size() - 5);
    const long crc = polaris_hex_field(reply, reply.size() - 5, 4);
    if (crc < 0 || static_cast<unsigned>(crc) != polaris_crc16(body))
        return std::nullopt;
    return body;
}

std::string polaris_with_crc(std::string_view body)
{
    char crc[16];
    // Padded to four digits, so 0x1A is sent as 001A, matching the fixed width
    // polaris_checked_body reads.
    std::snprintf(crc, sizeof crc, "%04X\r", polaris_crc16(body));
    return std::string(body) + crc;
}

namespace {

long field_value(std::string_view text, std::size_t at, std::size_t width, int base)
{
    // `at` is compared first so that the subtraction cannot wrap below zero; adding `at` and
    // `width` instead could overflow.
    if (width == 0 || at > text.size() || width > text.size() - at)
        return -1;
    long value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return -1;
        value = value * base + digit;
    }
    return value;
}

// A sign ('+' or '-') and `digits` decimal digits, scaled down by `divisor`.
bool signed_field(std::string_view text, std::size_t at, std::size_t digits, double divisor, double& out)
{
    if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
        return false;
    const long value = polaris_decimal_field(text, at + 1, digits);
    if (value < 0)
        return false;
    // With divisor 100, the text -012345 gives -123.45.
    out = (text[at] == '-' ? -value : value) / divisor;
    return true;
}

// The transformation of a seen tool: four quaternion fields of 6, three translations of 7 and
// the error field of 6. The quaternion must be of unit length (to the rounding of its four
// decimals) and the translation within the camera's reach.
bool read_transformation(std::string_view data, polaris_port_report& port)
{
    // Quaternion fields start at 0, 6, 12 and 18, translations at 24, 31 and 38, and the error
    // field at 45, ending at 51.
    for (int i = 0; i < 4; ++i)
        if (!signed_field(data, 6 * static_cast<std::size_t>(i), 5, 10000.0, port.q[i]))
            return false;
    for (int i = 0; i < 3; ++i)
        if (!signed_field(data, 24 + 7 * static_cast<std::size_t>(i), 6, 100.0, port.t[i]))
            return false;
    double error = 0;
    // The error value must be well formed but is not kept.
    if (!signed_field(data, 45, 5, 10000.0, error))
        return false;
    if (!unit_quaternion(port.q[0], port.q[1], port.q[2], port.q[3], polaris_quaternion_tolerance)
        || std::hypot(port.t[0], port.t[1], port.t[2]) > polaris_reach_mm)
        return false;
    port.kind = polaris_port_report::seen;
    return true;
}

// The eight hex digits of a port status, of which the last two are the bits used.
bool read_port_status(std::string_view data, std::size_t at, polaris_port_report& port)
{
    // The first six digits are checked to be hex and then dropped.
    if (polaris_hex_field(data, at, 2) < 0 || polaris_hex_field(data, at + 2, 4) < 0)
        return false;
    port.status = static_cast<int>(polaris_hex_field(data, at + 6, 2));
    return port.status >= 0;
}

// One handle's entry of a TX reply (its data up to the line feed), of exactly the length the
// unit sends for its kind.
bool read_tx_entry(std::string_view data, polaris_port_report& port)
{
    constexpr std::size_t missing_length = 23;  // "MISSING", port status, frame number
    constexpr std::size_t seen_length = 67;     // transformation, error, port status, frame number
    if (data == "UNOCCUPIED") {
        port.kind = polaris_port_report::unoccupied;
        return true;
    }
    // A disabled handle, bare or followed by its port status and perhaps the frame number.
    if (data.substr(0, 8) == "DISABLED") {
        port.kind = polaris_port_report::disabled;
        const std::size_t extra = data.size() - 8;
        // Accepts total lengths of 8, 16 or 24 characters; the digits are checked but not stored.
        return extra == 0
               || ((extra == 8 || extra == 16) && polaris_hex_field(data, 8, 8) >= 0
                   && (extra == 8 || polaris_hex_field(data, 16, 8) >= 0));
    }
    if (data.substr(0, 7) == "MISSING") {
        port.kind = polaris_port_report::missing;
        // Read before the length is checked, which works because a field past the end gives -1.
        port.frame = polaris_hex_field(data, 15, 8);
        return data.size() == missing_length && read_port_status(data, 7, port) && port.frame >= 0;
    }
    // The status follows the 51 characters of the transformation and error, and the frame number
    // starts at 51 + 8 = 59, ending at 67.
    if (data.size() != seen_length || !read_port_status(data, 51, port))
        return false;
    port.frame = polaris_hex_field(data, 59, 8);
    return port.frame >= 0 && read_transformation(data, port);
}

// One port's block of a GX reply at `pos`; moves `pos` past it.
bool read_gx_block(std::string_view body, std::size_t& pos, polaris_port_report* port)
{
    if (pos >= body.size())
        return false;
    const char lead = body[pos];
    // The first letter fixes the length, line feed included: 9 for DISABLED, 8 for MISSING,
    // otherwise 51 characters of transformation and error plus one.
    const std::size_t length = lead == 'D' ? 9 : lead == 'M' ? 8 : 52;
    if (length > body.size() - pos || body[pos + length - 1] != '\n')
        return false;
    const std::string_view data = body.substr(pos, length - 1);
    pos += length;
    if (port == nullptr)
        return true;
    // The letter alone proves little: other text behind a D or M sets `absent`, which the return
    // below refuses.
    if (lead == 'D')
        port->kind = data == "DISABLED" ? polaris_port_report::disabled : polaris_port_report::absent;
    else if (lead == 'M')
        port->kind = data == "MISSING" ? polaris_port_report::missing : polaris_port_report::absent;
    else
        return read_transformation(data, *port);
    return port->kind != polaris_port_report::absent;
}

// Three ports' blocks and the status bytes after them (ports in reverse order); `pos` ends
// past the status section.
bool read_gx_ports(std::string_view body, std::size_t& pos, polaris_port_report* ports, int* system_low)
{
    for (int p = 0; p < 3; ++p)
        if (!read_gx_block(body, pos, &ports[p]))
            return false;
    // The section is nine bytes: two digits of system status, three pairs for the ports and a line
    // feed. The first pair belongs to ports[2], the last to ports[0].
    const std::size_t w = pos;
    if (system_low != nullptr && (*system_low = static_cast<int>(polaris_hex_field(body, w, 2))) < 0)
        return false;
    for (int p = 0; p < 3; ++p)
        if ((ports[2 - p].status = static_cast<int>(polaris_hex_field(body, w + 2 + 2 * p, 2))) < 0)
            return false;
    pos = w + 9;
    // The size is tested first, so the index w + 8 is within the body when it is read.
    return pos <= body.size() && body[w + 8] == '\n';
}

bool skip(std::string_view body, std::size_t& pos, std::size_t count)
{
    // Needs pos <= body.size(), or the subtraction would wrap; the readers here keep to that
    // whenever they return true.
    if (count > body.size() - pos)
        return false;
    pos += count;
    return true;
}

bool skip_short_blocks(std::string_view body, std::size_t& pos)
{
    for (int i = 0; i < 3; ++i) {
        if (pos >= body.size())
            return false;
        const char lead = body[pos];
        if (!skip(body, pos, lead == 'D' ? 9 : lead == 'M' ? 8 : 22))
            return false;
    }
    return true;
}

}  // namespace

long polaris_hex_field(std::string_view text, std::size_t at, std::size_t width)
{
    return field_value(text, at, width, 16);
}

long polaris_decimal_field(std::string_view text, std::size_t at, std::size_t width)
{
    return field_value(text, at, width, 10);
}

std::optional<polaris_tracking_reply> parse_polaris_tx(std::string_view body, const int handles[6])
{
    polaris_tracking_reply reply;
    const long count = polaris_hex_field(body, 0, 2);
    if (count < 0)
        return std::nullopt;
    std::size_t pos = 2;
    // For example, 010AUNOCCUPIED, a line feed and 0000: one entry, handle 10, its line feed at
    // 14, so pos becomes 15 and the size must be 19.
    for (long j = 0; j < count; ++j) {
        const long handle = polaris_hex_field(body, pos, 2);
        const std::size_t end = body.find('\n', pos + 2);
        if (handle < 0 || end == std::string_view::npos)
            return std::nullopt;
        polaris_port_report entry;
        if (!read_tx_entry(body.substr(pos + 2, end - pos - 2), entry))
            return std::nullopt;
        // An entry for a handle not in the list is still checked but then dropped. Negative
        // handles mark unused places and match nothing; ports without an entry keep their
        // defaults.
        for (int p = 0; p < 6; ++p)
            if (handles[p] >= 0 && handles[p] == handle)
                reply.ports[p] = entry;
        pos = end + 1;
    }
    reply.system_high = static_cast<int>(polaris_hex_field(body, pos, 2));
    reply.system_low = static_cast<int>(polaris_hex_field(body, pos + 2, 2));
    if (reply.system_high < 0 || reply.system_low < 0 || body.size() != pos + 4)
        return std::nullopt;
    return reply;
}

std::optional<polaris_tracking_reply> parse_polaris_gx(std::string_view body, unsigned option)
{
    polaris_tracking_reply reply;
    std::size_t pos = 0;
    // Sections are read in this fixed order, each present when its option bit is set, so `option`
    // must be the value the reply was requested with.
    if ((option & 0x0001u) && !read_gx_ports(body, pos, reply.ports, &reply.system_low))
        return std::nullopt;
    if ((option & 0x0002u) && !skip(body, pos, 37))
        return std::nullopt;
    if ((option & 0x0004u) && !skip_short_blocks(body, pos))
        return std::nullopt;
    if ((option & 0x0008u) && !skip(body, pos, 25))
        return std::nullopt;
    // Fills ports 3 to 5. The null pointer leaves system_low as the first section set it.
    if ((option & 0x8000u) && !read_gx_ports(body, pos, reply.ports + 3, nullptr))
        return std::nullopt;
    if (pos != body.size())
        return std::nullopt;
    return reply;
}
