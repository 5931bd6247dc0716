// A JPEG-LS stream as the import decodes it: checked first, then decoded by CharLS at the
// size, components and precision its frame header gives. A decoded stream must fill that frame.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <wx/log.h>

#include "import/coded_stream_check.h"
#include "import/jpeg_ls_decoder.h"
#include "tests/fuzz/codec_stream_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxLogNull quiet;
    const auto frame = jpeg_frame_size(data, size, true);
    if (!frame || !fuzzable(*frame) || (frame->components != 1 && frame->components != 3))
        return 0;
    dicom_header header;
    header.transfer_syntax = "1.2.840.10008.1.2.4.80";
    header.rows = frame->rows;
    header.columns = frame->columns;
    header.samples = frame->components;
    header.photometric = frame->components == 1 ? "MONOCHROME2" : "RGB";
    header.bits_allocated = frame->precision > 8 ? 16 : 8;
    header.bits_stored = frame->precision;
    const std::vector<std::uint8_t> stream(data, data + size);
    if (!coded_stream_fault(stream, header).empty())
        return 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> words;
    if (!jpeg_ls_decode(header, stream, bytes, words).empty())
        return 0;
    const std::size_t samples = static_cast<std::size_t>(frame->columns) * frame->rows * frame->components;
    if ((header.bits_allocated == 8 ? bytes.size() : words.size()) != samples)
        std::abort();
    return 0;
}
