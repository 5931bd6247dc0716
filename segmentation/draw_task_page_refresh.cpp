// The Draw page's change procedure: rows, choices, enabled states, the current object's
// volume, area, perimeter, centre and mean value, the sweep boundaries and the threshold rows,
// each updated only when what it shows changed in the current pass.
#include "app/control_ids.h"
#include "segmentation/draw_task_page.h"
#include "segmentation/draw_page_states.h"

#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/object_measurements.h"
#include "segmentation/planimetry.h"
#include "segmentation/surface_measure_services.h"
#include "views/globcmap.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <initializer_list>

namespace {

// Takes base pointers so that one list can mix resources of different value types.
bool any_changed(std::initializer_list<const base_res_t*> resources)
{
    return std::any_of(resources.begin(), resources.end(), [](const base_res_t* r) { return r->has_changed(); });
}

// The pixel scales and the position and angle values. A change in one of them makes refresh
// recompute the volumes and rebuild the sweep boundaries.
bool calibration_changed()
{
    return any_changed({res->xscale, res->yscale, res->xtrans, res->ytrans, res->ztrans, res->azimuth, res->elevation,
                        res->roll});
}

contour_object* objects()
{
    return res->object->current_value();
}

// Returns null both for an object number out of range and for an object without a surface, so
// callers need a single test.
surface_interp* surface_of(long object)
{
    return object >= 0 && object < draw_page_row_limit ? res->surface(static_cast<int>(object))->current_value()
                                                       : nullptr;
}

// An object counts as used while it has contours or a surface, so one whose contours are gone but
// whose surface remains is still used. The range test comes first because it guards the array
// access after it.
bool is_used(long object)
{
    return object >= 0 && object < draw_page_row_limit &&
           (!objects()[object].frames.empty() || surface_of(object) != nullptr);
}

// The clamp lets callers index the object array without a check of their own, even when the
// resource holds -1 or a number past the limit.
long current_object()
{
    return std::clamp<long>(res->current_object->current_value(), 0, draw_page_row_limit - 1);
}

// Finds the current object's contours on the frame being displayed, or null if it has none there.
// The pointer leads into the object's own list, so look it up again after anything that may alter
// that list.
frame_contours* current_entry()
{
    const long frame = res->buf_current_frame->current_value();
    for (frame_contours& entry : objects()[current_object()].frames)
        if (entry.frame == frame)
            return &entry;
    return nullptr;
}

// Skips an unchanged text, since the change procedure comes here often and setting a label causes
// needless repainting.
void set_label(wxStaticText* text, const wxString& label)
{
    if (text->GetLabel() != label)
        text->SetLabel(label);
}

void update_find_contours(draw_task_page& page)
{
    // n entries give positions 0 to n - 1, and no entries give the single position 0.
    const int n = static_cast<int>(objects()[current_object()].frames.size());
    const int last = std::max(n - 1, 0);
    if (page.find_contours->GetMax() != last || page.find_contours->GetMin() != 0) {
        // Runs before the range shrinks. Going from 8 entries to 3, a slider at 5 returns to 0
        // because 5 >= 2, while one at 1 stays. Going from 3 to 8, position 2 stays because 2 < 7.
        if (page.find_contours->GetValue() >= n - 1)
            page.find_contours->SetValue(0);
        page.find_contours->SetRange(0, last);
    }
}

// Writes CURRENT_MAX_OBJECTS and rebuilds the rows when the objects in use need another count.
bool update_row_count(draw_task_page& page)
{
    int highest_used = 0;
    // Scans from the top so that the first used object found is the highest. The result is one
    // more than its index, which leaves 0 to mean that none is used.
    for (int i = draw_page_row_limit - 1; i >= 0; --i)
        if (is_used(i)) {
            highest_used = i + 1;
            break;
        }
    std::array<bool, draw_page_row_limit> renamed{};
    // A name counts as changed by the user if it does not begin with "Object ", and this includes
    // an empty name.
    for (int i = 0; i < draw_page_row_limit; ++i)
        renamed[static_cast<std::size_t>(i)] = !objects()[i].name.StartsWith("Object ");
    const long shown = res->current_max_objects->current_value();
    const long rows = object_rows_wanted(highest_used, shown, renamed);
    // If the current object is on a row about to disappear, object 0 becomes current first, so the
    // selection does not point past the shortened list.
    if (rows < shown && res->current_object->current_value() >= rows)
        res->current_object->write(0);
    if (rows == shown)
        return false;
    // The rows are built from the argument and not from the resource, so both get the same value
    // here. Returning true makes refresh run update_rows, which relists the names in the choices.
    res->current_max_objects->write(rows);
    page.build_object_rows(rows);
    return true;
}

void update_volumes(draw_task_page& page, bool recompute)
{
    // When just the current object changed, the stored volumes are still valid and are shown
    // without measuring again.
    if (recompute)
        refresh_planimetry_volumes();
    const long c = current_object();
    // An unused object shows dashes, so that it cannot be mistaken for a measured volume of zero.
    if (!is_used(c)) {
        set_label(page.volume_text, "Volume: ---.--- ml");
        return;
    }
    // The volume stored with the object comes first and the surface's volume fills in when that is
    // 0. A stored 12.5 beside a surface of 11.9 shows 12.500; a stored 0 shows 11.900.
    double v = objects()[c].volume;
    if (surface_interp* surface = surface_of(c)) {
        const surface_measure_services& services = installed_surface_measure_services();
        const double surface_volume = services.volume ? services.volume(surface) : 0;
        if (v == 0 || surface_volume < 0.0001)
            v = surface_volume;
    }
    set_label(page.volume_text, wxString::Format("Volume: %.3lf ml", v));
}


// Lists the names of the first `rows` objects.
void list_object_names(wxChoice* choice, long rows)
{
    // Clearing also drops the selection, so callers must set it again afterwards.
    choice->Clear();
    for (long j = 0; j < rows; ++j)
        choice->Append(objects()[j].name);
}
void update_rows(draw_task_page& page)
{
    page.Freeze();
    // Rows past rows_built hold null pointers, so the loop must not reach them.
    const long rows = std::min<long>(page.rows_built, draw_page_row_limit);
    for (long j = 0; j < rows; ++j) {
        const contour_object& object = objects()[j];
        draw_task_page::object_row& row = page.rows[static_cast<std::size_t>(j)];
        // Controls are written just when they differ, which leaves the caret alone in a field that
        // is already right. ChangeValue, unlike SetValue, sends no text event, so the update is
        // not taken for typing.
        if (row.name->GetValue() != object.name)
            row.name->ChangeValue(object.name);
        const wxColour colour = colour_of(object);
        if (row.colour->GetColour() != colour)
            row.colour->SetColour(colour);
        // The comparison is between texts, at one decimal. A stored 0.5 matches a field that reads
        // "0.5", but not one that reads "0.50", which is rewritten.
        const wxString opacity = wxString::Format("%3.1lf", object.opacity);
        if (row.opacity->GetValue() != opacity)
            row.opacity->ChangeValue(opacity);
        if (row.cap->GetValue() != object.cap)
            row.cap->SetValue(object.cap);
    }
    list_object_names(page.current_object, rows);
    page.current_object->SetSelection(static_cast<int>(res->current_object->current_value()));
    // The Landmarks page's object choice keeps its object while it is still listed.
    if (auto* curve_object = dynamic_cast<wxChoice*>(page.GetParent()->FindWindow(ID_CURVE_OBJECT))) {
        // Read before the list is cleared, as clearing loses it. A selection of -1, or one past
        // the new last row, becomes the first object.
        const int kept = curve_object->GetSelection();
        list_object_names(curve_object, rows);
        curve_object->SetSelection(kept >= 0 && kept < rows ? kept : 0);
    }
    page.Thaw();
}

void update_delete_buttons(draw_task_page& page)
{
    page.Freeze();
    // Stops at rows_built because the `remove` pointers beyond it are null.
    for (long j = 0; j < page.rows_built; ++j)
        page.rows[static_cast<std::size_t>(j)].remove->Enable(is_used(j));
    page.Thaw();
}

// `unmeasured`: the entry's area was unknown when the pass began, before the volumes step
// measured it, so this is its first measurement since its contours changed.
void update_current_frame(draw_task_page& page, bool unmeasured)
{
    // Looked up afresh because the volumes step may have run since refresh first found the entry.
    frame_contours* entry = current_entry();
    if (entry == nullptr) {
        set_label(page.area_text, "Area: ---.--- sq mm");
        set_label(page.perimeter_text, "Perimeter: ---.--- mm");
        return;
    }
    const double xscale = res->xscale->current_value();
    const double yscale = res->yscale->current_value();
    // The mean is worked out for a newly measured entry or one whose area is still unknown. Other
    // passes, such as a move to a frame already measured, leave the status text as it is. Nothing
    // is written when no mean is available.
    if (unmeasured || entry->area < 0) {
        double mean = 0;
        if (contour_mean_value(*entry, mean)) {
            res->alert_string->write(statistics_message(*entry, mean));
        }
    }
    // A negative area means not measured. Otherwise the area is in pixels and the scales act as
    // centimetres per pixel, hence the factor 100: 2000 pixels at 0.01 by 0.01 give 20.000 sq mm.
    if (entry->area < 0)
        set_label(page.area_text, "Area: ---.--- sq mm");
    else
        set_label(page.area_text, wxString::Format("Area: %.3lf sq mm", entry->area * 100 * xscale * yscale));
    // The ratio of the scales corrects for pixels that are not square, so the length is in units
    // of pixel width and one factor, 10 * xscale, turns it into mm: 300 at 0.01 gives 30.000. The
    // test for zero avoids a division by zero.
    const double length = xscale != 0 ? contour_length(*entry, yscale / xscale) : 0;
    set_label(page.perimeter_text, wxString::Format("Perimeter: %.3lf mm", length * 10 * xscale));
}

// Called on every refresh without a test for changes, since these states depend on objects,
// surfaces, frames and the isocentre together.
void update_states_and_centre(draw_task_page& page)
{
    bool any_used = false;
    for (long j = 0; j < res->current_max_objects->current_value() && !any_used; ++j)
        any_used = is_used(j);
    page.update_all->Enable(any_used);
    page.save_all->Enable(any_used);
    const long c = current_object();
    page.update->Enable(is_used(c));
    page.save->Enable(is_used(c));
    page.find_contours->Enable(!objects()[c].frames.empty());
    // The same condition as in build_current_selection; keep the two alike.
    page.import->Enable(res->pos_rec->current_value() && res->buf_frames->current_value() != 0);
    surface_interp* surface = surface_of(c);
    const surface_measure_services& services = installed_surface_measure_services();
    // Empty when the object has no surface or no centroid service is installed, and also when the
    // service itself finds none.
    const std::optional<point3> centroid =
        surface != nullptr && services.centroid ? services.centroid(surface) : std::nullopt;
    if (centroid) {
        // The centre is shown relative to the isocentre pose, not in the coordinates of the
        // surface. The factor 10 below turns centimetres into mm, so 1.25 shows as 12.5.
        const mtx isocentre = mtx_from_pose(
            res->isocentre_xtrans->current_value(), res->isocentre_ytrans->current_value(),
            res->isocentre_ztrans->current_value(), res->isocentre_azimuth->current_value(),
            res->isocentre_elevation->current_value(), res->isocentre_roll->current_value());
        const point3 p = mtx_transform_point(isocentre, *centroid);
        set_label(page.centre_text, wxString::Format("Centre: (%.1lf, %.1lf, %.1lf) mm", 10 * p.x, 10 * p.y, 10 * p.z));
    } else {
        set_label(page.centre_text, "Centre: (---.-, ---.-, ---.-) mm");
    }
    // Find is enabled under the same condition that puts numbers in the centre text.
    page.find->Enable(centroid.has_value());
}

// Copies resource values into controls whose change has no further effect on the page. "Automate
// using zoom" is handled in refresh instead, because it also changes which controls are enabled.
void follow_resources(draw_task_page& page)
{
    if (res->jump_thresh->has_changed())
        page.join_gaps->SetValue(static_cast<int>(res->jump_thresh->current_value()));
    if (res->simplify_thresh->has_changed())
        page.accuracy->SetValue(static_cast<int>(res->simplify_thresh->current_value()));
    const std::pair<wxCheckBox*, bool_res_t*> checks[] = {{page.connect_objects, res->surface_connect_objects},
                                                         {page.connect_holes, res->surface_connect_holes},
                                                         {page.cover, res->surface_cover},
                                                         {page.segment_connected, res->segment_connected},
                                                         {page.segment_ridges, res->segment_ridges}};
    for (const auto& [check, resource] : checks)
        if (resource->has_changed())
            check->SetValue(resource->current_value());
}

} // namespace

