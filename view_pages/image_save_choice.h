#pragma once
// The save-image dialog's rules, shared by the view pages and the window grabs: its wildcard,
// the extension a typed name without a dot gets, and the picture type of each filter.
#include "files/frame_pictures.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

inline constexpr const char* image_save_wildcard = "PNG file|*.png|JPEG file|*.jpeg|Windows bitmap|*.bmp|TIFF file|*.tiff";

// Filter index 0 PNG, 1 JPEG, 2 Windows bitmap, 3 TIFF; any other index is taken as PNG.
picture_type picture_type_of_image_filter(int filter_index);
// The toolkit's type of the same filter, for the views' own saving.
wxBitmapType bitmap_type_of_image_filter(int filter_index);
// The path with `extension` appended when its file name holds no dot at all.
wxString with_default_extension(const wxString& path, const wxString& extension);
// The chosen path, with the filter's extension appended when its file name holds no dot.
wxString completed_image_path(const wxString& path, int filter_index);
