#pragma once
// What GDCM and CharLS are given must first pass this check: GDCM's codecs end the program
// with a failed assertion on some hostile streams (bytes between JPEG markers, a JFIF version
// they do not know) and leak on JPEG 2000 streams whose header they cannot read. A frame whose
// stream header is not whole or disagrees with the data set (size, samples per pixel, bits),
// or whose JPEG-LS stream uses what CharLS does not read or has scans cut short or broken by
// a stray marker, is refused here, naming its fault.
#include "import/dicom_header.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Empty when the frame's coded stream header (JPEG, JPEG-LS or JPEG 2000 code stream) is
// whole and agrees with the header, and a JPEG-LS stream's scans run whole to its end of
// image; otherwise why not.
std::string coded_stream_fault(const std::vector<std::uint8_t>& stream, const dicom_header& header);

// Where the fields of a JPEG or JPEG-LS stream's frame header start (past its marker and
// length), as the check's own walk of the marker segments up to the first scan finds them,
// fill bytes and all; none when that walk refuses the stream. What rewrites a frame header
// must find it here, or it may take coded or application data for one.
std::optional<std::size_t> jpeg_frame_header_fields(const std::vector<std::uint8_t>& stream, const dicom_header& header);
