#pragma once
// Where a NIfTI-1 header puts its voxels, chosen as nibabel chooses: the sform when its code is
// set, else the qform when its code is set, else the Analyze-style default (voxel sizes along
// the axes, x turned round, the grid's centre at the origin).
#include "import/analyze_header.h"
#include "resources/point3.h"

#include <wx/string.h>

#include <optional>

// RAS millimetres of the centre of voxel (i, j, k): m x (i, j, k, 1).
struct nifti_affine {
    double m[3][4] = {};
};

// The affine in millimetres (a unit of metres or microns converted, as ITK converts them), or
// none with the reason: a voxel size of zero or not a number, a qform quaternion longer than 1
// (which nibabel refuses as well), or a unit of space that NIfTI does not define.
std::optional<nifti_affine> nifti_voxel_to_ras(const analyze_header& header, wxString& reason);

// An Analyze 7.5 volume's affine as nibabel's Spm2AnalyzeImage gives it: x turned round, the
// grid's centre at the origin, or SPM's origin voxel there when the header sets one within
// reach of the grid; none with the reason for a voxel size of zero or not a number.
std::optional<nifti_affine> analyze_voxel_to_ras(const analyze_header& header, wxString& reason);

// The voxels' axes in the program's world (LPS millimetres): the steps from voxel to voxel
// along i, j and k, and the centre of the first voxel.
struct volume_axes {
    point3 step[3];
    point3 first_voxel;
};
volume_axes world_axes_of(const nifti_affine& ras);

// The pose (cm, degrees) of slice `slice`, its pixels where the axes put them.
void pose_of_volume_slice(const volume_axes& axes, long slice, float pose[6]);
