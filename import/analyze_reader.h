#pragma once
// Analyze 7.5 volumes as nibabel reads them (SPM2's reading): the 348-byte header in either
// byte order and the values in the ".img" file of the same name, scaled by SPM's scale factor
// and intercept. Unsigned bytes without scaling give 8-bit frames; signed shorts, 32-bit
// integers and floating-point values give 16-bit frames (held to 65536 steps over their range,
// and said, where the samples cannot hold them exactly). Slice k lies k slice thicknesses
// along z. NIfTI headers are not Analyze.
#include <wx/filename.h>

#include <cstdint>

// Frame -1 reads the header (a negative `file_frame` only checks it and gives 1); frame 0 or
// more reads slice `file_frame` into `image8` (8-bit volumes) or `samples16`. The pixel count
// on success, 0 otherwise.
long read_analyze(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, std::uint8_t* image8,
                  float* pose_out);
