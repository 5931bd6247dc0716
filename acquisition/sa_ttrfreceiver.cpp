#include "acquisition/sa_ttrfreceiver.h"

#include "platform/terason_server.h"

namespace {

constexpr std::uint16_t method = com::dispatch_method;
constexpr std::uint8_t args_text[] = {0x08, 0};
constexpr std::uint8_t args_i4[] = {0x03, 0};
constexpr std::uint8_t args_zone[] = {0x02, 0x42, 0x42, 0x45, 0x45, 0x45, 0};
constexpr std::uint8_t args_vector[] = {0x02, 0x02, 0x42, 0};

} // namespace

using namespace terason;

const com::guid* sa_ttrfreceiver::GetClsid() const { return &clsid_rf_receiver; }

bool sa_ttrfreceiver::open_stream(const char16_t* name)
{
    int result = 0;
    InvokeHelper(id_open_stream, method, com::vt_bool, &result, args_text, name);
    return result != 0;
}

bool sa_ttrfreceiver::close_stream()
{
    int result = 0;
    InvokeHelper(id_close_stream, method, com::vt_bool, &result, nullptr);
    return result != 0;
}

std::int32_t sa_ttrfreceiver::wait_frame(std::int32_t milliseconds)
{
    std::int32_t result = 0;
    InvokeHelper(id_wait_frame, method, com::vt_i4, &result, args_i4, milliseconds);
    return result;
}

bool sa_ttrfreceiver::release_frame()
{
    int result = 0;
    InvokeHelper(id_release_frame, method, com::vt_bool, &result, nullptr);
    return result != 0;
}

std::int16_t sa_ttrfreceiver::vector_count()
{
    std::int16_t result = 0;
    InvokeHelper(id_vector_count, method, com::vt_i2, &result, nullptr);
    return result;
}

std::int16_t sa_ttrfreceiver::zone_count()
{
    std::int16_t result = 0;
    InvokeHelper(id_zone_count, method, com::vt_i2, &result, nullptr);
    return result;
}

bool sa_ttrfreceiver::zone_parameters(std::int16_t zone, std::int16_t* first, std::int16_t* samples,
                                      double* spacing, double* fourth, double* focal_depth)
{
    int result = 0;
    InvokeHelper(id_zone_parameters, method, com::vt_bool, &result, args_zone, zone, first, samples, spacing,
                 fourth, focal_depth);
    return result != 0;
}

std::int32_t sa_ttrfreceiver::vector_address(std::int16_t a, std::int16_t b, std::int16_t* samples)
{
    std::int32_t result = 0;
    InvokeHelper(id_vector_address, method, com::vt_i4, &result, args_vector, a, b, samples);
    return result;
}
