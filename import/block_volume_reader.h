#pragma once
// Block-volume files: a table of block offsets, two packed dates, then 128-byte block
// records each followed by its slice of little-endian uint16 samples.
#include <wx/filename.h>

#include <cstdint>

// Frame -1 reads the header (a negative `file_frame` only checks it and gives 1); frame 0 or
// more reads slice `file_frame` counted from the first image block. The pixel count on
// success, 0 when the file is not a block volume or the slice cannot be read.
long read_block_volume(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out);
