#pragma once
// The cascade's last stage: GDCM decodes what the own decoders refuse (JPEG-LS, extended
// 12-bit JPEG, colour JPEG 2000, 16-bit colour and wide lossless JPEG).
#include "import/dicom_header.h"

#include <cstdint>
#include <string>
#include <vector>

// Frame `frame` of the file at `path` as interleaved stored samples: bytes for 8 bits
// allocated, words for 16. False when GDCM cannot decode it or its layout is not the header's.
bool gdcm_decode_frame(const std::string& path, const dicom_header& header, int frame,
                       std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& words);

// Whether GDCM's decoding of the file at `path`, as it is now, is at hand (frames of it are
// then taken without GDCM reading the file again).
bool gdcm_holds_file(const std::string& path);
