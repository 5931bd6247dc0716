#pragma once
// MetaImage as ITK and VTK write it: a text header of "key = values" lines with the data in a
// file beside it (.mhd; a relative name from the header's folder, or an absolute one) or after
// the header in the same file (.mha, ElementDataFile LOCAL); 2-D or 3-D, integer or
// floating-point elements, grey or three unsigned colour channels (read as their mean), raw or
// zlib-compressed, either byte order. Frames lie where ITK puts them: Offset (or Origin,
// Position; else 0) the first pixel's centre, TransformMatrix (or Rotation, Orientation; else
// the identity) the directions of the index axes, ElementSpacing (or ElementSize; else 1) the
// steps along them. A matrix whose rows are not numbers, not of unit length, parallel or not
// square to each other is refused, as are vectors. Values that 16-bit samples cannot hold
// exactly are held to 65536 steps over their range, and said.
#include <wx/filename.h>

#include <cstdint>

// Frame -1 reads the header (a negative `file_frame` only checks it and gives 1); frame 0 or
// more reads slice `file_frame`. The pixel count on success, 0 otherwise.
long read_metaimage(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out);
