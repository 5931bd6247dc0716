// The baseline JPEG decoder on a stream of its own, at the frame size the stream gives, as
// grey or RGB samples as its components say. A decoded stream must fill that frame exactly.
#include <cstdint>
#include <cstdlib>

#include <wx/log.h>

#include "import/baseline_jpeg_decoder.h"
#include "tests/fuzz/codec_stream_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxLogNull quiet;
    const auto frame = jpeg_frame_size(data, size);
    if (!frame || !fuzzable(*frame))
        return 0;
    const int samples = frame->components >= 3 ? 3 : 1;
    const auto out = baseline_jpeg_decode(data, size, frame->columns, frame->rows, samples);
    if (!out.empty() && out.size() != static_cast<std::size_t>(frame->columns) * frame->rows * samples)
        std::abort();
    return 0;
}
