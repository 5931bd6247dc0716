#pragma once
// The label mask's qform: the rigid placement nearest to its exact grid, which steps from frame
// to frame at a slant when the probe was tilted on a straight stage. A qform cannot hold the
// slant; readers that place by it (ITK's NIfTI reader among them) put voxels where this fit
// says, so it is tilted part of the way towards the slant and centred on the grid, making the
// worst miss over the grid as small as a rigid placement allows.

// The exact grid in RAS millimetres: the steps from voxel to voxel along i, j and k (i and j
// square to each other), the centre of voxel (0, 0, 0), and the voxel counts.
struct label_mask_grid {
    double steps[3][3] = {};
    double first_voxel[3] = {};
    long counts[3] = {1, 1, 1};
};

struct label_mask_qform {
    double quatern[3] = {};  // b, c, d
    double qfac = 1;         // pixdim[0]: -1 when i, j, k make a left-handed set
    double voxel_mm[3] = {};  // pixdim[1] to pixdim[3]
    double offset_mm[3] = {};  // qoffset
    double worst_miss_mm = 0;  // the farthest any voxel's centre lies from its exact place
};

label_mask_qform fit_label_mask_qform(const label_mask_grid& grid);
