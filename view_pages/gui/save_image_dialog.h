#pragma once
// The save-image dialog of the view pages and the window grabs.
#include "files/frame_pictures.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <optional>

class wxWindow;

struct image_save_target {
    wxString path;  // with the filter's extension when the typed name had no dot
    picture_type type;
    wxBitmapType bitmap_type;
};

// Asks where to save, with `title`; none on Cancel.
std::optional<image_save_target> ask_image_save_target(wxWindow* parent, const wxString& title);
