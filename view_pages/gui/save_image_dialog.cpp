/*
 * Asks for a file through a modal save dialog and derives the completed path, the picture type and
 * the bitmap type from the same filter index; anything but OK gives an empty optional.
 */
#include "view_pages/gui/save_image_dialog.h"

#include "view_pages/image_save_choice.h"

#include <wx/filedlg.h>

std::optional<image_save_target> ask_image_save_target(wxWindow* parent, const wxString& title)
{
    wxFileDialog dialog(parent, title, "", "", image_save_wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    const int filter = dialog.GetFilterIndex();
    return image_save_target{completed_image_path(dialog.GetPath(), filter), picture_type_of_image_filter(filter),
                             bitmap_type_of_image_filter(filter)};
}
