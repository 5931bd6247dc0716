#include "import/nifti_affine.h"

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

} // namespace

std::optional<nifti_affine> nifti_voxel_to_ras(const analyze_header& header, wxString& reason)
{
    if (placement_code(header.sform_code))
        return sform_of(header);
    double size[3];
    for (int axis = 0; axis < 3; ++axis) {
        const std::optional<double> s = voxel_size(header, axis);
        if (!s) {
            reason = wxString::Format("a voxel size (pixdim[%d]) of zero or not a number", axis + 1);
            return std::nullopt;
        }
        size[axis] = *s;
    }
    if (placement_code(header.qform_code))
        return qform_of(header, size, reason);
    return default_of(header, size);
}
