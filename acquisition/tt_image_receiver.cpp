#include "acquisition/tt_image_receiver.h"

#include "platform/terason_server.h"

namespace {

constexpr std::uint16_t method = com::dispatch_method;
constexpr std::uint8_t args_text[] = {0x08, 0};
constexpr std::uint8_t args_i4[] = {0x03, 0};

} // namespace

using namespace terason;

const com::guid* sa_ttframereceiver::GetClsid() const { return &clsid_frame_receiver; }
const com::guid* sa_ttframereceiver2::GetClsid() const { return &clsid_frame_receiver2; }

bool tt_image_receiver::open_stream(const char16_t* name)
{
    int result = 0;
    InvokeHelper(id_open_stream, method, com::vt_bool, &result, args_text, name);
    return result != 0;
}

bool tt_image_receiver::close_stream()
{
    int result = 0;
    InvokeHelper(id_close_stream, method, com::vt_bool, &result, nullptr);
    return result != 0;
}

std::int32_t tt_image_receiver::wait_frame(std::int32_t milliseconds)
{
    std::int32_t result = 0;
    InvokeHelper(id_wait_frame, method, com::vt_i4, &result, args_i4, milliseconds);
    return result;
}

bool tt_image_receiver::release_frame()
{
    int result = 0;
    InvokeHelper(id_release_frame, method, com::vt_bool, &result, nullptr);
    return result != 0;
}

#define QV_RECEIVER_METHOD(type, vt, name, id)                            \
    type tt_image_receiver::name()                                        \
    {                                                                     \
        type result = 0;                                                  \
        InvokeHelper(id, method, vt, &result, nullptr);                   \
        return result;                                                    \
    }

QV_RECEIVER_METHOD(std::int32_t, com::vt_i4, dispid_5, id_dispid_5)
QV_RECEIVER_METHOD(std::int32_t, com::vt_i4, frame_address, id_frame_address)
QV_RECEIVER_METHOD(std::int16_t, com::vt_i2, image_width, id_image_width)
QV_RECEIVER_METHOD(std::int16_t, com::vt_i2, image_height, id_image_height)
QV_RECEIVER_METHOD(double, com::vt_r8, spacing_x, id_spacing_x)
QV_RECEIVER_METHOD(double, com::vt_r8, spacing_y, id_spacing_y)
QV_RECEIVER_METHOD(double, com::vt_r8, origin_x, id_origin_x)
QV_RECEIVER_METHOD(double, com::vt_r8, origin_y, id_origin_y)
#undef QV_RECEIVER_METHOD
