#include "import/analyze_reader.h"

#include "import/analyze_header.h"
#include "import/dicom_utility.h"
#include "import/import_notice.h"
#include "import/import_refusal.h"
#include "import/nifti_affine.h"
#include "import/scaled_volume.h"
#include "import/volume_reader_support.h"

#include <cmath>
#include <vector>

namespace {

struct analyze {
    volume_header header;
    double z_mm = 0;
    volume_axes world;
    bool spm_mat_beside = false;  // SPM's .mat file, which would place the volume otherwise
    bool eight_bit = false;  // unsigned bytes without scaling: the program's 8-bit frames
    std::int32_t glmax = 0;
    std::int32_t glmin = 0;
    file_scaling scaling;
    stored_volume_layout layout;
};

enum class parse_result { not_analyze, refused, accepted };

// extents and regular are legacy fields that nibabel and others leave empty (0, and a blank
// or zero byte) by default.
bool is_analyze(const analyze_header& h)
{
    return h.family == analyze_family::analyze && (h.extents == 16384 || h.extents == 0)
           && (h.regular == 'r' || h.regular == ' ' || h.regular == 0) && h.dim[0] >= 1 && h.dim[0] <= 7
           && h.extent(0) >= 1 && h.extent(1) >= 1 && h.extent(2) >= 1;
}

// SPM2's scaling as nibabel reads it: the scale factor (funused1) and intercept (funused2)
// when the factor is a number other than 0; else the calibrated range over the stored one,
// when both are set and the calibrated one is a number; else none.
file_scaling spm_scaling(const analyze_header& h)
{
    if (std::isfinite(h.scl_slope) && h.scl_slope != 0)
        return {h.scl_slope, std::isfinite(h.scl_inter) ? double(h.scl_inter) : 0.0};
    const double stored = double(h.glmax) - h.glmin;
    const double calibrated = h.cal_max - h.cal_min;
    if (stored == 0 || calibrated == 0 || !std::isfinite(calibrated))
        return {};
    const double slope = calibrated / stored;
    return {slope, h.cal_min - slope * h.glmin};
}

// The element type of the data types Analyze 7.5 defines, or none with the reason.
std::optional<stored_element> analyze_element(const analyze_header& h, wxString& reason)
{
    const std::optional<stored_element> element = element_of_datatype(h.datatype, reason);
    const bool defined = h.datatype == 2 || h.datatype == 4 || h.datatype == 8 || h.datatype == 16 || h.datatype == 64;
    if (element && !defined)
        reason = wxString::Format("data type %d, which Analyze 7.5 does not define", int(h.datatype));
    if (!element || !defined)
        return std::nullopt;
    if (h.bitpix != 8 * stored_element_bytes(*element)) {
        reason = wxString::Format("data type %d with %d bits", int(h.datatype), int(h.bitpix));
        return std::nullopt;
    }
    return element;
}

wxString fault_of_layout(const analyze_header& h)
{
    if (h.volumes() > 1)
        return wxString::Format("more than three dimensions (%ld volumes)", h.volumes());
    for (int axis = 0; axis < 3; ++axis)
        if (!voxel_size(h, axis))
            return wxString::Format("a voxel size (pixdim[%d]) of zero or not a number", axis + 1);
    if (!h.has_data_offset())
        return wxString::Format("a data offset of %g", double(h.vox_offset));
    return {};
}

parse_result parse_analyze(const wxFileName& file, analyze& a, wxString& reason)
{
    const std::optional<analyze_header> h = read_analyze_header(file);
    if (!h || !is_analyze(*h))
        return parse_result::not_analyze;
    const std::optional<stored_element> element = analyze_element(*h, reason);
    if (!element)
        return parse_result::refused;
    reason = fault_of_layout(*h);
    if (!reason.empty())
        return parse_result::refused;
    a.header.width = h->extent(0);
    a.header.height = h->extent(1);
    a.header.slices = h->extent(2);
    const std::optional<nifti_affine> ras = analyze_voxel_to_ras(*h, reason);
    if (!ras)
        return parse_result::refused;
    a.world = world_axes_of(*ras);
    wxFileName mat(h->header_file);
    mat.SetExt("mat");
    a.spm_mat_beside = mat.FileExists();
    a.header.x_mm = *voxel_size(*h, 0);
    a.header.y_mm = *voxel_size(*h, 1);
    a.z_mm = *voxel_size(*h, 2);
    reason = voxel_size_fault(a.header, a.z_mm);
    if (!reason.empty())
        return parse_result::refused;
    a.glmax = h->glmax;
    a.glmin = h->glmin;
    a.scaling = spm_scaling(*h);
    a.eight_bit = *element == stored_element::u8 && a.scaling.slope == 1 && a.scaling.intercept == 0;
    a.layout = layout_of(*h);
    a.layout.type = *element;
    return parse_result::accepted;
}

// The window of 8-bit frames, or the one the header's glmax and glmin give (stored values,
// scaled) in place of the values' range.
void set_window(analyze& a)
{
    if (a.eight_bit) {
        a.header.window_centre = 127;
        a.header.window_width = 256;
    } else if (a.glmax > a.glmin) {
        const double slope = a.scaling.slope, intercept = a.scaling.intercept;
        a.header.window_centre = double((std::int64_t(a.glmax) + a.glmin) / 2) * slope + intercept;
        a.header.window_width = double(std::int64_t(a.glmax) - a.glmin) * std::abs(slope);
    }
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

bool read_slice(const analyze& a, const scaled_volume& volume, int slice, std::uint16_t* samples16,
                std::uint8_t* image8)
{
    const long pixels = a.header.width * a.header.height;
    if (!a.eight_bit) {
        if (!copy_scaled_slice(volume, slice, pixels, samples16))
            return false;
        clear_padding(samples16, a.header);
        return true;
    }
    std::vector<std::uint16_t> bytes(std::size_t(pixels), 0);
    if (!copy_scaled_slice(volume, slice, pixels, bytes.data()))
        return false;
    for (long i = 0; i < pixels; ++i)
        image8[i] = std::uint8_t(bytes[std::size_t(i)]);
    return true;
}

} // namespace

long read_analyze(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, std::uint8_t* image8,
                  float* pose_out)
{
    analyze a;
    wxString reason;
    const parse_result parsed = parse_analyze(file, a, reason);
    const bool reports = volume_reader_reports(frame, file_frame);
    if (parsed == parse_result::refused && reports)
        import_refusal::report(file.GetFullPath(), wxString::Format("Analyze volumes of %s cannot be read.", reason));
    // A refused file is still one of this format (a header check gives 1), so that opening it
    // opens it alone and says why, rather than taking it for one of a numbered series.
    if (parsed == parse_result::not_analyze || (parsed == parse_result::refused && file_frame >= 0))
        return 0;
    if (file_frame < 0)
        return 1;
    if (file_frame >= a.header.slices)
        return 0;
    const std::optional<scaled_volume> volume = decode_scaled_volume(file, a.layout, a.header, a.scaling,
                                                                     reports, frame == -1);
    if (!volume)
        return 0;
    take_scaled_volume(a.header, *volume);
    set_window(a);
    const long pixels = a.header.width * a.header.height;
    if (frame == -1) {
        write_volume_header(file, a.header);
        return pixels;
    }
    if (!volume_fits_data_set(a.header) || !read_slice(a, *volume, file_frame, samples16, image8))
        return 0;
    if (frame == 0 && a.spm_mat_beside)
        import_notice::say(file.GetFullPath(), "the SPM .mat file beside it is not read: the volume is placed by its "
                                               "header alone.");
    float pose[6];
    pose_of_volume_slice(a.world, file_frame, pose);
    store_volume_frame(frame, a.header, pose, a.z_mm / 10, pose_out);
    dicom_utility::frames_8bit = a.eight_bit;
    return pixels;
}
