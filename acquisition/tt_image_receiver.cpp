/*
 * Turns each receiver operation into one call by dispatch identifier, through the helper that
 * matches its return type. A stream is opened by name; a wait that returns 0 then holds a frame,
 * whose size, spacing, origin and address are read before it is released. The two receiver classes
 * differ only in the class identifier they supply.
 */
#include "acquisition/tt_image_receiver.h"

#include "platform/terason_server.h"

namespace {

// Argument lists end with a zero byte; calls without arguments pass null instead.
constexpr std::uint8_t args_text[] = {0x08, 0};
constexpr std::uint8_t args_i4[] = {0x03, 0};

} // namespace

using namespace terason;

const com::guid* sa_ttframereceiver::GetClsid() const { return &clsid_frame_receiver; }
const com::guid* sa_ttframereceiver2::GetClsid() const { return &clsid_frame_receiver2; }

bool tt_image_receiver::open_stream(const char16_t* name) { return call_bool(id_open_stream, args_text, name); }
bool tt_image_receiver::close_stream() { return call_bool(id_close_stream, nullptr); }

std::int32_t tt_image_receiver::wait_frame(std::int32_t milliseconds)
{
    return call_i4(id_wait_frame, args_i4, milliseconds);
}

bool tt_image_receiver::release_frame() { return call_bool(id_release_frame, nullptr); }
std::int32_t tt_image_receiver::dispid_5() { return call_i4(id_dispid_5, nullptr); }
std::int32_t tt_image_receiver::frame_address() { return call_i4(id_frame_address, nullptr); }
std::int16_t tt_image_receiver::image_width() { return call_i2(id_image_width, nullptr); }
std::int16_t tt_image_receiver::image_height() { return call_i2(id_image_height, nullptr); }
double tt_image_receiver::spacing_x() { return call_r8(id_spacing_x, nullptr); }
double tt_image_receiver::spacing_y() { return call_r8(id_spacing_y, nullptr); }
double tt_image_receiver::origin_x() { return call_r8(id_origin_x, nullptr); }
double tt_image_receiver::origin_y() { return call_r8(id_origin_y, nullptr); }
