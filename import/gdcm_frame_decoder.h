#pragma once
// The cascade's last stage for JPEG and JPEG 2000: GDCM decodes what the own decoders refuse
// (extended 12-bit JPEG, colour JPEG 2000, 16-bit colour and wide lossless JPEG).
//
// GDCM never reads the user's file: it is given one frame at a time, in a file of our own that
// holds only what it needs (the transfer syntax, the image pixel elements with their proper
// value representations, and the frame's checked stream as one fragment). GDCM trusts what it
// reads and ends the program on many a malformed element, and it decodes every frame of a file
// at once, so that a small file of many frames would cost their whole decoded size.
#include "import/dicom_header.h"

#include <cstdint>
#include <vector>

// The frame coded in `stream` as interleaved stored samples: bytes for 8 bits allocated, words
// for 16. False when GDCM cannot decode it or its layout is not the header's.
bool gdcm_decode_frame(const dicom_header& header, const std::vector<std::uint8_t>& stream,
                       std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& words);
