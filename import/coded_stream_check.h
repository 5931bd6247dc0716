#pragma once
// What GDCM and CharLS are given must first pass this check: GDCM's codecs end the program
// with a failed assertion on some hostile streams (bytes between JPEG markers, a JFIF version
// they do not know) and leak on JPEG 2000 streams whose header they cannot read. A frame whose
// stream header is not whole or disagrees with the data set (size, samples per pixel, bits),
// or whose JPEG-LS stream uses what CharLS does not read or has scans cut short or broken by
// a stray marker, is refused here, naming its fault.
#include "import/dicom_header.h"

#include <cstdint>
#include <string>
#include <vector>

// Empty when the frame's coded stream header (JPEG, JPEG-LS or JPEG 2000 code stream) is
// whole and agrees with the header, and a JPEG-LS stream's scans run whole to its end of
// image; otherwise why not.
std::string coded_stream_fault(const std::vector<std::uint8_t>& stream, const dicom_header& header);
