#pragma once
// Ordinary images loaded through the toolkit's image handlers (BMP, JPEG, PNG, TIFF, PNM;
// missing ones are added, none removed) and turned into 8-bit grey.
#include "import/toolkit_image_loader.h"

class toolkit_grey_image_loader final : public toolkit_image_loader {
public:
    std::optional<grey_image> load(const wxString& path, int index) override;
};
