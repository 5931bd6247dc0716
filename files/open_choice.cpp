#include "files/open_choice.h"

#include <wx/filename.h>

#include <cstring>
#include <fstream>
#include <set>

namespace {

// The extensions of the import's File > Open filters.
bool is_import_extension(const wxString& extension)
{
    static const std::set<wxString> names = {"dcm",  "dicom", "ima",  "mha", "mhd", "nrrd", "nhdr",
                                             "hdr",  "tif",   "tiff", "png", "jpg", "jpeg", "bmp",
                                             "pnm",  "pgm",   "ppm"};
    return names.count(extension.Lower()) > 0;
}

bool starts_as_medical_image(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    char head[132] = {};
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    return (got >= 7 && std::memcmp(head, "NRRD000", 7) == 0)
           || (got >= 10 && std::memcmp(head, "ObjectType", 10) == 0)
           || (got == 132 && std::memcmp(head + 128, "DICM", 4) == 0);
}

} // namespace

bool opens_as_data_file(const wxString& path, int filter_index)
{
    const wxFileName name(path);
    if (name.GetExt().Lower() == "qv")
        return true;
    if (is_import_extension(name.GetExt()) || name.GetFullName() == "DICOMDIR" || starts_as_medical_image(path))
        return false;
    return filter_index == 0;
}
