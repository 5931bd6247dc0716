#pragma once
// NIfTI-1 volumes as nibabel reads them: a single file (.nii, or .nii.gz compressed as a whole)
// or a header and image pair (.hdr and .img), either byte order, integer or floating-point
// values under the file's scaling, each voxel where the sform puts it (sform code set), else
// the qform (qform code set), else the Analyze-style default. Values that 16-bit samples
// cannot hold exactly are held to 65536 steps over their range, and said. Refused by name:
// NIfTI-2, more than three dimensions, complex, colour and 64-bit values, and an sform whose
// rows and columns are not square to each other, which no frame's pose can hold.
#include <wx/filename.h>

#include <cstdint>

// Frame -1 reads the header (a negative `file_frame` only checks it and gives 1); frame 0 or
// more reads slice `file_frame`. The pixel count on success, 0 otherwise.
long read_nifti(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out);
