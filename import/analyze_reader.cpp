#include "import/analyze_reader.h"

#include "import/dicom_utility.h"
#include "import/volume_reader_support.h"

#include <wx/log.h>

#include <cstring>

namespace {

constexpr std::int32_t header_bytes = 348;

std::int32_t int32_at(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::int16_t int16_at(const std::uint8_t* p)
{
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

float float_at(const std::uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

struct analyze {
    volume_header header;
    double z_mm = 0;
    bool eight_bit = false;
};

enum class parse_result { not_analyze, refused, accepted };

parse_result parse_analyze(const wxFileName& file, analyze& a, wxString& reason)
{
    volume_file source(file.GetFullPath().utf8_string());
    std::uint8_t h[header_bytes];
    if (!source.read_at(0, h, sizeof h))
        return parse_result::not_analyze;
    const std::int16_t bitpix = int16_at(h + 72);
    // extents and regular are legacy fields that nibabel and others leave empty (0, and a blank
    // or zero byte) by default.
    const std::int32_t extents = int32_at(h + 32);
    if (int32_at(h) != header_bytes || (extents != 16384 && extents != 0) || (h[38] != 'r' && h[38] != ' ' && h[38] != 0)
        || (bitpix != 8 && bitpix != 16))
        return parse_result::not_analyze;
    const std::int16_t datatype = int16_at(h + 70);
    // Only unsigned bytes and signed shorts are what the bit depth claims.
    if (!((datatype == 2 && bitpix == 8) || (datatype == 4 && bitpix == 16))) {
        reason = wxString::Format("data type %d with %d bits", int(datatype), int(bitpix));
        return parse_result::refused;
    }
    a.eight_bit = datatype == 2;
    a.header.width = int16_at(h + 42);
    a.header.height = int16_at(h + 44);
    a.header.slices = int16_at(h + 46);
    if (a.header.width < 1 || a.header.height < 1 || a.header.slices < 1)
        return parse_result::not_analyze;
    a.header.x_mm = float_at(h + 80);
    a.header.y_mm = float_at(h + 84);
    a.z_mm = float_at(h + 88);
    const std::int32_t glmax = int32_at(h + 140);
    const std::int32_t glmin = int32_at(h + 144);
    a.header.slope = 1;
    a.header.intercept = a.eight_bit ? 0 : -32768;
    a.header.window_centre = a.eight_bit ? 127 : (std::int64_t(glmax) + glmin) / 2;
    a.header.window_width = a.eight_bit ? 256 : double(std::int64_t(glmax) - glmin);
    return parse_result::accepted;
}

// Padding: four equal corners that are not air mark the outside of the scan.
void clear_padding(std::uint16_t* s, const volume_header& h)
{
    const long w = h.width;
    const long last = w * h.height - 1;
    const std::uint16_t v = s[0];
    if (s[w - 1] != v || s[last - w + 1] != v || s[last] != v || v * h.slope + h.intercept <= -1000)
        return;
    for (long i = 0; i <= last; ++i)
        if (s[i] == v)
            s[i] = 0;
}

bool read_slice(const wxFileName& file, const analyze& a, int slice, std::uint16_t* samples16, std::uint8_t* image8)
{
    wxFileName image_file(file);
    image_file.SetExt("img");
    volume_file data(image_file.GetFullPath().utf8_string());
    const long pixels = a.header.width * a.header.height;
    const std::int64_t bytes_per_voxel = a.eight_bit ? 1 : 2;
    const std::int64_t at = std::int64_t(slice) * pixels * bytes_per_voxel;
    if (a.eight_bit)
        return data.read_at(at, image8, std::size_t(pixels));
    if (!read_slice16(data, at, pixels, true, samples16))
        return false;
    clear_padding(samples16, a.header);
    return true;
}

} // namespace

long read_analyze(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, std::uint8_t* image8,
                  float* pose_out)
{
    analyze a;
    wxString reason;
    const parse_result parsed = parse_analyze(file, a, reason);
    if (parsed == parse_result::refused && volume_reader_reports(frame, file_frame))
        wxLogWarning("%s: Analyze volumes of %s cannot be read.", file.GetFullName(), reason);
    if (parsed != parse_result::accepted)
        return 0;
    if (file_frame < 0)
        return 1;
    if (file_frame >= a.header.slices)
        return 0;
    const long pixels = a.header.width * a.header.height;
    if (frame == -1) {
        write_volume_header(file, a.header);
        return pixels;
    }
    if (!volume_fits_data_set(a.header))
        return 0;
    if (!read_slice(file, a, file_frame, samples16, image8)) {
        if (volume_reader_reports(frame, file_frame))
            wxLogWarning("%s: the image file is missing or too short.", file.GetFullName());
        return 0;
    }
    const float pose[6] = {0, 0, float(file_frame * a.z_mm / 10), 0, 0, 0};
    store_volume_frame(frame, a.header, pose, a.z_mm / 10, pose_out);
    dicom_utility::frames_8bit = a.eight_bit;
    return pixels;
}
