#include "files/open_choice.h"

#include "files/file_gate.h"

#include <wx/filename.h>


#include <cstdint>
#include <cstring>
#include <ios>
#include <set>

namespace {

// The extensions of the import's File > Open filters; a compressed NIfTI file ends ".nii.gz".
bool has_import_extension(const wxFileName& name)
{
    static const std::set<wxString> extensions = {"dcm", "dicom", "ima", "mha", "mhd", "nrrd", "nhdr", "nii",
                                                  "hdr", "img",   "tif", "tiff", "png", "jpg", "jpeg", "bmp",
                                                  "pnm", "pgm",   "ppm"};
    return extensions.count(name.GetExt().Lower()) > 0 || name.GetFullName().Lower().EndsWith(".nii.gz");
}

std::int32_t int32_at(const char* bytes, bool swap)
{
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= std::uint32_t(std::uint8_t(bytes[swap ? 3 - k : k])) << (8 * k);
    return std::int32_t(v);
}

// A NIfTI-1 header (348 bytes, magic "n+1" or "ni1" at 344) or a NIfTI-2 one (540 bytes,
// "n+2" at 4), in either byte order.
bool starts_as_nifti(const char* head, std::streamsize got)
{
    const auto sized = [&](std::int32_t size) { return int32_at(head, false) == size || int32_at(head, true) == size; };
    const auto magic = [&](int at, const char* text) { return std::memcmp(head + at, text, 4) == 0; };
    return (got >= 348 && sized(348) && (magic(344, "n+1") || magic(344, "ni1")))
           || (got >= 8 && sized(540) && magic(4, "n+2"));
}

// Only a regular file is read, through the gate: a FIFO would block the open.
bool starts_as_medical_image(const wxString& path)
{
    const std::optional<std::string> bytes = file_gate::read_head(path.utf8_string(), 348);
    if (!bytes)
        return false;
    const char* head = bytes->data();
    const auto got = std::streamsize(bytes->size());
    return (got >= 7 && std::memcmp(head, "NRRD000", 7) == 0)
           || (got >= 10 && std::memcmp(head, "ObjectType", 10) == 0)
           || (got >= 132 && std::memcmp(head + 128, "DICM", 4) == 0) || starts_as_nifti(head, got);
}

} // namespace

bool is_medical_image_file(const wxString& path)
{
    const wxFileName name(path);
    return has_import_extension(name) || name.GetFullName() == "DICOMDIR" || starts_as_medical_image(path);
}

bool opens_as_data_file(const wxString& path, int filter_index)
{
    if (wxFileName(path).GetExt().Lower() == "qv")
        return true;
    if (is_medical_image_file(path))
        return false;
    return filter_index == 0;
}
