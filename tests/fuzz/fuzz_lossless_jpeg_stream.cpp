// The lossless JPEG decoder on a stream of its own, at the frame size the stream gives: one
// component of up to 8 bits as bytes, of more as 16-bit samples, three or more as RGB bytes.
#include <cstdint>
#include <vector>

#include <wx/log.h>

#include "import/lossless_jpeg_decoder.h"
#include "tests/fuzz/codec_stream_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxLogNull quiet;
    const auto frame = jpeg_frame_size(data, size);
    if (!frame || !fuzzable(*frame))
        return 0;
    const int kind = frame->components >= 3 ? lossless_output_24 : frame->precision > 8 ? lossless_output_16 : lossless_output_8;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(frame->columns) * frame->rows * (kind / 8));
    lossless_jpeg_decode(data, out.data(), kind, static_cast<std::uint32_t>(size), frame->columns, frame->rows);
    return 0;
}