// An object not given its colour yet shows black: the picker cannot show "no colour".
wxColour colour_of(const contour_object& object)
{
    const object_colour c = object.colour.value_or(object_colour{});
    return wxColour(c.red, c.green, c.blue, c.alpha);
}

void tint_current_object_buttons(draw_task_page& page)
{
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const object_colour c = objects()[current_object()].colour.value_or(object_colour{});
    // The mean is taken per channel with integer division: red 255 over a face of 240 gives 247.
    // The face colour keeps the tint pale, and alpha is fixed at 255 whatever the object's own
    // alpha.
    const wxColour tint((c.red + face.Red()) / 2, (c.green + face.Green()) / 2, (c.blue + face.Blue()) / 2, 255);
    for (wxButton* button : {page.import, page.update, page.save, page.find})
        button->SetBackgroundColour(tint);
}

void show_threshold_lines(draw_task_page& page)
{
    const bool doppler = res->buf_doppler->current_value();
    const bool binary = res->cmap_binary->current_value();
    // The grid holds seven pairs of label and slider. Items 0 to 5 are the three grey pairs and
    // items 6 to 13 the red and blue ones. Showing or hiding does not lay the grid out again;
    // refresh does that afterwards.
    for (std::size_t item = 0; item < 14; ++item)
        page.threshold_grid->Show(item, doppler ? item >= 6 : item < 6);
    // Here the index counts sliders and not grid items, so the split is at 3 instead of 6. Sliders
    // of the hidden format are disabled too.
    for (std::size_t k = 0; k < page.thresholds.size(); ++k)
        page.thresholds[k]->Enable(binary && (doppler ? k >= 3 : k < 3));
}

