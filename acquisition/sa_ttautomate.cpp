/*
 * Hands each request to the scanner's automation server through ole_util: a method names a
 * dispatch id, a zero-terminated list of argument codes and the arguments, and picks call_bool,
 * call_i2, call_i4 or call_text by the type it returns. The class adds no state of its own and
 * checks neither arguments nor order, so the sequence of attaching, opening, starting and stopping
 * is left to the caller.
 */
#include "acquisition/sa_ttautomate.h"

#include "platform/terason_server.h"

namespace {

// Argument codes: 0x02 16-bit, 0x03 32-bit, 0x05 double, 0x08 text, 0x40 by reference.
constexpr std::uint8_t args_text[] = {0x08, 0};
constexpr std::uint8_t args_i2[] = {0x02, 0};
constexpr std::uint8_t args_i4_i4[] = {0x03, 0x03, 0};
constexpr std::uint8_t args_i2_i2_i2[] = {0x02, 0x02, 0x02, 0};
// In order: name, a, size, kind, b. The size is the one 32-bit value (0x03); the RF list below has
// the same shape without it.
constexpr std::uint8_t args_image_stream[] = {0x08, 0x02, 0x03, 0x08, 0x02, 0};
constexpr std::uint8_t args_rf_stream[] = {0x08, 0x02, 0x08, 0x02, 0};
constexpr std::uint8_t args_i2_ref_i2[] = {0x02, 0x42, 0};
// 0x45 is 0x40 + 0x05, a double by reference: line and depth go in by value, x and y come back
// through pointers.
constexpr std::uint8_t args_scan_point[] = {0x05, 0x05, 0x45, 0x45, 0};

} // namespace

using namespace terason;

const com::guid* sa_ttautomate::GetClsid() const { return &clsid_automate; }

// For the bool methods here, false can be a failed call or the server's own answer; the result
// alone does not tell which.
bool sa_ttautomate::attach() { return call_bool(id_attach, nullptr); }
bool sa_ttautomate::detach() { return call_bool(id_detach, nullptr); }
bool sa_ttautomate::is_attached() { return call_bool(id_is_attached, nullptr); }
bool sa_ttautomate::load_preset(const char16_t* name) { return call_bool(id_load_preset, args_text, name); }
bool sa_ttautomate::start_live_imaging() { return call_bool(id_start_live_imaging, nullptr); }
bool sa_ttautomate::dispid_23(const char16_t* text) { return call_bool(id_dispid_23, args_text, text); }
bool sa_ttautomate::dispid_24(std::int16_t value) { return call_bool(id_dispid_24, args_i2, value); }
wxString sa_ttautomate::server_version() { return call_text(id_server_version, nullptr); }
bool sa_ttautomate::dispid_28(std::int16_t value) { return call_bool(id_dispid_28, args_i2, value); }

std::int16_t sa_ttautomate::dispid_31(std::int32_t a, std::int32_t b)
{
    return call_i2(id_dispid_31, args_i4_i4, a, b);
}

bool sa_ttautomate::open_image_stream(const char16_t* name, std::int16_t a, std::int32_t size,
                                      const char16_t* kind, std::int16_t b)
{
    return call_bool(id_open_image_stream, args_image_stream, name, a, size, kind, b);
}

bool sa_ttautomate::close_image_stream() { return call_bool(id_close_image_stream, nullptr); }
bool sa_ttautomate::start_image_stream() { return call_bool(id_start_image_stream, nullptr); }
bool sa_ttautomate::stop_image_stream() { return call_bool(id_stop_image_stream, nullptr); }
// A failed call also yields 0, so a state of 0 does not prove that the server answered.
std::int16_t sa_ttautomate::image_stream_state() { return call_i2(id_image_stream_state, nullptr); }

bool sa_ttautomate::dispid_38(std::int16_t a, std::int16_t b, std::int16_t c)
{
    return call_bool(id_dispid_38, args_i2_i2_i2, a, b, c);
}

std::int32_t sa_ttautomate::dispid_49() { return call_i4(id_dispid_49, nullptr); }
wxString sa_ttautomate::current_preset() { return call_text(id_current_preset, nullptr); }
bool sa_ttautomate::set_imaging_mode(std::int16_t mode) { return call_bool(id_set_imaging_mode, args_i2, mode); }
std::int16_t sa_ttautomate::imaging_mode() { return call_i2(id_imaging_mode, nullptr); }
std::int16_t sa_ttautomate::probe_index() { return call_i2(id_probe_index, nullptr); }

// Despite its name, the second parameter is handed to the server by reference (0x42 is 0x40 +
// 0x02), so it must point to a 16-bit variable that lives through the call.
wxString sa_ttautomate::probe_name(std::int16_t index, std::int16_t* ignored)
{
    return call_text(id_probe_name, args_i2_ref_i2, index, ignored);
}

std::int16_t sa_ttautomate::scan_line_count() { return call_i2(id_scan_line_count, nullptr); }

// Use x and y only after a true result; nothing here gives them a value when the call fails.
bool sa_ttautomate::scan_point_position(double line, double depth, double* x, double* y)
{
    return call_bool(id_scan_point_position, args_scan_point, line, depth, x, y);
}

bool sa_ttautomate::set_rf_sampling_index(std::int16_t index)
{
    return call_bool(id_set_rf_sampling_index, args_i2, index);
}

std::int16_t sa_ttautomate::rf_sampling_index() { return call_i2(id_rf_sampling_index, nullptr); }
bool sa_ttautomate::dispid_142(std::int16_t value) { return call_bool(id_dispid_142, args_i2, value); }

bool sa_ttautomate::open_rf_stream(const char16_t* name, std::int16_t a, const char16_t* kind, std::int16_t b)
{
    return call_bool(id_open_rf_stream, args_rf_stream, name, a, kind, b);
}

bool sa_ttautomate::close_rf_stream() { return call_bool(id_close_rf_stream, nullptr); }
bool sa_ttautomate::start_rf_stream() { return call_bool(id_start_rf_stream, nullptr); }
bool sa_ttautomate::stop_rf_stream() { return call_bool(id_stop_rf_stream, nullptr); }
std::int16_t sa_ttautomate::rf_stream_state() { return call_i2(id_rf_stream_state, nullptr); }
bool sa_ttautomate::dispid_179() { return call_bool(id_dispid_179, nullptr); }
