#pragma once
// Loading of ordinary images through the toolkit, behind an interface: the toolkit's image
// classes need its GUI library, which the import itself does not link. The GUI installs its
// implementation at start-up; without one, only grey TIFF files are read.
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

struct grey_image {
    int width = 0;
    int height = 0;
    int images_in_file = 1;           // more than 1 for a multi-image file
    std::vector<std::uint8_t> grey;   // (R + G + B) / 3, row by row
};

class toolkit_image_loader {
public:
    virtual ~toolkit_image_loader() = default;
    // Image `index` of a multi-image file, else image 0; none when the file does not load.
    virtual std::optional<grey_image> load(const wxString& path, int index) = 0;
};

// Installs (or, with none, removes) the implementation; the caller keeps ownership.
void install_toolkit_image_loader(toolkit_image_loader* loader);
toolkit_image_loader* current_toolkit_image_loader();
