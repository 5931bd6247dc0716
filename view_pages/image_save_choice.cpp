/*
 * Turns the filter index of the save dialog into a picture type, a toolkit bitmap type and an
 * extension, all read from one table so that the three agree.
 */
#include "view_pages/image_save_choice.h"

#include <wx/filename.h>

#include <array>

namespace {

struct image_filter {
    picture_type type;
    wxBitmapType bitmap_type;
    const char* extension;
};

// The order must match image_save_wildcard, because the filter index is the position in both.
constexpr std::array<image_filter, 4> filters{{
    {picture_type::png, wxBITMAP_TYPE_PNG, ".png"},
    {picture_type::jpeg, wxBITMAP_TYPE_JPEG, ".jpeg"},
    {picture_type::bmp, wxBITMAP_TYPE_BMP, ".bmp"},
    {picture_type::tiff, wxBITMAP_TYPE_TIFF, ".tiff"},
}};

const image_filter& filter_of(int index)
{
    return index >= 0 && index < static_cast<int>(filters.size()) ? filters[static_cast<std::size_t>(index)] : filters[0];
}

} // namespace

picture_type picture_type_of_image_filter(int filter_index)
{
    return filter_of(filter_index).type;
}

wxBitmapType bitmap_type_of_image_filter(int filter_index)
{
    return filter_of(filter_index).bitmap_type;
}

wxString with_default_extension(const wxString& path, const wxString& extension)
{
    // Only the file name is searched, so a dot in a folder does not count: scan.1/left becomes
    // scan.1/left.png, while left.v2 stays as typed.
    if (wxFileName(path).GetFullName().Contains("."))
        return path;
    return path + extension;
}

wxString completed_image_path(const wxString& path, int filter_index)
{
    return with_default_extension(path, filter_of(filter_index).extension);
}
