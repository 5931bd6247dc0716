#pragma once
// The cascade's last stage: GDCM decodes what the own decoders refuse (JPEG-LS, extended
// 12-bit JPEG, colour JPEG 2000, 16-bit colour and wide lossless JPEG).
//
// GDCM never reads the user's file: it gets a file of our own that holds only what it needs
// to decode the frames (the transfer syntax, the image pixel elements with their proper value
// representations, and one fragment per checked frame). GDCM trusts what it reads and ends the
// program on many a malformed element; here no element of a hostile file reaches it.
#include "import/dicom_header.h"

#include <cstdint>
#include <string>
#include <vector>

class gdcm_input_file {
public:
    explicit gdcm_input_file(const dicom_header& header);

    // Adds the next frame's coded stream. False when it cannot be one fragment.
    bool add_frame(const std::vector<std::uint8_t>& stream);

    // Decodes every frame added and keeps the result for the file at `path`, as it is now.
    // Called once: it ends the file.
    bool decode(const std::string& path);

private:
    const dicom_header& header_;
    std::string bytes_;
};

// Frame `frame` of the decoding kept for the file at `path`, as interleaved stored samples:
// bytes for 8 bits allocated, words for 16. False when none is kept or it has no such frame.
bool gdcm_decoded_frame(const std::string& path, const dicom_header& header, int frame,
                        std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& words);

// Whether GDCM's decoding of the file at `path`, as it is now, is kept (frames of it are then
// taken without reading the file again).
bool gdcm_holds_file(const std::string& path);
