/*
 * Shows the reslice of entry 3 with labels for its calibration, centre and size, and a grid that
 * moves it along its normal. The constructor builds the controls from the current resource values;
 * changed() then tests which resources have changed and updates the parts that depend on them.
 * Saving asks for a target and hands it to the entry's engine.
 */
#include "view_pages/gui/isocentre_view_page.h"

#include "app/control_ids.h"
#include "outline/trackzgrid.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "view_pages/gui/reslice_page_controls.h"
#include "view_pages/gui/save_image_dialog.h"
#include "view_pages/view_page_texts.h"

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int entry = 3;

mtx isocentre_pose()
{
    return mtx_from_pose(res->isocentre_xtrans->read(), res->isocentre_ytrans->read(), res->isocentre_ztrans->read(),
                         res->isocentre_azimuth->read(), res->isocentre_elevation->read(), res->isocentre_roll->read());
}

} // namespace

isocentre_view_page::isocentre_view_page(wxNotebook* notebook, MainFrame& main_frame)
    : view_page_panel(notebook, "Isocentre", main_frame)
{
    calibration = add_text(isocentre_calibration_text(res->isocentre_cal_date->read()));
    centre = add_text("");
    size = add_text("");
    // Writes to the centre and size labels, so both must exist by now; they start empty.
    show_plane_texts();
    const int s = manipulator_size();
    column->Add(new trackzgrid(entry, this, wxID_ANY, wxDefaultPosition, wxSize(2 * s, s / 4), 0), 0,
                wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    column->Add(new wxStaticText(this, wxID_ANY, "Translate normal to plane"), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    add_button(" Save reslice ", ID_ISOCENTRE_VIEW_SAVE, 80);
}

void isocentre_view_page::show_plane_texts()
{
    const reslice_info& d = reslice_entry(entry);
    centre->SetLabel(isocentre_centre_text(isocentre_pose(), d.centre));
    size->SetLabel(isocentre_size_text(d.width, d.height, res->xscale->read()));
}

void isocentre_view_page::changed()
{
    // Live mode disables both the page and its menu item; leaving it enables them again.
    if (res->toggle_live->has_changed()) {
        const bool allowed = !res->toggle_live->read();
        Enable(allowed);
        frame.menu_bar->Enable(ID_VISUAL_ISOCENTRE, allowed);
    }
    if (res->isocentre_cal_date->has_changed())
        calibration->SetLabel(isocentre_calibration_text(res->isocentre_cal_date->read()));
    // A change in the frames or in isocentre_xtrans replaces the plane; the centre and size labels
    // are rewritten when redisplay_reslice3 changes.
    if (res->buf_frames->has_changed() || res->isocentre_xtrans->has_changed())
        replace_plane_of(entry);
    if (res->redisplay_reslice3->has_changed())
        show_plane_texts();
    refit();
}

void isocentre_view_page::save()
{
    const std::optional<image_save_target> target = ask_image_save_target(&frame, "Save reslice as");
    if (!target)
        return;
    // With no engine for the entry, the chosen target is dropped and nothing is saved.
    if (reslice_internals* engine = reslice_engine(entry))
        engine->reslice_file_name_chosen(target->path, target->type);
}
