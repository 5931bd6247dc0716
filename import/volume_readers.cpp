#include "import/volume_readers.h"

#include "import/analyze_reader.h"
#include "import/block_volume_reader.h"
#include "import/metaimage_reader.h"
#include "import/nifti_reader.h"
#include "import/nrrd_reader.h"

#include <array>
#include <functional>

namespace volume_readers {

namespace {

using reader = std::function<long(const wxFileName&, int, int, std::uint16_t*, std::uint8_t*, float*)>;

const std::array<reader, 5>& readers()
{
    static const std::array<reader, 5> all = {
        [](const wxFileName& f, int frame, int index, std::uint16_t* s, std::uint8_t*, float* pose) {
            return read_block_volume(f, frame, index, s, pose);
        },
        [](const wxFileName& f, int frame, int index, std::uint16_t* s, std::uint8_t*, float* pose) {
            return read_metaimage(f, frame, index, s, pose);
        },
        [](const wxFileName& f, int frame, int index, std::uint16_t* s, std::uint8_t*, float* pose) {
            return read_nrrd(f, frame, index, s, pose);
        },
        [](const wxFileName& f, int frame, int index, std::uint16_t* s, std::uint8_t*, float* pose) {
            return read_nifti(f, frame, index, s, pose);
        },
        read_analyze,
    };
    return all;
}

std::array<bool, 5> accepted = {};

} // namespace

long read(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, std::uint8_t* image8,
          float* pose_out)
{
    const bool try_all = frame == 0 || frame == -1;
    for (std::size_t k = 0; k < readers().size(); ++k) {
        if (!try_all && !accepted[k])
            continue;
        const long result = readers()[k](file, frame, file_frame, samples16, image8, pose_out);
        if (result != 0) {
            accepted[k] = true;
            return result;
        }
        // A slice that fails leaves the reader in charge of the file's other slices.
        accepted[k] = readers()[k](file, -1, -1, nullptr, nullptr, nullptr) != 0;
        if (accepted[k] && !try_all)
            return 0;
    }
    return 0;
}

bool recognise(const wxFileName& file)
{
    for (const reader& r : readers())
        if (r(file, -1, -1, nullptr, nullptr, nullptr) != 0)
            return true;
    return false;
}

}
