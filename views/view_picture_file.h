#pragma once
// Saving what a two-dimensional view shows: the rectangle of its visible image, read back
// from the back buffer right after the view has drawn it again, saved as PNG, JPEG (quality
// 95), Windows bitmap or TIFF. The toolkit's image handlers stay registered; a missing one
// is added.
#include <wx/bitmap.h>
#include <wx/string.h>

class view_frame;

// With the view's context current and its picture just drawn into the back buffer.
void save_view_picture(const view_frame& frame, const wxString& file_name, wxBitmapType type);

// Registers the toolkit's handler for the type unless one is; false for other types.
bool ensure_image_handler(wxBitmapType type);