void enable_segmentation_controls(draw_task_page& page)
{
    const bool binary = res->cmap_binary->current_value();
    for (wxWindow* control : std::initializer_list<wxWindow*>{page.segment_regions, page.segment_every,
                                                              page.segment_connected, page.segment_ridges,
                                                              page.threshold_by_zoom})
        control->Enable(binary);
    // With automation on, the gap and accuracy sliders are disabled, but the "Automate using zoom"
    // box stays enabled so that it can be switched off again.
    const bool by_hand = binary && !res->thresh_by_zoom->current_value();
    page.join_gaps->Enable(by_hand);
    page.accuracy->Enable(by_hand);
}

// Tries strain first, then 16-bit DICOM values, and falls back to the plain mean.
wxString statistics_message(const frame_contours& entry, double m)
{
    if (res->rf_display->current_value() == 3) {
        // The mean is limited to 0 to 255 before the cast, so the lookup receives a valid 8-bit
        // level. A result of -1 marks a level with no strain value.
        const double s = globcmap_t::scale_value(static_cast<int>(std::clamp(m, 0.0, 255.0)));
        if (s == -1)
            return "Strain unknown within this object";
        const double range = res->strain_norm_range->current_value();
        // Absolute strain is signed, with s = 0.5 as zero: s = 0.75 and a range of 2 give (1.5 -
        // 1) * 2 = 1 %. The normalised form below starts at zero instead, and the same values give
        // 1.5.
        if (res->rf_strain_display->current_value() == 1 || res->strain_normalise->current_value() == 10)
            return wxString::Format("Absolute strain is %0.4f%% within this object", (2 * s - 1) * range);
        return wxString::Format("Normalised strain is %0.4f within this object", s * range);
    }
    // The tests run left to right, so the frame buffer is not used while it is null. The frame
    // asked about is the entry's own, not the one on display.
    const bool sixteen_bit = res->buf_dicom->current_value() && frame_buffer != nullptr &&
                             frame_buffer->imagecp(entry.frame).data16() != nullptr;
    if (sixteen_bit) {
        // A linear rescale to Hounsfield units: slope 1, intercept -1000 and a mean of 1040 give
        // 40 HU.
        const double hu = res->dicom_hum->current_value() * m + res->dicom_hub->current_value();
        const double scale = res->dicom_bmd_scale->current_value();
        // 40 HU with offset 0 and scale 0.8 gives a density of 50. Offset 0 with scale 1 leaves
        // the value as it was, which the test below takes as no density calibration.
        const double density = (hu - res->dicom_bmd_offset->current_value()) / scale;
        // A scale of 0 or not a number gives no density: Hounsfield units alone then.
        if (density == hu || !std::isfinite(density))
            return wxString::Format("Average data value is %.0f HU within this object", hu);
        return wxString::Format("Average data value is %.0f HU, %.0f mg/cm^3 within this object", hu, density);
    }
    return wxString::Format("Average data value is %0.4f within this object", m);
}

