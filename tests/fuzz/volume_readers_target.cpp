// Fuzz target of the volume readers: the input becomes a block volume, a MetaImage header and
// its raw data, an NRRD file and an Analyze or NIfTI header and image at once (a single NIfTI
// file, plain or compressed, holds its image too); each is read as a load does, header first,
// then its first, last and one-past-last slices.
#include "import/volume_readers.h"
#include "resources/resource_record.h"
#include "tests/fuzz/fuzz_session.h"

#include <wx/log.h>

#include <vector>

namespace {

constexpr long max_pixels = 1 << 22;

void read_like_a_load(const wxString& path)
{
    const wxFileName file(path);
    if (volume_readers::read(file, -1, 0, nullptr, nullptr, nullptr) == 0)
        return;
    const long pixels = long(res->buf_width->pending_value()) * res->buf_height->pending_value();
    const long slices = res->buf_frames->pending_value();
    if (pixels <= 0 || pixels > max_pixels)
        return;
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(pixels));
    std::vector<std::uint8_t> image(static_cast<std::size_t>(pixels));
    float pose[6];
    int frame = 0;
    for (long slice : {0L, slices - 1, slices})
        volume_readers::read(file, frame++, int(slice), samples.data(), image.data(), pose);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_session session;
    wxLogNull quiet;
    for (const char* name : {"v.raw", "v.img"})
        session.write_file(name, data, size);
    for (const char* name : {"v.vol", "v.mhd", "v.nrrd", "v.hdr"})
        read_like_a_load(session.write_file(name, data, size));
    // The readers only queue the values they read: dropping them leaves the data set fresh.
    base_res_t::discard_pending_writes();
    return 0;
}
