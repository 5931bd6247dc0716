// Fuzz target of the DICOM reader: the element walk of a whole file, then the pixel decoding
// of its first and last frames, and the lossless JPEG and RLE decoders on the raw bytes.
#include "import/dicom_element_walker.h"
#include "import/dicom_pixel_decoding.h"
#include "import/lossless_jpeg_decoder.h"
#include "import/rle_decoder.h"

#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t max_pixels = 1 << 22;

std::string write_temporary(const uint8_t* data, size_t size)
{
    char name[] = "/tmp/qv-fuzz-dicom-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return {};
    const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    return written ? name : std::string();
}

void decode_frames(const std::string& path)
{
    dicom_file_source file(path);
    dicom_header header;
    if (walk_dicom_elements(file, header) != dicom_walk_result::pixel_data || header.pixel_count() <= 0
        || header.pixel_count() > max_pixels)
        return;
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(header.pixel_count()));
    std::vector<std::uint8_t> image(static_cast<std::size_t>(header.pixel_count()));
    for (int frame : {0, header.frames - 1, header.frames}) {
        decoded_frame_facts facts;
        decode_dicom_frame(file, header, frame, header.slope, header.intercept, samples.data(), image.data(), facts);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxLogNull quiet;
    const std::string path = write_temporary(data, size);
    if (!path.empty()) {
        decode_frames(path);
        std::remove(path.c_str());
    }
    // The decoders on their own, with the input as the coded stream.
    std::vector<std::uint16_t> out(64 * 64 * 3);
    lossless_jpeg_decode(data, out.data(), lossless_output_16, static_cast<std::uint32_t>(size), 64, 64);
    rle_decode(data, size, 64 * 64, 3);
    return 0;
}