// The steps run in a fixed order: rows, volumes, row contents, the current frame's measurements,
// boundaries, enabled states and finally layout. Later steps rely on earlier ones, so take care
// when moving one.
void draw_task_page::refresh()
{
    // These flags are read once, before the steps below write resources of their own.
    const bool object_changed = res->object_flag->has_changed();
    const bool contours_changed = res->cont->has_changed();
    const bool frames_changed = res->buf_frames->has_changed();
    const bool current_changed = res->current_object->has_changed();
    const frame_contours* entry = current_entry();
    const bool entry_unmeasured = entry != nullptr && entry->area < 0;
    // Inside this method `current_object` is the choice control, which hides the helper function
    // of the same name above.
    if (current_changed)
        current_object->SetSelection(static_cast<int>(res->current_object->current_value()));
    if (current_changed || contours_changed || object_changed)
        update_find_contours(*this);
    bool rebuilt = false;
    // Comes before the volumes and the measurements because it can make object 0 current, and they
    // should then describe that object.
    if (object_changed || frames_changed || contours_changed)
        rebuilt = update_row_count(*this);
    const bool recompute = object_changed || contours_changed || frames_changed || calibration_changed();
    if (recompute || current_changed)
        update_volumes(*this, recompute);
    // A change of contours alone does not alter names or colours, so it leads here just when it
    // also changed the number of rows.
    if (rebuilt || object_changed || frames_changed)
        update_rows(*this);
    // Must follow the row count step, as newly created Delete buttons start out enabled.
    if (object_changed || frames_changed || contours_changed)
        update_delete_buttons(*this);
    if (object_changed || frames_changed || current_changed)
        tint_current_object_buttons(*this);
    // Area and perimeter depend on the two pixel scales but not on position or angles, so those
    // are not tested here.
    if (object_changed || contours_changed || frames_changed || current_changed || res->buf_current_frame->has_changed() ||
        res->xscale->has_changed() || res->yscale->has_changed())
        update_current_frame(*this, entry_unmeasured);
    if (calibration_changed() || frames_changed ||
        any_changed({res->sweep_adjustment, res->sweeps_flag, res->use_partitioning, res->sweep_disp_number,
                     res->use_single_sweep})) {
        // The boundaries are rebuilt before dividing_planes is written, so that whatever responds
        // to the write finds the new ones.
        res->sweeps->current_value()->build_boundaries();
        res->dividing_planes->write();
    }
    update_states_and_centre(*this);
    if (res->buf_doppler->has_changed() || res->cmap_binary->has_changed()) {
        Freeze();
        show_threshold_lines(*this);
        // The panel remembers its best size from the rows shown before. Without this, the page
        // layout below would still reserve the height of the other image format.
        threshold_grid->GetContainingWindow()->InvalidateBestSize();
        threshold_grid->Layout();
        Thaw();
    }
    follow_resources(*this);
    if (res->thresh_by_zoom->has_changed() || res->cmap_binary->has_changed()) {
        threshold_by_zoom->SetValue(res->thresh_by_zoom->current_value());
        enable_segmentation_controls(*this);
    }
    // Works outwards: first the grid, then the page, then the scrolled area, whose size depends on
    // the result of both.
    rows_grid->Layout();
    Layout();
    FitInside();
    Refresh();
}
