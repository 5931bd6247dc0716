#pragma once
// NRRD files as the field writes them: 2-D or 3-D (in 2-D or 3-D space, LPS or RAS), integer
// or floating-point samples, grey or with a leading colour axis (read as the colours' mean),
// raw or gzip, little- or big-endian, data attached after the header's empty line or in a
// data file beside it. Frames lie where ITK puts them: space origin the first pixel's centre,
// rows and columns along the first two space directions, slices along the third. The attached little-endian raw unsigned-short form with space origin and
// directions keeps its scaling (0.1, -1000); every other form gives its values as stored.
#include <wx/filename.h>

#include <cstdint>

// Frame -1 reads the header (a negative `file_frame` only checks it and gives 1); frame 0 or
// more reads slice `file_frame`. The pixel count on success, 0 otherwise.
long read_nrrd(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out);
