#pragma once
// Where a NIfTI-1 header puts its voxels, chosen as nibabel chooses: the sform when its code is
// set, else the qform when its code is set, else the Analyze-style default (voxel sizes along
// the axes, x turned round, the grid's centre at the origin).
#include "import/analyze_header.h"

#include <wx/string.h>

#include <optional>

// RAS millimetres of the centre of voxel (i, j, k): m x (i, j, k, 1).
struct nifti_affine {
    double m[3][4] = {};
};

// The affine, or none with the reason: a voxel size of zero or not a number, or a qform
// quaternion longer than 1, which nibabel refuses as well.
std::optional<nifti_affine> nifti_voxel_to_ras(const analyze_header& header, wxString& reason);
