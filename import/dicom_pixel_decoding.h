#pragma once
// Turns one frame's pixel data into the caller's buffers: 16-bit samples or 8-bit bytes,
// grey or colour (colour becomes the mean of its samples), signed data offset to unsigned,
// from uncompressed values or through the decoders of encapsulated data (lossless JPEG,
// baseline JPEG, RLE, JPEG 2000, tried in that order), then, for what they do not read, a
// library's: CharLS for JPEG-LS, GDCM for other forms of JPEG and JPEG 2000.
#include "import/dicom_file_source.h"
#include "import/dicom_header.h"

#include <cstdint>

// Unsupported: no decoder reads this form. Damaged: the form is readable but these pixel data
// are corrupt or shorter than the header claims. Failed: no such frame, or another series.
// Unholdable: a signed 8-bit value of -128, which the samples kept (moved up by 127) cannot hold.
enum class pixel_decoding_status { decoded, unsupported, damaged, failed, unholdable };

struct decoded_frame_facts {
    bool frames_8bit = false;
    double intercept = 0;           // the caller's intercept, shifted for signed samples
    std::uint16_t padding_value = 0;
};

// Checks that the decoders could take this header at all: 8 or 16 bits, 1 or 3 samples.
bool pixel_layout_supported(const dicom_header& header);

// The frames the pixel data can hold: whole frames of native data, fragments of encapsulated
// data. A larger claim is refused before anything is allocated or walked per frame.
std::int64_t frames_held(const dicom_header& header);

// The caller's buffers hold rows x columns samples; `slope` and `intercept` are the frame's
// rescale values after the defaults.
pixel_decoding_status decode_dicom_frame(dicom_file_source& file, const dicom_header& header, int file_frame,
                                         double slope, double intercept, std::uint16_t* samples16,
                                         std::uint8_t* image8, decoded_frame_facts& facts);

// The same intercept shift the samples get, for the header read.
double shifted_intercept(const dicom_header& header, double slope, double intercept);

// The encapsulated bytes of frame `file_frame`: a single frame joins all its fragments, frames of
// a multi-frame file are found through the offset table (or one fragment each without one).
// Empty when that frame does not exist or cannot be read.
std::vector<std::uint8_t> encapsulated_frame(dicom_file_source& file, const dicom_header& header, int file_frame);
