/*
 * Switches a correction on or off in whichever engine shows the data: the panorama when the data
 * are panoramic, otherwise the reslice engine of entry 4. The toggle button holds the wanted
 * state. toggle_clicked() and entered() carry it to the engine, and changed() releases it when the
 * correlation changes. The status text depends on that state and on the kind of correction found
 * in res->correlation.
 */
#include "view_pages/gui/pressure_view_page.h"

#include "app/control_ids.h"
#include "outline/trackzgrid.h"
#include "reslice/image_correlation.h"
#include "reslice/panorama_internals.h"
#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "view_pages/gui/reslice_page_controls.h"
#include "view_pages/gui/save_image_dialog.h"
#include "view_pages/view_page_plan.h"
#include "view_pages/view_page_texts.h"

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

namespace {

constexpr int entry = 4;

correction_kind current_correction()
{
    const image_correlation* correction = res->correlation->read();
    if (correction == nullptr)
        return correction_kind::none;
    return correction->correct_pressure ? correction_kind::pressure : correction_kind::positions;
}

// Null both when there is no panorama object and when its data are not panoramic, so callers need
// a single test before they fall back to reslice entry 4.
panorama_internals* shown_panorama()
{
    panorama_internals* panorama = res->panorama->read();
    return panorama != nullptr && panorama->is_panoramic() ? panorama : nullptr;
}

// Sets the correction in the shown engine; false when no engine is shown.
bool use_correction_in_shown_engine(bool use)
{
    if (panorama_internals* panorama = shown_panorama()) {
        panorama->set_use_correction(use);
        return true;
    }
    if (reslice_internals* engine = reslice_engine(entry)) {
        engine->set_use_correction(use);
        return true;
    }
    return false;
}

} // namespace

pressure_view_page::pressure_view_page(wxNotebook* notebook, MainFrame& main_frame)
    : view_page_panel(notebook, "Pressure", main_frame)
{
    status = add_text(pressure_status_text(current_correction(), false));
    const int s = manipulator_size();
    normal_grid = new trackzgrid(entry, this, wxID_ANY, wxDefaultPosition, wxSize(2 * s, s / 4), 0);
    column->Add(normal_grid, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    column->Add(new wxStaticText(this, wxID_ANY, "Translate normal to plane"), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    toggle = new wxToggleButton(this, ID_PRESSURE_VIEW_APPLY, pressure_toggle_label(false), wxDefaultPosition,
                                wxSize(units(80).x, -1));
    // Stays disabled until changed() finds that res->correlation holds a correction.
    toggle->Disable();
    column->Add(toggle, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    add_button(" Save image ", ID_PRESSURE_VIEW_SAVE, 80);
}

void pressure_view_page::show_state(bool applied)
{
    status->SetLabel(pressure_status_text(current_correction(), applied));
    toggle->SetLabel(pressure_toggle_label(applied));
}

void pressure_view_page::toggle_clicked()
{
    const bool applied = toggle->GetValue();
    if (use_correction_in_shown_engine(applied))
        show_state(applied);
    refit();
}

void pressure_view_page::entered()
{
    // The grid is tied to reslice entry 4, so it has nothing to move while the panorama is shown.
    normal_grid->Enable(shown_panorama() == nullptr);
    // A pressed button is released when no engine can take the correction, so that show_state()
    // does not report one as applied.
    if (toggle->GetValue() && !use_correction_in_shown_engine(true))
        toggle->SetValue(false);
    show_state(toggle->GetValue());
}

void pressure_view_page::changed()
{
    if (res->toggle_live->has_changed()) {
        const bool allowed = !res->toggle_live->read();
        Enable(allowed);
        frame.menu_bar->Enable(ID_VISUAL_PRESSURE, allowed);
    }
    if (res->correlation->has_changed()) {
        // SetValue() sends no toggle event, so the engine and the texts have to be reset here as
        // well.
        toggle->SetValue(false);
        use_correction_in_shown_engine(false);
        show_state(false);
        toggle->Enable(current_correction() != correction_kind::none);
    }
    // While another page is current the grid is left alone, because entered() sets it when this
    // page is opened.
    if (res->buf_frames->has_changed() && res->current_visual_page->read() == view_page::pressure)
        normal_grid->Enable(shown_panorama() == nullptr);
    refit();
}

void pressure_view_page::save()
{
    const std::optional<image_save_target> target = ask_image_save_target(&frame, "Save image as");
    if (!target)
        return;
    if (const panorama_internals* panorama = shown_panorama())
        panorama->panorama_file_name_chosen(target->path, target->type);
    else if (reslice_internals* engine = reslice_engine(entry))
        engine->reslice_file_name_chosen(target->path, target->type);
}
