/*
 * Drives two reslices from one page: entry 2 on the left, entry 1 on the right. Each has its own
 * translate and offset grids, while thickness, interpolation, compounding and cropping are sent to
 * both engines so the pair stays alike. Opacity takes another path: it is written through a shared
 * helper, and changed() refreshes the slider when the resource changes. Saving works on one entry
 * at a time.
 */
#include "view_pages/gui/ortho_view_page.h"

#include "app/control_ids.h"
#include "outline/trackgrid.h"
#include "outline/trackzgrid.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "view_pages/gui/reslice_page_controls.h"
#include "view_pages/gui/save_image_dialog.h"
#include "view_pages/reslice_page_rules.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

// Entry 1's engine first, then entry 2's.
constexpr std::initializer_list<int> both = {1, 2};

} // namespace

ortho_view_page::ortho_view_page(wxNotebook* notebook, MainFrame& main_frame)
    : view_page_panel(notebook, "Ortho", main_frame)
{
    const int s = manipulator_size();
    const auto cell = add_manipulator_grid();
    // Cells fill in pairs, left then right, so entry 2 comes first to stand above the left
    // captions.
    cell(new trackgrid(2, this, wxID_ANY, wxDefaultPosition, wxSize(s, s), 0));
    cell(new trackgrid(1, this, wxID_ANY, wxDefaultPosition, wxSize(s, s), 0));
    cell(new wxStaticText(this, wxID_ANY, "Translate left"));
    cell(new wxStaticText(this, wxID_ANY, "Translate right"));
    cell(new trackzgrid(2, this, wxID_ANY, wxDefaultPosition, wxSize(s, s / 5), 0));
    cell(new trackzgrid(1, this, wxID_ANY, wxDefaultPosition, wxSize(s, s / 5), 0));
    cell(new wxStaticText(this, wxID_ANY, "Offset left"));
    cell(new wxStaticText(this, wxID_ANY, "Offset right"));

    // Entry 1 holds the settings both reslices share.
    const reslice_settings settings =
        add_reslice_settings({ID_ORTHO_THICKNESS, ID_ORTHO_FASTER, ID_ORTHO_COMPOUNDING, ID_ORTHO_OPACITY}, 1);
    thickness = settings.thickness;
    faster = settings.faster;
    compounding = settings.compounding;
    opacity = settings.opacity;
    crop = add_crop_row(ID_ORTHO_CROP_SURFACE);
    column->Add(new wxButton(this, ID_ORTHO_CENTRE, " Centre on current frame "), 0, wxALL | wxALIGN_CENTER, 5);
    auto* saves = new wxGridSizer(2, 0, 0);
    saves->Add(new wxButton(this, ID_ORTHO_SAVE_LEFT, " Save left"), 0, wxALL, 5);
    saves->Add(new wxButton(this, ID_ORTHO_SAVE_RIGHT, " Save right"), 0, wxALL, 5);
    column->Add(saves, 0, wxALIGN_CENTER_HORIZONTAL);
}

void ortho_view_page::changed()
{
    if (res->toggle_live->has_changed()) {
        const bool allowed = !res->toggle_live->read();
        Enable(allowed);
        frame.menu_bar->Enable(ID_VISUAL_ORTHO, allowed);
    }
    if (res->buf_frames->has_changed()) {
        replace_plane_of(2);
        replace_plane_of(1);
    }
    if (res->reslice_opacity->has_changed())
        show_reslice_opacity(opacity.slider, opacity.value_text);
    // The crop list is rebuilt when the object surfaces change, and both engines return to
    // crop_none, whatever was selected before.
    if (object_surfaces_changed()) {
        refill_crop_choice(crop);
        for_each_engine(both, [](reslice_internals& engine) { engine.set_crop_surface(crop_none); });
    }
}

void ortho_view_page::thickness_scrolled(const wxScrollEvent& event)
{
    // The label follows every scroll event, in millimetres, but the engines get the new thickness
    // only for events that applies_slider_value accepts, so the label can show a value not yet
    // applied.
    const double t = slab_value_of_position(event.GetPosition());
    thickness.value_text->SetLabel(slider_value_text(slab_millimetres(t)));
    if (applies_slider_value(event))
        for_each_engine(both, [t](reslice_internals& engine) { engine.set_thickness(t); });
}

void ortho_view_page::opacity_scrolled(const wxScrollEvent& event)
{
    write_reslice_opacity(event.GetPosition(), opacity.value_text);
}

void ortho_view_page::compounding_chosen()
{
    // The index itself goes to the engines, so the order of the items in the choice must match the
    // values set_compounding takes.
    const int selection = compounding->GetSelection();
    for_each_engine(both, [selection](reslice_internals& engine) { engine.set_compounding(selection); });
}

void ortho_view_page::faster_clicked()
{
    // The box asks for speed while the engines take its opposite: ticked sends false to
    // set_interpolate.
    const bool accurate = !faster->GetValue();
    for_each_engine(both, [accurate](reslice_internals& engine) { engine.set_interpolate(accurate); });
}

void ortho_view_page::crop_chosen()
{
    int value = crop_none;
    // When selected_crop returns false, both engines keep their current crop.
    if (selected_crop(crop, value))
        for_each_engine(both, [value](reslice_internals& engine) { engine.set_crop_surface(value); });
}

void ortho_view_page::centre_on_frame()
{
    for_each_engine(both, [](reslice_internals& engine) { engine.reset_plane(); });
}

// The title heads the file dialog; cancelling the dialog returns before the engine is looked up.
void ortho_view_page::save(int entry, const wxString& title)
{
    const std::optional<image_save_target> target = ask_image_save_target(&frame, title);
    if (!target)
        return;
    if (reslice_internals* engine = reslice_engine(entry))
        engine->reslice_file_name_chosen(target->path, target->type);
}
