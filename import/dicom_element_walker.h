#pragma once
// The tag walker: reads the element headers of a DICOM file (with or without preamble;
// implicit or explicit value representation; little- or big-endian), collects the values of
// dicom_header and stops at Pixel Data. Sequences are skipped whole, nesting included, but for
// the Sequence of Ultrasound Regions and the functional groups of enhanced multi-frame files,
// whose geometry is read; every length is checked against the bytes left.
#include "import/dicom_file_source.h"
#include "import/dicom_header.h"

dicom_walk_result walk_dicom_elements(dicom_file_source& file, dicom_header& header);

// Transfer syntaxes the walker names.
inline constexpr const char* implicit_little_endian_syntax = "1.2.840.10008.1.2";
inline constexpr const char* explicit_big_endian_syntax = "1.2.840.10008.1.2.2";
inline constexpr const char* deflated_syntax = "1.2.840.10008.1.2.1.99";
inline constexpr const char* big_endian_pixels_syntax = "1.2.840.113619.5.2";
