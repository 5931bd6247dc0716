// The JPEG 2000 decoder on a code stream of its own, at the size and signedness its SIZ
// marker gives. A decoded stream must give exactly that many samples.
#include <cstdint>
#include <cstdlib>

#include <wx/log.h>

#include "import/jpeg2000_decoder.h"
#include "tests/fuzz/codec_stream_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxLogNull quiet;
    const auto frame = jpeg2000_frame_size(data, size);
    if (!frame || !fuzzable(*frame))
        return 0;
    const auto samples = jpeg2000_decode(data, size, {frame->columns, frame->rows, frame->is_signed});
    if (!samples.empty() && samples.size() != static_cast<std::size_t>(frame->columns) * frame->rows)
        std::abort();
    return 0;
}
