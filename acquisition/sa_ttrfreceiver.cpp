/*
 * Maps the receiver's methods onto late-bound calls, each pairing a dispatch id with a
 * zero-terminated list of argument codes. wait_frame and release_frame bracket the use of a frame,
 * so addresses from vector_address belong between the two.
 */
#include "acquisition/sa_ttrfreceiver.h"

#include "platform/terason_server.h"

namespace {

constexpr std::uint8_t args_text[] = {0x08, 0};
constexpr std::uint8_t args_i4[] = {0x03, 0};
// The zone goes in by value; five results come back by reference, two 16-bit (0x42) and then three
// doubles (0x45).
constexpr std::uint8_t args_zone[] = {0x02, 0x42, 0x42, 0x45, 0x45, 0x45, 0};
constexpr std::uint8_t args_vector[] = {0x02, 0x02, 0x42, 0};

} // namespace

using namespace terason;

const com::guid* sa_ttrfreceiver::GetClsid() const { return &clsid_rf_receiver; }

bool sa_ttrfreceiver::open_stream(const char16_t* name) { return call_bool(id_open_stream, args_text, name); }
bool sa_ttrfreceiver::close_stream() { return call_bool(id_close_stream, nullptr); }

std::int32_t sa_ttrfreceiver::wait_frame(std::int32_t milliseconds)
{
    return call_i4(id_wait_frame, args_i4, milliseconds);
}

bool sa_ttrfreceiver::release_frame() { return call_bool(id_release_frame, nullptr); }
std::int16_t sa_ttrfreceiver::vector_count() { return call_i2(id_vector_count, nullptr); }
std::int16_t sa_ttrfreceiver::zone_count() { return call_i2(id_zone_count, nullptr); }

bool sa_ttrfreceiver::zone_parameters(std::int16_t zone, std::int16_t* first, std::int16_t* samples,
                                      double* spacing, double* fourth, double* focal_depth)
{
    return call_bool(id_zone_parameters, args_zone, zone, first, samples, spacing, fourth, focal_depth);
}

// The address comes back as a 32-bit integer, and a failed call gives 0, so test it before use.
std::int32_t sa_ttrfreceiver::vector_address(std::int16_t a, std::int16_t b, std::int16_t* samples)
{
    return call_i4(id_vector_address, args_vector, a, b, samples);
}
