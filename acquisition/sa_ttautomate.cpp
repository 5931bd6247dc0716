#include "acquisition/sa_ttautomate.h"

#include "platform/terason_server.h"

namespace {

constexpr std::uint16_t method = com::dispatch_method;
constexpr std::uint8_t args_text[] = {0x08, 0};
constexpr std::uint8_t args_i2[] = {0x02, 0};
constexpr std::uint8_t args_i4_i4[] = {0x03, 0x03, 0};
constexpr std::uint8_t args_i2_i2_i2[] = {0x02, 0x02, 0x02, 0};
constexpr std::uint8_t args_image_stream[] = {0x08, 0x02, 0x03, 0x08, 0x02, 0};
constexpr std::uint8_t args_rf_stream[] = {0x08, 0x02, 0x08, 0x02, 0};
constexpr std::uint8_t args_i2_ref_i2[] = {0x02, 0x42, 0};
constexpr std::uint8_t args_scan_point[] = {0x05, 0x05, 0x45, 0x45, 0};

} // namespace

using namespace terason;

const com::guid* sa_ttautomate::GetClsid() const { return &clsid_automate; }

#define QV_BOOL_METHOD(name, id)                                          \
    bool sa_ttautomate::name()                                            \
    {                                                                     \
        int result = 0;                                                   \
        InvokeHelper(id, method, com::vt_bool, &result, nullptr);         \
        return result != 0;                                               \
    }

QV_BOOL_METHOD(attach, id_attach)
QV_BOOL_METHOD(detach, id_detach)
QV_BOOL_METHOD(is_attached, id_is_attached)
QV_BOOL_METHOD(start_live_imaging, id_start_live_imaging)
QV_BOOL_METHOD(close_image_stream, id_close_image_stream)
QV_BOOL_METHOD(start_image_stream, id_start_image_stream)
QV_BOOL_METHOD(stop_image_stream, id_stop_image_stream)
QV_BOOL_METHOD(close_rf_stream, id_close_rf_stream)
QV_BOOL_METHOD(start_rf_stream, id_start_rf_stream)
QV_BOOL_METHOD(stop_rf_stream, id_stop_rf_stream)
QV_BOOL_METHOD(dispid_179, id_dispid_179)
#undef QV_BOOL_METHOD

#define QV_I2_METHOD(name, id)                                            \
    std::int16_t sa_ttautomate::name()                                    \
    {                                                                     \
        std::int16_t result = 0;                                          \
        InvokeHelper(id, method, com::vt_i2, &result, nullptr);           \
        return result;                                                    \
    }

QV_I2_METHOD(image_stream_state, id_image_stream_state)
QV_I2_METHOD(imaging_mode, id_imaging_mode)
QV_I2_METHOD(probe_index, id_probe_index)
QV_I2_METHOD(scan_line_count, id_scan_line_count)
QV_I2_METHOD(rf_sampling_index, id_rf_sampling_index)
QV_I2_METHOD(rf_stream_state, id_rf_stream_state)
#undef QV_I2_METHOD

#define QV_BOOL_I2_METHOD(name, id)                                       \
    bool sa_ttautomate::name(std::int16_t value)                          \
    {                                                                     \
        int result = 0;                                                   \
        InvokeHelper(id, method, com::vt_bool, &result, args_i2, value);  \
        return result != 0;                                               \
    }

QV_BOOL_I2_METHOD(dispid_24, id_dispid_24)
QV_BOOL_I2_METHOD(dispid_28, id_dispid_28)
QV_BOOL_I2_METHOD(set_imaging_mode, id_set_imaging_mode)
QV_BOOL_I2_METHOD(set_rf_sampling_index, id_set_rf_sampling_index)
QV_BOOL_I2_METHOD(dispid_142, id_dispid_142)
#undef QV_BOOL_I2_METHOD

bool sa_ttautomate::load_preset(const char16_t* name)
{
    int result = 0;
    InvokeHelper(id_load_preset, method, com::vt_bool, &result, args_text, name);
    return result != 0;
}

bool sa_ttautomate::dispid_23(const char16_t* text)
{
    int result = 0;
    InvokeHelper(id_dispid_23, method, com::vt_bool, &result, args_text, text);
    return result != 0;
}

wxString sa_ttautomate::server_version()
{
    wxString result;
    InvokeHelper(id_server_version, method, com::vt_bstr, &result, nullptr);
    return result;
}

wxString sa_ttautomate::current_preset()
{
    wxString result;
    InvokeHelper(id_current_preset, method, com::vt_bstr, &result, nullptr);
    return result;
}

std::int16_t sa_ttautomate::dispid_31(std::int32_t a, std::int32_t b)
{
    std::int16_t result = 0;
    InvokeHelper(id_dispid_31, method, com::vt_i2, &result, args_i4_i4, a, b);
    return result;
}

bool sa_ttautomate::open_image_stream(const char16_t* name, std::int16_t a, std::int32_t size,
                                      const char16_t* kind, std::int16_t b)
{
    int result = 0;
    InvokeHelper(id_open_image_stream, method, com::vt_bool, &result, args_image_stream, name, a, size, kind, b);
    return result != 0;
}

bool sa_ttautomate::dispid_38(std::int16_t a, std::int16_t b, std::int16_t c)
{
    int result = 0;
    InvokeHelper(id_dispid_38, method, com::vt_bool, &result, args_i2_i2_i2, a, b, c);
    return result != 0;
}

std::int32_t sa_ttautomate::dispid_49()
{
    std::int32_t result = 0;
    InvokeHelper(id_dispid_49, method, com::vt_i4, &result, nullptr);
    return result;
}

wxString sa_ttautomate::probe_name(std::int16_t index, std::int16_t* ignored)
{
    wxString result;
    InvokeHelper(id_probe_name, method, com::vt_bstr, &result, args_i2_ref_i2, index, ignored);
    return result;
}

bool sa_ttautomate::scan_point_position(double line, double depth, double* x, double* y)
{
    int result = 0;
    InvokeHelper(id_scan_point_position, method, com::vt_bool, &result, args_scan_point, line, depth, x, y);
    return result != 0;
}

bool sa_ttautomate::open_rf_stream(const char16_t* name, std::int16_t a, const char16_t* kind, std::int16_t b)
{
    int result = 0;
    InvokeHelper(id_open_rf_stream, method, com::vt_bool, &result, args_rf_stream, name, a, kind, b);
    return result != 0;
}
