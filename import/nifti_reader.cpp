#include "import/nifti_reader.h"

#include "import/analyze_header.h"
#include "import/import_refusal.h"
#include "import/nifti_affine.h"
#include "import/scaled_volume.h"
#include "import/volume_reader_support.h"

#include <cmath>

namespace {

// How far (mm) the frame's pose, which squares the columns to the rows, may move a pixel from
// where the file puts it.
constexpr double squaring_allowance_mm = 0.001;

struct nifti {
    volume_header header;
    stored_volume_layout layout;
    file_scaling scaling;
    volume_axes world;
};

enum class parse_result { not_nifti, refused, accepted };

wxString fault_of_layout(const analyze_header& h)
{
    if (h.family == analyze_family::nifti2)
        return "a NIfTI-2 header";
    if (h.dim[0] < 1 || h.dim[0] > 7)
        return wxString::Format("%d dimensions (dim[0])", int(h.dim[0]));
    for (int d = 1; d <= h.dim[0]; ++d)
        if (h.dim[d] < 1)
            return wxString::Format("%d voxels along axis %d", int(h.dim[d]), d);
    if (h.volumes() > 1)
        return wxString::Format("more than three dimensions (%ld volumes)", h.volumes());
    if (!h.has_data_offset())
        return wxString::Format("a data offset of %g", double(h.vox_offset));
    if (h.family == analyze_family::nifti1_single && h.vox_offset < 352)
        return wxString::Format("a data offset of %g, inside the header", double(h.vox_offset));
    return {};
}

// nibabel's scaling: none for a slope of 0 or not a number; an intercept that is not a
// number is a fault.
bool take_scaling(const analyze_header& h, file_scaling& scaling, wxString& reason)
{
    if (h.scl_slope == 0 || !std::isfinite(h.scl_slope))
        return true;
    if (!std::isfinite(h.scl_inter)) {
        reason = "a scaling intercept that is not a number";
        return false;
    }
    scaling = {h.scl_slope, h.scl_inter};
    return true;
}

double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}

point3 cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The distance between the slices' planes.
double slice_spacing_mm(const nifti& n)
{
    return std::abs(point3_dot(point3_unit(cross(n.world.step[0], n.world.step[1])), n.world.step[2]));
}

// A frame's pose squares its columns to its rows: how far that moves the last row's pixels,
// or none when the columns run along the rows.
std::optional<double> squaring_miss_mm(const nifti& n)
{
    const point3 x = point3_unit(n.world.step[0]);
    const point3 square = point3_sub(n.world.step[1], point3_scale(point3_dot(n.world.step[1], x), x));
    const double y_mm = length(n.world.step[1]);
    if (!(length(square) > 1e-6 * y_mm))
        return std::nullopt;
    const point3 placed = point3_scale(y_mm / length(square), square);
    return double(n.header.height - 1) * length(point3_sub(placed, n.world.step[1]));
}

// A frame's pose holds square rows and columns, and the slices must step out of their plane.
wxString fault_of_axes(const nifti& n)
{
    for (const point3& p : {n.world.step[0], n.world.step[1], n.world.step[2], n.world.first_voxel})
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return "an affine that is not a number";
    if (!(length(n.world.step[0]) > 0 && length(n.world.step[1]) > 0))
        return "a voxel axis of zero length";
    const std::optional<double> miss_mm = squaring_miss_mm(n);
    if (!miss_mm)
        return "an sform whose first two axes are parallel";
    if (*miss_mm > squaring_allowance_mm)
        return wxString::Format("an sform whose first two axes are not square to each other (a shear of %.3f mm "
                                "over the slice)",
                                *miss_mm);
    if (n.header.slices > 1 && !(slice_spacing_mm(n) > 1e-6 * length(n.world.step[2])))
        return "slices that all lie in one plane";
    return {};
}

parse_result parse_nifti(const wxFileName& file, nifti& n, wxString& reason)
{
    const std::optional<analyze_header> h = read_analyze_header(file);
    if (!h || h->family == analyze_family::analyze)
        return parse_result::not_nifti;
    reason = fault_of_layout(*h);
    if (!reason.empty())
        return parse_result::refused;
    const std::optional<stored_element> element = element_of_datatype(h->datatype, reason);
    if (!element)
        return parse_result::refused;
    if (h->bitpix != 8 * stored_element_bytes(*element)) {
        reason = wxString::Format("data type %d with %d bits", int(h->datatype), int(h->bitpix));
        return parse_result::refused;
    }
    if (!take_scaling(*h, n.scaling, reason))
        return parse_result::refused;
    const std::optional<nifti_affine> ras = nifti_voxel_to_ras(*h, reason);
    if (!ras)
        return parse_result::refused;
    n.header.width = h->extent(0);
    n.header.height = h->extent(1);
    n.header.slices = h->extent(2);
    n.world = world_axes_of(*ras);
    reason = fault_of_axes(n);
    if (!reason.empty())
        return parse_result::refused;
    n.header.x_mm = length(n.world.step[0]);
    n.header.y_mm = length(n.world.step[1]);
    reason = voxel_size_fault(n.header, slice_spacing_mm(n));
    if (!reason.empty())
        return parse_result::refused;
    n.layout = layout_of(*h);
    n.layout.type = *element;
    return parse_result::accepted;
}

} // namespace

long read_nifti(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out)
{
    nifti n;
    wxString reason;
    const parse_result parsed = parse_nifti(file, n, reason);
    const bool reports = volume_reader_reports(frame, file_frame);
    if (parsed == parse_result::refused && reports)
        import_refusal::report(file.GetFullPath(), wxString::Format("NIfTI files with %s cannot be read.", reason));
    // A refused file is still one of this format (a header check gives 1), so that opening it
    // opens it alone and says why, rather than taking it for one of a numbered series.
    if (parsed == parse_result::not_nifti || (parsed == parse_result::refused && file_frame >= 0))
        return 0;
    if (file_frame < 0)
        return 1;
    if (file_frame >= n.header.slices)
        return 0;
    const std::optional<scaled_volume> volume = decode_scaled_volume(file, n.layout, n.header, n.scaling,
                                                                     reports, frame == -1);
    if (!volume)
        return 0;
    take_scaled_volume(n.header, *volume);
    const long pixels = n.header.width * n.header.height;
    if (frame == -1) {
        write_volume_header(file, n.header);
        return pixels;
    }
    if (!volume_fits_data_set(n.header) || !copy_scaled_slice(*volume, file_frame, pixels, samples16))
        return 0;
    float pose[6];
    pose_of_volume_slice(n.world, file_frame, pose);
    store_volume_frame(frame, n.header, pose, slice_spacing_mm(n) / 10, pose_out);
    return pixels;
}
