#pragma once
// JPEG-LS streams through CharLS, from memory. CharLS is given only the frame's stream and
// gives back everything it took, whether the stream decodes or not.
#include "import/dicom_header.h"

#include <cstdint>
#include <string>
#include <vector>

// The frame coded in `stream` as interleaved samples: bytes for 8 bits allocated, words for
// 16. Empty when the stream does not decode or its frame is not the header's (size, samples
// per pixel, precision); the result then says why. A lone component's sampling factors,
// whatever they are, are read as ones.
std::string jpeg_ls_decode(const dicom_header& header, const std::vector<std::uint8_t>& stream,
                           std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& words);
