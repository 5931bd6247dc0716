#pragma once
// Reading the Polaris's tracking replies: the CRC every reply ends with, and the "TX" (port
// handles) and "GX" (port letters) formats. Every field is bounded by the reply's length
// and checked as hex or decimal digits; a reply that fails any check is unusable.
#include <optional>
#include <string_view>

#include "platform/polaris_crc.h"

// The farthest from the camera a Polaris measures a tool, in millimetres (its largest
// volume, the extended pyramid, reaches 3 m).
inline constexpr double polaris_reach_mm = 3000.0;
// How far from unit length a reported quaternion may be: its four decimals are rounded.
inline constexpr double polaris_quaternion_tolerance = 0.001;

// The reply without its four CRC digits and CR when it ends in a CR and its CRC matches;
// nothing otherwise.
std::optional<std::string_view> polaris_checked_body(std::string_view reply);

// A reply ended by its CRC digits and CR, as the unit sends it.
std::string polaris_with_crc(std::string_view body);

// What a reply says of one port (0 to 5: "123ABC").
struct polaris_port_report {
    enum kind_t { absent, missing, unoccupied, disabled, seen } kind = absent;
    // Bits 0x01 occupied, 0x10 initialised, 0x20 enabled, 0x40 out of volume, 0x80 partly out.
    int status = 0;
    // Quaternion (q0, qx, qy, qz) and translation in millimetres, when seen.
    double q[4] = {};
    double t[3] = {};
    // The number of the frame the report comes from (TX replies; -1 none).
    long frame = -1;
};

struct polaris_tracking_reply {
    polaris_port_report ports[6];
    // Low byte: 0x01 sync error, 0x02 external infrared, 0x04 CRC error, 0x08 processing
    // exception. High byte: 0x01 alert pending, 0x02 temperature outside the optimal range.
    int system_low = 0;
    int system_high = 0;
};

// A "TX 0801" reply body; `handles[p]` is the handle of port index p (-1 none). Every entry,
// field and the reply's end must be as the unit sends them, every quaternion of unit length
// and every translation within polaris_reach_mm.
std::optional<polaris_tracking_reply> parse_polaris_tx(std::string_view body, const int handles[6]);
// A "GX" reply body for the four-digit reply option (bits 0x0001, 0x0002, 0x0004, 0x0008,
// 0x8000).
std::optional<polaris_tracking_reply> parse_polaris_gx(std::string_view body, unsigned option);

// Hex or decimal digits of a field, or -1 when the field is out of the text or not digits.
long polaris_hex_field(std::string_view text, std::size_t at, std::size_t width);
long polaris_decimal_field(std::string_view text, std::size_t at, std::size_t width);
