#include "import/nifti_affine.h"

#include "import/frame_placement.h"

#include <cfloat>
#include <cmath>

namespace {

// Codes nibabel knows; it reads any other as 0 (unknown).
bool placement_code(std::int16_t code)
{
    return code >= 1 && code <= 5;
}

nifti_affine sform_of(const analyze_header& h)
{
    nifti_affine a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            a.m[r][c] = h.srow[r][c];
    return a;
}

// The rotation of the quaternion (b, c, d), its first component the positive root of what
// remains of 1; none when b, c, d are longer than 1 by more than the rounding of floats.
std::optional<nifti_affine> rotation_of_quaternion(const analyze_header& h)
{
    const long double b = h.quatern[0], c = h.quatern[1], d = h.quatern[2];
    const long double w2 = 1 - (b * b + c * c + d * d);
    if (w2 < -3 * FLT_EPSILON)
        return std::nullopt;
    const long double a = w2 > 0 ? std::sqrt(w2) : 0;
    const long double n = a * a + b * b + c * c + d * d;
    nifti_affine r;
    if (n < DBL_EPSILON) {
        r.m[0][0] = r.m[1][1] = r.m[2][2] = 1;
        return r;
    }
    const long double s = 2 / n;
    const long double q[3][3] = {{1 - s * (c * c + d * d), s * (b * c - a * d), s * (b * d + a * c)},
                                 {s * (b * c + a * d), 1 - s * (b * b + d * d), s * (c * d - a * b)},
                                 {s * (b * d - a * c), s * (c * d + a * b), 1 - s * (b * b + c * c)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = double(q[i][j]);
    return r;
}

std::optional<nifti_affine> qform_of(const analyze_header& h, const double size[3], wxString& reason)
{
    std::optional<nifti_affine> a = rotation_of_quaternion(h);
    if (!a) {
        reason = "a qform quaternion longer than 1";
        return std::nullopt;
    }
    // nibabel takes any qfac other than -1 for 1.
    const double scale[3] = {size[0], size[1], h.pixdim[0] == -1 ? -size[2] : size[2]};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            a->m[r][c] *= scale[c];
        a->m[r][3] = h.qoffset[r];
    }
    return a;
}

nifti_affine default_of(const analyze_header& h, const double size[3])
{
    nifti_affine a;
    for (int axis = 0; axis < 3; ++axis) {
        // Axes past dim[0] have size 1 and a voxel of 1 mm.
        const double zoom = (axis == 0 ? -1 : 1) * (axis < h.dim[0] ? size[axis] : 1.0);
        a.m[axis][axis] = zoom;
        a.m[axis][3] = -zoom * double(h.extent(axis) - 1) / 2;
    }
    return a;
}

bool voxel_sizes(const analyze_header& header, double (&size)[3], wxString& reason)
{
    for (int axis = 0; axis < 3; ++axis) {
        const std::optional<double> s = voxel_size(header, axis);
        if (!s) {
            reason = wxString::Format("a voxel size (pixdim[%d]) of zero or not a number", axis + 1);
            return false;
        }
        size[axis] = *s;
    }
    return true;
}

// Millimetres per unit of the header's space: none for a code NIfTI does not define.
std::optional<double> millimetres_per_unit(const analyze_header& header, wxString& reason)
{
    switch (header.xyzt_units & 0x07) {
    case 0:  // unknown: taken for millimetres, as ITK and nibabel take it
    case 2: return 1.0;
    case 1: return 1000.0;
    case 3: return 0.001;
    default: break;
    }
    reason = wxString::Format("a unit of space of code %d, which NIfTI does not define", header.xyzt_units & 0x07);
    return std::nullopt;
}

std::optional<nifti_affine> affine_in_file_units(const analyze_header& header, wxString& reason)
{
    if (placement_code(header.sform_code))
        return sform_of(header);
    double size[3];
    if (!voxel_sizes(header, size, reason))
        return std::nullopt;
    if (placement_code(header.qform_code))
        return qform_of(header, size, reason);
    return default_of(header, size);
}

// SPM's origin counts when set and each coordinate within reach of the grid, as nibabel's test.
bool spm_origin_in_reach(const analyze_header& h)
{
    bool any = false;
    for (int axis = 0; axis < 3; ++axis) {
        const int origin = h.spm_origin[axis];
        const int dims = h.dim[axis + 1];
        any = any || origin != 0;
        if (!(origin > -dims && origin < 2 * dims))
            return false;
    }
    return any;
}

} // namespace

std::optional<nifti_affine> nifti_voxel_to_ras(const analyze_header& header, wxString& reason)
{
    const std::optional<double> unit = millimetres_per_unit(header, reason);
    if (!unit)
        return std::nullopt;
    std::optional<nifti_affine> a = affine_in_file_units(header, reason);
    if (a)
        for (auto& row : a->m)
            for (double& value : row)
                value *= *unit;
    return a;
}

std::optional<nifti_affine> analyze_voxel_to_ras(const analyze_header& header, wxString& reason)
{
    double size[3];
    if (!voxel_sizes(header, size, reason))
        return std::nullopt;
    nifti_affine a = default_of(header, size);
    if (!spm_origin_in_reach(header))
        return a;
    // The stored voxel sizes of every axis, a single slice's too (0 taken for 1, as nibabel does).
    for (int axis = 0; axis < 3; ++axis) {
        const double stored = std::abs(double(header.pixdim[axis + 1]));
        const double unused = std::isfinite(stored) && stored != 0 ? stored : 1;
        const double zoom = (axis == 0 ? -1 : 1) * (axis < header.dim[0] ? size[axis] : unused);
        a.m[axis][3] = -zoom * double(header.spm_origin[axis] - 1);
    }
    return a;
}

volume_axes world_axes_of(const nifti_affine& ras)
{
    // The program's world is LPS: RAS with x and y turned round.
    const auto column = [&](int c) { return point3{-ras.m[0][c], -ras.m[1][c], ras.m[2][c]}; };
    return {{column(0), column(1), column(2)}, column(3)};
}

void pose_of_volume_slice(const volume_axes& axes, long slice, float pose[6])
{
    file_frame_placement placement;
    placement.row = axes.step[0];
    placement.column = axes.step[1];
    placement.first_pixel_centre = point3_add(axes.first_voxel, point3_scale(double(slice), axes.step[2]));
    placement.x_mm = std::sqrt(point3_dot(axes.step[0], axes.step[0]));
    placement.y_mm = std::sqrt(point3_dot(axes.step[1], axes.step[1]));
    pose_of_placed_frame(placement, pose);
}
