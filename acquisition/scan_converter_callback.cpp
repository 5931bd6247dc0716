/*
 * Takes an image from the SDK's thread, asks the plug-in for its current format and passes the
 * image to the shared stream if subtype and size fit. The stream's lock is held from before the
 * format query until the image is stored or refused. Every outcome is answered with s_ok, so the
 * SDK is not told of a dropped image.
 */
#include "acquisition/scan_converter_callback.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <wx/log.h>

namespace {

enum class format_check { accepted, size_mismatch, a2r10g10b10, a2b10g10r10, unknown_subtype };

bool accepted_subtype(const com::guid& s)
{
    return s == usgfw::subtype_rgb8 || s == usgfw::subtype_rgb565 || s == usgfw::subtype_rgb555
        || s == usgfw::subtype_rgb24 || s == usgfw::subtype_rgb32 || s == usgfw::subtype_argb32;
}

// The order of the tests decides what is reported: a 10-bit image of the wrong size counts as its
// 10-bit format, but an unlisted subtype of the wrong size counts as size_mismatch.
// unknown_subtype therefore implies that the size was right.
format_check check_format(const com::guid& subtype, std::int64_t row_bytes, std::int64_t expected_row_bytes,
                          std::int64_t height, std::int32_t expected_height)
{
    const bool size_matches = row_bytes == expected_row_bytes && height == expected_height;
    if (size_matches && accepted_subtype(subtype))
        return format_check::accepted;
    if (subtype == usgfw::subtype_a2r10g10b10)
        return format_check::a2r10g10b10;
    if (subtype == usgfw::subtype_a2b10g10r10)
        return format_check::a2b10g10r10;
    if (!size_matches)
        return format_check::size_mismatch;
    return format_check::unknown_subtype;
}

void report_refused_format(format_check check)
{
    switch (check) {
    case format_check::a2r10g10b10:
        wxLogWarning("Telemed BufferCB error: media sub-type is A2R10G10B10");
        break;
    case format_check::a2b10g10r10:
        wxLogWarning("Telemed BufferCB error: media sub-type is A2B10G10R10");
        break;
    case format_check::unknown_subtype:
        wxLogWarning("Telemed BufferCB error: unknown media sub-type");
        break;
    // A size mismatch ends here and is dropped without a log entry.
    default:
        break;
    }
}

} // namespace

// Success adds a reference that the caller must release; a refused interface sets the result to
// null.
com::hresult ScanConverterCallback::query_interface(const com::guid& iid, void** out)
{
    if (!out)
        return com::e_pointer;
    if (iid == com::iid_unknown || iid == usgfw::iid_plugin_callback) {
        *out = static_cast<usgfw::plugin_callback*>(this);
        add_ref();
        return com::s_ok;
    }
    *out = nullptr;
    return com::e_nointerface;
}

std::uint32_t ScanConverterCallback::add_ref() { return refs_.increment(); }

std::uint32_t ScanConverterCallback::release()
{
    // The count is kept in a local because no member may be touched after delete.
    const std::uint32_t left = refs_.decrement();
    if (left == 0)
        delete this;
    return left;
}

com::hresult ScanConverterCallback::buffer_cb(double, std::int32_t, const std::uint8_t* buffer, std::int32_t length)
{
    // Loaded once, so the null test and the later call use the same pointer even if set_plugin
    // stores another meanwhile.
    usgfw::scan_converter_plugin* plugin = plugin_.load();
    if (!plugin || !buffer || length <= 0)
        return com::s_ok;
    std::unique_lock guard(stream_.lock, std::try_to_lock);
    if (!guard.owns_lock())
        return com::s_ok;

    usgfw::media_type mt;
    if (com::failed(plugin->current_media_type(1, &mt)))
        return com::s_ok;
    if (!mt.format || mt.format_size < sizeof(usgfw::video_info_header)) {
        usgfw::free_media_type(mt);
        return com::s_ok;
    }
    // Header and subtype are copied out because free_media_type ends the life of the format block;
    // the size test above keeps the copy inside that block.
    usgfw::video_info_header vih;
    std::memcpy(&vih, mt.format, sizeof vih);
    const com::guid subtype = mt.sub_type;
    usgfw::free_media_type(mt);

    // The height's sign gives the row order; its size is taken in 64 bits, where the most
    // negative height has a size too (and then matches no expected height).
    const std::int64_t height = std::abs(std::int64_t{vih.bmi.height});
    telemed_image_layout layout;
    layout.width = vih.bmi.width;
    layout.height = static_cast<std::int32_t>(std::min<std::int64_t>(height, INT32_MAX));
    layout.bits = vih.bmi.bit_count;
    // RGB555 and RGB565 both take 16 bits per pixel, so the bit count alone cannot tell them
    // apart.
    layout.rgb555 = subtype == usgfw::subtype_rgb555;
    // Both row sizes use the image's own bit depth, so a change of depth alone is no size
    // mismatch.
    const format_check check = check_format(subtype, telemed_row_bytes(layout.width, layout.bits),
                                            telemed_row_bytes(stream_.expected_width, layout.bits), height,
                                            stream_.expected_height);
    if (check != format_check::accepted) {
        // Logging needs nothing from the stream, so the lock is given back first.
        guard.unlock();
        report_refused_format(check);
        return com::s_ok;
    }
    stream_.store_image(buffer, static_cast<std::size_t>(length), layout);
    return com::s_ok;
}
