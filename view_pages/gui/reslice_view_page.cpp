/*
 * Runs the controls for one reslice, entry 0. Some handlers pass their value straight to the
 * entry's engine; others write it to a resource such as res->use_partitioning, and changed() then
 * brings the controls into line with the resources. Handlers that need the engine do nothing while
 * it is null, and create_engine() makes it. The flip, half turn and landmark handlers read the
 * engine's description, compute a new placement from it and hand the result back to the engine.
 */
#include "view_pages/gui/reslice_view_page.h"

#include "app/control_ids.h"
#include "outline/trackball.h"
#include "outline/trackgrid.h"
#include "outline/trackzgrid.h"
#include "reslice/multi_sweeps.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "view_pages/gui/reslice_page_controls.h"
#include "view_pages/gui/save_image_dialog.h"
#include "view_pages/reslice_page_rules.h"
#include "view_pages/view_page_plan.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

constexpr int entry = 0;
constexpr int least_size = 24;
constexpr int largest_size = 4096;

// Looks only at the objects in use: with a current_max_objects of 3 it tests records 0, 1 and 2.
// The clamp turns a negative count into 0 and stops at object_surface_count. An object counts only
// when it has at least one frame.
bool contours_exist()
{
    const contour_object* objects = res->object->read();
    const long shown = std::clamp<long>(res->current_max_objects->read(), 0, object_surface_count);
    for (long i = 0; i < shown; ++i)
        if (!objects[i].frames.empty())
            return true;
    return false;
}

plane_placement plane_of(const reslice_info& d)
{
    return {d.normal, d.plane_constant, d.centre, d.up_point};
}

// Fits a stored size to the range of the size sliders: 0 gives 24, 600 stays 600 and 5000 gives
// 4096. Only the returned position is bounded; the entry's own size is not touched.
int size_position(int pixels)
{
    return std::clamp(pixels, least_size, largest_size);
}

// The landmark named in a name box of the Landmarks page; the origin when there is none.
vec3 landmark_position(const wxString& name)
{
    landmarks::position_t found;
    if (res->landmarks->read()->find_by_label(name, found))
        return found->position;
    return {0, 0, 0};
}

// Finds the box by its id among the frame's windows, so this page needs no pointer to the
// Landmarks page. The result is null when there is no such window or when it is not a text
// control, and the caller must test for that.
wxTextCtrl* landmark_name_box(MainFrame& frame, int id)
{
    return dynamic_cast<wxTextCtrl*>(frame.FindWindow(id));
}

} // namespace

