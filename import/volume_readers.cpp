/*
 * Offers a file to five format readers in a fixed order and returns the first non-zero answer. The
 * read of frame 0 or -1 tries the readers in turn and notes in `accepted` which of them know the
 * file; later frames go only to those noted, so that first read must come before them. When no
 * reader takes the file and no refusal has been reported, claimed_format looks at its first bytes
 * to name the format in the message.
 */
#include "import/volume_readers.h"

#include "files/file_gate.h"
#include "import/analyze_reader.h"
#include "import/block_volume_reader.h"
#include "import/import_refusal.h"
#include "import/metaimage_reader.h"
#include "import/nifti_reader.h"
#include "import/nrrd_reader.h"
#include "import/stored_volume.h"
#include "import/volume_reader_support.h"

#include <algorithm>
#include <array>
#include <optional>
#include <functional>
#include <sstream>

namespace volume_readers {

namespace {

using reader = std::function<long(const wxFileName&, int, int, std::uint16_t*, std::uint8_t*, float*)>;

// A reader's place here is also its index in `accepted`. The first four have no use for the 8-bit
// buffer, so their wrappers drop it; read_analyze takes the full argument list as it is.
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

// Shared by successive calls of read and not tied to a file name.
std::array<bool, 5> accepted = {};

std::int32_t int32_at(const std::string& bytes, std::size_t at, bool swap)
{
    std::uint32_t v = 0;
    // Swapping reads the four bytes from the far end. 348 is 5C 01 00 00 unswapped (92 + 256) and
    // 00 00 01 5C swapped. The caller must make sure that four bytes exist at `at`.
    for (std::size_t k = 0; k < 4; ++k)
        v |= std::uint32_t(std::uint8_t(bytes[at + (swap ? 3 - k : k)])) << (8 * k);
    return std::int32_t(v);
}

// A header of `size` bytes in either byte order, as Analyze and NIfTI begin.
bool begins_with_header_size(const std::string& bytes, std::int32_t size)
{
    return bytes.size() >= 4 && (int32_at(bytes, 0, false) == size || int32_at(bytes, 0, true) == size);
}

// The extension alone is enough. Otherwise the first line that is not blank decides: it must start
// with one of the two keys and hold an equals sign.
bool is_metaimage_text(const wxFileName& file, const std::string& bytes)
{
    const wxString extension = file.GetExt().Lower();
    if (extension == "mha" || extension == "mhd")
        return true;
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        if (words >> key)
            return (key.rfind("ObjectType", 0) == 0 || key.rfind("NDims", 0) == 0) && line.find('=') != std::string::npos;
    }
    return false;
}

} // namespace

wxString claimed_format(const wxFileName& file)
{
    const std::optional<std::string> head = file_gate::read_head(file.GetFullPath().utf8_string(), 4096);
    if (!head)
        return {};
    const std::string& bytes = *head;
    // A DICOM file's preamble may hold anything.
    if (bytes.size() >= 132 && bytes.compare(128, 4, "DICM") == 0)
        return {};
    if (bytes.rfind("NRRD000", 0) == 0)
        return "NRRD";
    if (begins_with_header_size(bytes, 540) && bytes.compare(4, 3, "n+2") == 0)
        return "NIfTI-2";
    // The length test also keeps the read of bytes 344 to 346 in range. Without either NIfTI mark
    // there, the same header size is taken as Analyze.
    if (begins_with_header_size(bytes, 348) && bytes.size() >= 348) {
        const std::string magic = bytes.substr(344, 3);
        return magic == "n+1" || magic == "ni1" ? "NIfTI-1" : "Analyze 7.5";
    }
    // Tested last because an extension can satisfy it: NRRD data named .mha are still called NRRD.
    if (is_metaimage_text(file, bytes))
        return "MetaImage";
    return {};
}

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
        // At a later frame the failure is final, so no other reader supplies the slice; at the
        // first read the remaining readers still get their turn.
        if (accepted[k] && !try_all)
            return 0;
    }
    if (volume_reader_reports(frame, file_frame) && !import_refusal::any())
        if (const wxString format = claimed_format(file); !format.empty())
            import_refusal::report(file.GetFullPath(),
                                   wxString::Format("the file is in the %s format, but in a form that this "
                                                    "program does not read.",
                                                    format));
    return 0;
}

// Leaves `accepted` alone, so it can be asked between the frames of a load.
bool recognise(const wxFileName& file)
{
    for (const reader& r : readers())
        if (r(file, -1, -1, nullptr, nullptr, nullptr) != 0)
            return true;
    return false;
}

}
