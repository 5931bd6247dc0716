// The RLE (PackBits) decoder on a fragment of its own: the first three bytes give the pixel
// count of the frame, the fragment's header its segment count, which is taken as the samples
// per pixel. A decoded fragment must fill the frame exactly.
#include <cstdint>
#include <cstdlib>

#include <wx/log.h>

#include "import/rle_decoder.h"
#include "tests/fuzz/codec_stream_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxLogNull quiet;
    if (size < 7)
        return 0;
    const std::size_t pixels = big_endian(data, 3) % (largest_fuzzed_frame + 1);
    const std::uint8_t* fragment = data + 3;
    const std::size_t length = size - 3;
    const int samples = fragment[0] == 3 ? 3 : 1;  // the segment count, little-endian, as the decoder reads it
    const auto out = rle_decode(fragment, length, pixels, samples);
    if (!out.empty() && out.size() != pixels * samples)
        std::abort();
    return 0;
}
