#pragma once
// MetaImage: a text header of "key = values" lines naming a raw data file beside it.
#include <wx/filename.h>

#include <cstdint>

// Frame -1 reads the header (a negative `file_frame` only checks it and gives 1); frame 0 or
// more reads slice `file_frame`. The pixel count on success, 0 otherwise.
long read_metaimage(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out);
