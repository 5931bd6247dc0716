/*
 * Shows whether the data look panoramic and passes the page's two actions to the panorama object
 * held in res->panorama. That object is read afresh for each action and may be null, in which case
 * the action does nothing. changed() reacts to resources: live mode disables the page and its menu
 * item, and a change of frames refreshes the label.
 */
#include "view_pages/gui/panorama_view_page.h"

#include "app/control_ids.h"
#include "reslice/panorama_internals.h"
#include "resources/resource_record.h"
#include "view_pages/gui/save_image_dialog.h"
#include "view_pages/view_page_texts.h"

#include <wx/menu.h>
#include <wx/stattext.h>

panorama_view_page::panorama_view_page(wxNotebook* notebook, MainFrame& main_frame)
    : view_page_panel(notebook, "Panorama", main_frame)
{
    // With no panorama object yet, the label starts with the 3D wording.
    const panorama_internals* panorama = res->panorama->read();
    data_kind = add_text(panorama != nullptr && panorama->is_panoramic() ? "Data appears to be panoramic,\nnot 3D"
                                                                         : "Data appears to be 3D,\nnot panoramic");
    add_button(" Toggle alignment ", ID_PANORAMA_ALIGN, 80);
    add_button(" Save panorama ", ID_PANORAMA_SAVE, 80);
}

void panorama_view_page::show_data_kind()
{
    if (const panorama_internals* panorama = res->panorama->read())
        data_kind->SetLabel(panorama_data_kind_text(panorama->is_panoramic()));
}

void panorama_view_page::changed()
{
    if (res->toggle_live->has_changed()) {
        const bool allowed = !res->toggle_live->read();
        Enable(allowed);
        frame.menu_bar->Enable(ID_VISUAL_PANORAMA, allowed);
    }
    if (res->buf_frames->has_changed())
        show_data_kind();
    refit();
}

void panorama_view_page::toggle_alignment()
{
    if (panorama_internals* panorama = res->panorama->read())
        panorama->toggle_alignment();
}

void panorama_view_page::save()
{
    const std::optional<image_save_target> target = ask_image_save_target(&frame, "Save panorama as");
    if (!target)
        return;
    // The object is read only after the dialog has closed, so no pointer is held while the user
    // chooses a file.
    if (const panorama_internals* panorama = res->panorama->read())
        panorama->panorama_file_name_chosen(target->path, target->type);
}
