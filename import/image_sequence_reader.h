#pragma once
// Ordinary images as data: single images, numbered sequences (one frame per file), multi-page
// TIFF and multi-image files. Grey TIFF goes through libtiff, everything else through the
// toolkit's loaders as 8-bit grey.
#include <wx/filename.h>

#include <cstdint>

// `file` as given to the import, `resolved` after its numbered-name or folder resolution;
// frame -2 records the image in the series list, -1 reads the header, 0 or more reads page
// or image `file_frame` of `resolved`. Width x height when taken, 0 when the file is no image
// this reader loads, -1 when a frame's pixel count differs from the first image's.
int read_image_sequence(const wxFileName& file, const wxFileName& resolved, int frame, int file_frame, int frames,
                        std::uint16_t* samples16, std::uint8_t* image8);