reslice_view_page::reslice_view_page(wxNotebook* notebook, MainFrame& main_frame)
    : view_page_panel(notebook, "Reslice", main_frame)
{
    const int s = manipulator_size();
    const auto cell = add_manipulator_grid();
    // The order of these four calls matters: the two widgets come first and their captions follow
    // in the same order. The page is the parent of its controls and wxWidgets deletes children
    // with their parent, so none of them is deleted here.
    cell(new trackball(entry, this, wxID_ANY, wxDefaultPosition, wxSize(s, s), 0));
    cell(new trackgrid(entry, this, wxID_ANY, wxDefaultPosition, wxSize(s, s), 0));
    cell(new wxStaticText(this, wxID_ANY, "Rotate"));
    cell(new wxStaticText(this, wxID_ANY, "Translate in plane"));
    // With s at 120 this is a strip of 240 by 30, as wide as two of the square widgets above.
    column->Add(new trackzgrid(entry, this, wxID_ANY, wxDefaultPosition, wxSize(2 * s, s / 4), 0), 0,
                wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    column->Add(new wxStaticText(this, wxID_ANY, "Translate normal to plane"), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    const reslice_settings settings = add_reslice_settings(
        {ID_RESLICE_THICKNESS, ID_RESLICE_FASTER, ID_RESLICE_COMPOUNDING, ID_RESLICE_OPACITY}, entry);
    thickness = settings.thickness;
    faster = settings.faster;
    compounding = settings.compounding;
    opacity = settings.opacity;
    const reslice_info& d = reslice_entry(entry);

    column->Add(new wxStaticText(this, wxID_ANY, "Reslice width (pixels)"), 0, wxALL | wxALIGN_LEFT, 10);
    width = add_labelled_slider(column, "", ID_RESLICE_WIDTH, least_size, largest_size, size_position(d.width));
    column->Add(new wxStaticText(this, wxID_ANY, "Reslice height (pixels)"), 0, wxALL | wxALIGN_LEFT, 10);
    height = add_labelled_slider(column, "", ID_RESLICE_HEIGHT, least_size, largest_size, size_position(d.height));

    partitioning = new wxCheckBox(this, ID_RESLICE_PARTITIONING, "Multiple sweep partitioning:");
    partitioning->SetValue(res->use_partitioning->read());
    column->Add(partitioning);
    // The stored adjustment is bounded to 0 to 100 for display only; the resource keeps its value.
    sweep_adjustment = add_labelled_slider(column, "", ID_RESLICE_SWEEP_ADJUST, 0, 100,
                                           static_cast<int>(std::clamp<long>(res->sweep_adjustment->read(), 0, 100)));
    single_sweep = new wxCheckBox(this, ID_RESLICE_SINGLE_SWEEP, "Single sweep display:");
    single_sweep->SetValue(res->use_single_sweep->read());
    column->Add(single_sweep);
    // Starts with the empty range 0 to 0; update_sweep_controls() supplies the real one at the end
    // of the constructor.
    sweep_number = add_labelled_slider(column, "", ID_RESLICE_SWEEP_NUMBER, 0, 0, 0);
    crop = add_crop_row(ID_RESLICE_CROP_SURFACE);

    auto* turns = new wxGridSizer(2, 0, 0);
    // The toolkit's narrow frame, as the page's other buttons: the labels show whole in the pane of
    // a 1280-pixel screen.
    turns->Add(new wxButton(this, ID_RESLICE_FLIP, " Flip ", wxDefaultPosition, wxSize(units(45).x, -1), wxBU_EXACTFIT),
               0, wxALL, 5);
    turns->Add(new wxButton(this, ID_RESLICE_ROTATE180, " Rotate 180 ", wxDefaultPosition, wxSize(units(45).x, -1),
                            wxBU_EXACTFIT),
               0, wxALL, 5);
    column->Add(turns, 0, wxALIGN_CENTER_HORIZONTAL);
    locate_landmarks = new wxButton(this, ID_RESLICE_LOCATE_LANDMARKS, " Locate to selected landmarks ",
                                    wxDefaultPosition, wxSize(units(100).x, -1), wxBU_EXACTFIT);
    locate_landmarks->Disable();  // the Landmarks page decides when it may be used
    column->Add(locate_landmarks, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    add_button(" Locate to current frame ", ID_RESLICE_LOCATE_FRAME, 100);
    add_button(" Locate for minimum voxels ", ID_RESLICE_LOCATE_MIN_VOXELS, 100);
    add_button(" Save reslice ", ID_RESLICE_SAVE, -1);
    // Has to follow the creation of the four sweep controls, whose pointers are null before that.
    update_sweep_controls();
}

// Derives the state of all four sweep controls in one step from the number of sweeps in the
// current frames, the presence of contours and the stored sweep settings. It reads resources and
// not the controls, so changed() must copy new values into the check boxes separately.
void reslice_view_page::update_sweep_controls()
{
    const int sweeps = res->sweeps->read()->count(res->buf_frames->read());
    const sweep_control_states s = sweep_controls(sweeps, contours_exist(), res->use_partitioning->read(),
                                                  res->use_single_sweep->read(), res->sweep_disp_number->read());
    sweep_adjustment->Enable(s.adjustment_enabled);
    partitioning->Enable(s.partitioning_enabled);
    sweep_number->Enable(s.number_enabled);
    single_sweep->Enable(s.single_sweep_enabled);
    // The range is set before the value, since a position has to lie within the range the slider
    // has at that moment.
    sweep_number->SetRange(s.number_min, s.number_max);
    // A negative number_value means that there is no position to set, and the slider is left where
    // it is.
    if (s.number_value >= 0)
        sweep_number->SetValue(s.number_value);
}

void reslice_view_page::changed()
{
    // Live mode closes both ways in, the controls on the page and the item in the menu.
    if (res->toggle_live->has_changed()) {
        const bool allowed = !res->toggle_live->read();
        Enable(allowed);
        frame.menu_bar->Enable(ID_VISUAL_RESLICE, allowed);
    }
    if (res->buf_frames->has_changed())
        replace_plane_of(entry);
    if (res->reslice_opacity->has_changed())
        show_reslice_opacity(opacity.slider, opacity.value_text);
    if (res->sweep_adjustment->has_changed())
        sweep_adjustment->SetValue(static_cast<int>(std::clamp<long>(res->sweep_adjustment->read(), 0, 100)));
    if (res->use_partitioning->has_changed())
        partitioning->SetValue(res->use_partitioning->read());
    if (res->use_single_sweep->has_changed())
        single_sweep->SetValue(res->use_single_sweep->read());
    // Runs on each call without testing what changed, because its answer depends on frames and
    // contours as well as on the two check boxes.
    update_sweep_controls();
    // Refilling puts the choice back on its first item, so the engine's crop is removed too;
    // otherwise the picture would keep a crop that the choice no longer shows.
    if (object_surfaces_changed()) {
        refill_crop_choice(crop);
        for_each_engine({entry}, [](reslice_internals& engine) { engine.set_crop_surface(crop_none); });
    }
}

void reslice_view_page::thickness_scrolled(const wxScrollEvent& event)
{
    reslice_internals* engine = reslice_engine(entry);
    if (engine == nullptr)
        return;
    // The text shows millimetres while the engine receives t itself, the value before that
    // conversion. The text follows the thumb during a drag; the engine waits for its release.
    const double t = slab_value_of_position(event.GetPosition());
    thickness.value_text->SetLabel(slider_value_text(slab_millimetres(t)));
    if (applies_slider_value(event))
        engine->set_thickness(t);
}

void reslice_view_page::opacity_scrolled(const wxScrollEvent& event)
{
    write_reslice_opacity(event.GetPosition(), opacity.value_text);
}

void reslice_view_page::width_scrolled(const wxScrollEvent& event)
{
    if (applies_slider_value(event))
        for_each_engine({entry}, [&event](reslice_internals& engine) { engine.set_width(event.GetPosition()); });
}

void reslice_view_page::height_scrolled(const wxScrollEvent& event)
{
    if (applies_slider_value(event))
        for_each_engine({entry}, [&event](reslice_internals& engine) { engine.set_height(event.GetPosition()); });
}

void reslice_view_page::sweep_adjustment_scrolled(const wxScrollEvent& event)
{
    // Written on each scroll event, also during a drag, unlike the width and height, which wait
    // for the release.
    res->sweep_adjustment->write(event.GetPosition());
}

void reslice_view_page::sweep_number_scrolled(const wxScrollEvent& event)
{
    // The slider counts sweeps from 1 and the resource from 0, so position 3 writes 2. Position 0,
    // where the slider stands while its range is 0 to 0, writes nothing, which keeps -1 out of the
    // resource.
    if (event.GetPosition() > 0)
        res->sweep_disp_number->write(event.GetPosition() - 1);
}

void reslice_view_page::partitioning_clicked()
{
    res->use_partitioning->write(partitioning->GetValue());
}

void reslice_view_page::single_sweep_clicked()
{
    res->use_single_sweep->write(single_sweep->GetValue());
}

void reslice_view_page::compounding_chosen()
{
    const int selection = compounding->GetSelection();
    // The index of the radio button is passed on unchanged, so the order of the buttons must agree
    // with the engine's numbering of its compounding modes.
    for_each_engine({entry}, [selection](reslice_internals& engine) { engine.set_compounding(selection); });
}

void reslice_view_page::faster_clicked()
{
    // The box asks for speed and the engine for interpolation, so the value is inverted: a ticked
    // box gives set_interpolate(false).
    const bool accurate = !faster->GetValue();
    for_each_engine({entry}, [accurate](reslice_internals& engine) { engine.set_interpolate(accurate); });
}

void reslice_view_page::crop_chosen()
{
    int value = crop_none;
    // With nothing selected the engine keeps its present crop; the initial crop_none is not sent.
    if (selected_crop(crop, value))
        for_each_engine({entry}, [value](reslice_internals& engine) { engine.set_crop_surface(value); });
}

void reslice_view_page::flip()
{
    for_each_engine({entry}, [](reslice_internals& engine) {
        // The normal and the constant are passed on together because they describe the plane only
        // as a pair. The centre and up point of the result are not used.
        const plane_placement plane = flipped_plane(plane_of(engine.description()));
        engine.set_normal(plane.normal, plane.plane_constant);
    });
}

void reslice_view_page::rotate_half_turn()
{
    for_each_engine({entry}, [](reslice_internals& engine) {
        // A half turn within the plane leaves its normal and constant as they are, so the up point
        // is all that is taken from the result.
        engine.set_up_point(rotated_half_turn(plane_of(engine.description())).up_point);
    });
}

void reslice_view_page::locate_to_frame()
{
    // This is the call replace_plane_of() makes after new frames, except that an entry without an
    // engine is not marked for placing here.
    for_each_engine({entry}, [](reslice_internals& engine) { engine.reset_plane(); });
}

void reslice_view_page::locate_for_minimum_voxels()
{
    for_each_engine({entry}, [this](reslice_internals& engine) {
        engine.locate_for_minimum_voxels();
        // The engine may have changed its size in the call above, so the sliders are set from its
        // description afterwards.
        width->SetValue(size_position(engine.description().width));
        height->SetValue(size_position(engine.description().height));
    });
}

void reslice_view_page::locate_to_landmarks()
{
    reslice_internals* engine = reslice_engine(entry);
    // The three name boxes have consecutive ids starting at ID_LANDMARKS_NAME_0.
    std::array<wxTextCtrl*, 3> boxes{landmark_name_box(frame, ID_LANDMARKS_NAME_0),
                                     landmark_name_box(frame, ID_LANDMARKS_NAME_0 + 1),
                                     landmark_name_box(frame, ID_LANDMARKS_NAME_0 + 2)};
    if (engine == nullptr)
        return;
    // All three boxes must exist and be editable before a name is read. If one of them fails the
    // test, the plane stays where it is.
    for (wxTextCtrl* box : boxes)
        if (box == nullptr || !box->IsEditable())
            return;
    const plane_placement plane =
        plane_through_landmarks(landmark_position(boxes[0]->GetValue()), landmark_position(boxes[1]->GetValue()),
                                landmark_position(boxes[2]->GetValue()), plane_of(engine->description()));
    engine->set_plane(plane.normal, plane.plane_constant, plane.centre, plane.up_point, true);
}

void reslice_view_page::save()
{
    const std::optional<image_save_target> target = ask_image_save_target(&frame, "Save reslice as");
    if (!target)
        return;
    // The engine is looked up after the dialog has closed, so no engine pointer is held while the
    // dialog is open.
    if (reslice_internals* engine = reslice_engine(entry))
        engine->reslice_file_name_chosen(target->path, target->type);
}

void reslice_view_page::create_engine(wxSize lower_area)
{
    // A second call while the engine exists must not make another one for the same entry.
    if (reslice_engine(entry) != nullptr)
        return;
    // Set once the first engine has been made, and not cleared here, so the size of the lower area
    // is used once in the life of the page. The zero sizes ask for the entry's own size.
    if (sized_from_screen_) {
        new reslice_internals(entry, 0, 0);  // attaches itself to the entry, which owns it
        return;
    }
    const auto [w, h] = first_use_reslice_size(lower_area.x, lower_area.y);
    new reslice_internals(entry, w, h);
    // The sliders take the same size as the new engine, since they were set in the constructor
    // from what the entry held then.
    width->SetValue(w);
    height->SetValue(h);
    sized_from_screen_ = true;
}
