#pragma once
// NRRD files as the field writes them: 2-D or 3-D, integer or floating-point samples, grey or
// with a leading RGB colour axis (read as the colours' mean), raw or gzip, little- or
// big-endian, data attached after the header's empty line or in a data file beside it.
// Frames lie as teem defines them, turned into left-posterior-superior millimetres: space
// origin the first sample's centre, rows and columns along the first two space directions,
// slices along the third, in any space the format names but a left-handed one; without a
// space, spacings and axis mins with each axis's centring. Axes that are not numbers, zero,
// parallel or not square to each other are refused, as are vectors. The legacy form (a
// "3space" field) keeps its scaling, value x 0.1 - 1000; every other form reads at face value.
// Values that 16-bit samples cannot hold exactly are held to 65536 steps over their range, and said.
#include <wx/filename.h>

#include <cstdint>

// Frame -1 reads the header (a negative `file_frame` only checks it and gives 1); frame 0 or
// more reads slice `file_frame`. The pixel count on success, 0 otherwise.
long read_nrrd(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out);
