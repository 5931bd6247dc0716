/*
 * Checks sizes taken from a data file against fixed limits before they are multiplied or used, and
 * logs an error for the first that fails. samples_per_frame gives the sample count of a frame,
 * from which frame_bytes makes the byte size that image_file_long_enough multiplies by the frame
 * count.
 */
#include "files/frame_geometry.h"

#include <wx/filename.h>
#include <wx/log.h>

bool frame_size_acceptable(const char* name, long value, long limit)
{
    if (value >= 1 && value <= limit)
        return true;
    wxLogError("The data file gives %s as %ld; it must lie between 1 and %ld.", name, value, limit);
    return false;
}

std::optional<long> frame_geometry::samples_per_frame() const
{
    std::int64_t samples = 0;
    if (rf) {
        if (!frame_size_acceptable("RES_RF_VECTORS", rf_vectors, max_rf_vectors)
            || !frame_size_acceptable("RES_RF_SAMPLES", rf_samples, max_rf_samples))
            return std::nullopt;
        samples = std::int64_t(rf_vectors) * rf_samples;
    } else {
        if (!frame_size_acceptable("RES_BUF_WIDTH", width, max_image_side)
            || !frame_size_acceptable("RES_BUF_HEIGHT", height, max_image_side))
            return std::nullopt;
        samples = std::int64_t(width) * height;
    }
    // The largest image, 16384 by 16384, is exactly 2^28 samples and passes; 8192 RF vectors of
    // 65536 samples pass one by one but make 2^29 together and are refused.
    if (samples > max_frame_samples) {
        wxLogError("The data file gives frames of %lld samples, more than the %lld accepted.",
                   static_cast<long long>(samples), static_cast<long long>(max_frame_samples));
        return std::nullopt;
    }
    return static_cast<long>(samples);
}

bool frame_count_acceptable(long frames)
{
    if (frames >= 0 && frames <= frame_geometry::max_frames)
        return true;
    wxLogError("The data file gives RES_BUF_FRAMES as %ld; it must lie between 0 and %ld.", frames,
               frame_geometry::max_frames);
    return false;
}

bool image_file_long_enough(const wxString& path, long frames, std::int64_t frame_bytes)
{
    // At the limits, 100000000 frames of 2^29 bytes, this is about 5.4e16 and fits in 64 bits.
    const std::int64_t needed = std::int64_t(frames) * frame_bytes;
    const wxULongLong size = wxFileName::GetSize(path);
    if (size == wxInvalidSize) {
        wxLogError("Cannot tell the size of the image file %s.", path);
        return false;
    }
    const std::int64_t held = static_cast<std::int64_t>(size.GetValue());
    // A longer file is accepted; only a shortfall is an error.
    if (held >= needed)
        return true;
    wxLogError("The image file %s holds %lld bytes, fewer than the %lld bytes of %ld frames of %lld bytes.", path,
               static_cast<long long>(held), static_cast<long long>(needed), frames,
               static_cast<long long>(frame_bytes));
    return false;
}
