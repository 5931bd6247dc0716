#pragma once
// Analyze 7.5 volumes: a 348-byte header and the samples in the ".img" file of the same name.
#include <wx/filename.h>

#include <cstdint>

// Frame -1 reads the header (a negative `file_frame` only checks it and gives 1); frame 0 or
// more reads slice `file_frame` into `image8` (8-bit volumes) or `samples16`. The pixel count
// on success, 0 otherwise.
long read_analyze(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, std::uint8_t* image8,
                  float* pose_out);
