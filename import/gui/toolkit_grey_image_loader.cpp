/*
 * Loads one image through wxImage and averages its colours to grey; a missing or undecodable file
 * gives no value.
 */
#include "import/gui/toolkit_grey_image_loader.h"

#include "views/view_picture_file.h"

#include <wx/image.h>

std::optional<grey_image> toolkit_grey_image_loader::load(const wxString& path, int index)
{
    for (wxBitmapType type : {wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_TIFF,
                              wxBITMAP_TYPE_PNM})
        ensure_image_handler(type);
    if (!wxFileExists(path))
        return std::nullopt;
    const int count = wxImage::GetImageCount(path, wxBITMAP_TYPE_ANY);
    wxImage image;
    // `index` counts only in files of several images; otherwise the one image is loaded whatever
    // was asked.
    if (!image.LoadFile(path, wxBITMAP_TYPE_ANY, count > 1 ? index : 0) || !image.IsOk())
        return std::nullopt;
    grey_image grey;
    grey.width = image.GetWidth();
    grey.height = image.GetHeight();
    grey.images_in_file = std::max(count, 1);
    const unsigned char* rgb = image.GetData();
    const std::size_t pixels = std::size_t(grey.width) * std::size_t(grey.height);
    grey.grey.resize(pixels);
    // An unweighted mean, rounded down: 10, 20 and 40 give 70 / 3 = 23. The sum is an int, so 3 *
    // 255 fits.
    for (std::size_t i = 0; i < pixels; ++i)
        grey.grey[i] = static_cast<std::uint8_t>((rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3);
    return grey;
}
