// The main window's handlers of the Draw page: the object rows, the current object, saving
// surfaces and measurements, the surface and compounding settings, and the thresholds.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "segmentation/cortical_surface_loss.h"
#include "segmentation/curve_set.h"
#include "segmentation/draw_task_page.h"
#include "segmentation/landmarks.h"
#include "segmentation/surface_measure_services.h"
#include "segmentation/surface_saving.h"
#include "surfaces/wrl_object.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicdlg.h>
#include <wx/clrpicker.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <optional>

namespace {

// Watched by the page's change procedure.
std::vector<base_res_t*> draw_page_resources()
{
    // CreateDrawTaskPage attaches one listener to everything in this list, so a control that
    // mirrors a resource follows outside changes only if that resource is listed. The surfaces are
    // added row by row up to the same limit that valid_row uses.
    std::vector<base_res_t*> watched = {
        res->surface_connect_objects, res->surface_connect_holes, res->surface_cover,  res->buf_current_frame,
        res->current_object,          res->cmap_binary,           res->buf_doppler,    res->segment_connected,
        res->segment_ridges,          res->jump_thresh,           res->simplify_thresh, res->thresh_by_zoom};
    for (int i = 0; i < draw_page_row_limit; ++i)
        watched.push_back(res->surface(i));
    for (base_res_t* r : std::initializer_list<base_res_t*>{
             res->buf_frames, res->pos_rec, res->object_flag, res->cont, res->xscale, res->yscale, res->xtrans,
             res->ytrans, res->ztrans, res->azimuth, res->elevation, res->roll, res->sweeps_flag, res->sweep_adjustment,
             res->use_partitioning, res->sweep_disp_number, res->use_single_sweep})
        watched.push_back(r);
    return watched;
}

contour_object& object_record(int i)
{
    return res->object->current_value()[i];
}

bool valid_row(int i)
{
    // Row handlers get their index by subtracting a first id from the event's id, so the result
    // has to be checked before it indexes the object array or the surfaces.
    return i >= 0 && i < draw_page_row_limit;
}

void raise_object_and_contours()
{
    // Both writes are queued without running change procedures, and the last call commits them
    // together with whatever was queued before, such as the null that release_object_surface
    // leaves pending. Callers therefore make their other changes first and call this last.
    res->object_flag->write_no_changeprocs();
    res->cont->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
}

bool has_surface_landmark(int i)
{
    // Index 0 asks for the first landmark on surface i, so success means there is at least one.
    // The position found is not used here.
    landmarks::position_t found;
    return res->landmarks->current_value()->nth_on_surface(0, i, found);
}

bool has_curve(int i)
{
    const std::vector<surface_curve>& curves = res->curve->current_value()->curves;
    return std::any_of(curves.begin(), curves.end(), [i](const surface_curve& c) { return c.object == i; });
}

// The folder of the data file, where the save and import dialogs start.
wxString data_folder()
{
    return res->ascii_filename->current_value().GetPath(wxPATH_GET_VOLUME);
}

// Writes a long resource only when the value is new.
void write_if_new(long_res_t* resource, long value)
{
    // The write is skipped only when the current and the pending value both match. With 5 current
    // and 7 queued, a request for 5 is still written, as otherwise the queued 7 would win.
    if (value != resource->current_value() || value != resource->pending_value())
        resource->write(value);
}

void write_if_new(bool_res_t* resource, bool value)
{
    if (value != resource->current_value() || value != resource->pending_value())
        resource->write(value);
}

// The page's flags that mark surfaces stale until the next update.
void mark_surface_settings_changed(const MainFrame& frame)
{
    // updated_surface reads this flag and rebuilds when it is set; finish_surface_update clears
    // it. Without a Draw page nothing is recorded.
    if (draw_task_page* draw = draw_task_page::of(frame))
        draw->surface_settings_changed = true;
}

void mark_compounding_changed(const MainFrame& frame)
{
    // Set alone, this flag lets updated_surface keep the existing surface and only apply new
    // compounding. If the surface settings changed too, the rebuild takes precedence.
    if (draw_task_page* draw = draw_task_page::of(frame))
        draw->compounding_changed = true;
}

// A model file to import and how to read it.
struct model_file {
    wxString path;
    bool ply = false;
};

// A script names the file in RES_SCRIPT_RESULTS_NAME; only a ".ply" ending reads it as PLY.
std::optional<model_file> model_file_of_script()
{
    const wxString path = res->script_results_name->current_value();
    // The comparison is case-sensitive, so a path ending in ".PLY" goes to the VRML parser.
    return model_file{path, path.EndsWith(".ply")};
}

// The dialog's filter decides the format, whatever the file's extension.
std::optional<model_file> chosen_model_file(wxWindow* parent)
{
    wxFileDialog dialog(parent, "Open wrl file", data_folder(), wxEmptyString, "VRML file|*.wrl|PLY file|*.ply|All files|*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    // Filter indices count from 0 in the order of the wildcard string, so 1 is PLY. Both the VRML
    // entry (0) and "All files" (2) lead to the VRML parser.
    return model_file{dialog.GetPath(), dialog.GetFilterIndex() == 1};
}

bool read_imported_model(const model_file& file)
{
    // The file is parsed into the object held by the resource, and the caller learns only whether
    // that worked. A missing model object counts as a failed read.
    wrl_object* model = res->wrl_object->current_value();
    return model != nullptr && (file.ply ? model->parse_ply_file(file.path) : model->parse_wrl_file(file.path));
}

int selection_of(const wxChoice* choice)
{
    // wxChoice reports -1 when nothing is selected; that and a missing control both become the
    // first entry, 0.
    return choice ? std::max(choice->GetSelection(), 0) : 0;
}

// A cut lies in the frame when every point is within a frame's size beyond its edges.
bool cut_within_frame(const contour& cut)
{
    const double w = static_cast<double>(res->buf_width->current_value());
    const double h = static_cast<double>(res->buf_height->current_value());
    // For a frame 640 wide, x may run from -640 to 1280. One point beyond the limits rejects the
    // whole cut, and a cut of fewer than two points is rejected as well.
    return cut.points.size() >= 2 && std::all_of(cut.points.begin(), cut.points.end(), [w, h](const point2& p) {
               return p.x >= -w && p.x <= 2 * w && p.y >= -h && p.y <= 2 * h;
           });
}

// Files the cuts of every recorded frame's plane with the surface as the object's contours;
// the number kept.
int add_surface_cuts(contour_object& object, surface_interp* surface)
{
    const surface_measure_services& services = installed_surface_measure_services();
    // Without the service the result is 0, which OnImportSurface reports just as it does a surface
    // that misses the data.
    if (!services.plane_contour)
        return 0;
    int kept = 0;
    const long frames = res->buf_frames->current_value();
    for (long f = 0; f < frames; ++f) {
        // The caller owns the returned cuts, and they are freed at the end of each pass. A frame
        // with no result is skipped without ending the loop.
        const std::unique_ptr<frame_contours> cuts = services.plane_contour(surface, static_cast<int>(f), 0.1);
        if (!cuts)
            continue;
        for (const contour& cut : cuts->contours)
            if (cut_within_frame(cut)) {
                // Cuts are added to whatever the object already holds, so the caller has to clear
                // it first if only the new surface's contours should remain.
                object.add_contour(static_cast<std::int32_t>(f), cut);
                ++kept;
            }
    }
    return kept;
}

// The question asked before a cortical layer built from a surface is lost.
ok_cancel_question cortical_question(wxWindow* parent)
{
    return [parent](const wxString& question) {
        // Any answer other than OK, including closing the box, counts as a refusal.
        return wxMessageBox(question, "Cortical Surface Found", wxOK | wxCANCEL, parent) == wxOK;
    };
}

constexpr long surface_progress_style =
    wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME;

// An object is used when it has contours or a surface.
bool object_used(int i)
{
    return !object_record(i).frames.empty() || res->surface(i)->current_value() != nullptr;
}

surface_build_settings surface_settings(const draw_task_page* draw)
{
    surface_build_settings s;
    s.step = surface_resolution_step(draw ? draw->resolution->GetSelection() : -1);
    s.strength = selection_of(draw ? draw->strength : nullptr);
    s.smoothing = selection_of(draw ? draw->smoothing : nullptr);
    // The two options are packed into one number: neither gives 0, objects alone 1, holes alone 2,
    // both 3.
    s.connection = (res->surface_connect_objects->current_value() ? 1 : 0) + (res->surface_connect_holes->current_value() ? 2 : 0);
    s.cover = res->surface_cover->current_value();
    return s;
}

void give_compounding(surface_interp* surface, const draw_task_page* draw)
{
    const surface_measure_services& services = installed_surface_measure_services();
    // A null surface is accepted because updated_surface passes on the result of a build, which
    // may be null.
    if (!surface || !draw || !services.set_compounding)
        return;
    // The slider position is multiplied by the mean of the x and y scales: position 10 with scales
    // 0.02 and 0.04 gives 10 * 0.06 * 0.5 = 0.3.
    const double depth = draw->compounding_depth->GetValue() * (res->xscale->current_value() + res->yscale->current_value()) * 0.5;
    services.set_compounding(surface, depth, std::max(draw->compounding_type->GetSelection(), 0));
}

// Object i's surface after an update: kept when only the compounding changed, else built anew
// from its contours (or as the layer it was) under `progress`; null when nothing is enclosed.
surface_interp* updated_surface(int i, const surface_build_settings& settings, wxProgressDialog* progress,
                                const draw_task_page* draw)
{
    surface_interp* old = res->surface(i)->current_value();
    const surface_measure_services& services = installed_surface_measure_services();
    // Reuse needs an existing surface, a page, changed compounding and unchanged surface settings.
    // With neither flag set the code goes on to rebuild, so two updates in a row build twice.
    if (old && draw && draw->compounding_changed && !draw->surface_settings_changed) {
        give_compounding(old, draw);
        return old;
    }
    // The source is read while the old surface still exists, so a derived layer can be built as a
    // layer again; -1 means there is no source. For this reason the caller must not release the
    // old surface before this function returns.
    const int source = old && services.derived_from ? services.derived_from(old) : -1;
    surface_interp* fresh = services.build ? services.build(settings, i, progress, source) : nullptr;
    give_compounding(fresh, draw);
    return fresh;
}

// Publishes the surface and releases the one it replaces.
void replace_surface(int i, surface_interp* surface)
{
    surface_interp* old = res->surface(i)->current_value();
    res->surface(i)->write(surface);
    // updated_surface hands back the same pointer when only the compounding changed, and
    // destroying it then would free the surface just published. A null replacement still frees the
    // old one.
    if (old && old != surface)
        late_bound_delete<surface_interp>::destroy(old);
}

void recolour_surface(int i, const draw_task_page* draw)
{
    surface_interp* surface = res->surface(i)->current_value();
    if (!surface)
        return;
    give_compounding(surface, draw);
    const surface_measure_services& services = installed_surface_measure_services();
    if (services.colour_thickness_map)
        services.colour_thickness_map(surface, static_cast<int>(res->thickness_disp_map->current_value()));
    // The pointer is the same as before; writing it again tells the listeners that the surface's
    // contents have changed.
    res->surface(i)->write(surface);
}

void finish_surface_update(draw_task_page* draw)
{
    // The flags are cleared after the builds because updated_surface reads them. An update refused
    // at the cortical question returns before this point and leaves them set for the next attempt.
    if (draw) {
        draw->surface_settings_changed = false;
        draw->compounding_changed = false;
    }
    res->object_flag->write();
}

} // namespace

void MainFrame::CreateDrawTaskPage(wxNotebook* notebook)
{
    // The pointer is not kept: handlers find the page through draw_task_page::of and have to cope
    // with getting null.
    new draw_task_page(notebook, *this);
    // One listener serves all the resources, so it has to live as long as any of them may still
    // call it.
    auto* listener = page_listeners.adopt(new pmf_functor<MainFrame>(this, &MainFrame::DrawPageChanged));
    for (base_res_t* resource : draw_page_resources())
        resource->add_proc(listener);
}

void MainFrame::DrawPageChanged()
{
    if (draw_task_page* draw = draw_task_page::of(*this))
        draw->refresh();
}

void MainFrame::OnCurrentObject(wxCommandEvent& event)
{
    if (res->in_script->current_value()) {
        wxCommandEvent select;
        OnTaskDraw(select);
    }
    res->current_object->write(event.GetSelection());
}

void MainFrame::OnObjectColour(wxColourPickerEvent& event)
{
    // The row is coded in the control's id: the first id plus 3 is row 3.
    const int i = event.GetId() - ID_OBJECT_COLOUR_FIRST;
    if (!valid_row(i))
        return;
    const wxColour c = event.GetColour();
    object_record(i).colour = object_colour{c.Red(), c.Green(), c.Blue(), c.Alpha()};
    res->object_flag->write();
}

void MainFrame::OnObjectName(wxCommandEvent& event)
{
    draw_task_page* draw = draw_task_page::of(*this);
    const int i = event.GetId() - ID_OBJECT_NAME_FIRST;
    if (!valid_row(i) || draw == nullptr || draw->rows[i].name == nullptr)
        return;
    object_record(i).name = draw->rows[i].name->GetValue();
    res->object_flag->write();
}

void MainFrame::OnObjectOpacity(wxCommandEvent& event)
{
    draw_task_page* draw = draw_task_page::of(*this);
    const int i = event.GetId() - ID_OBJECT_OPACITY_FIRST;
    if (!valid_row(i) || draw == nullptr || draw->rows[i].opacity == nullptr)
        return;
    // The parsed number is stored in full, but the box shows it to one decimal, so a stored 0.46
    // reads "0.5". ChangeValue sends no text event, unlike SetValue, so rewriting the box does not
    // bring control back to this handler.
    const double opacity = parse_opacity(draw->rows[i].opacity->GetValue());
    object_record(i).opacity = opacity;
    draw->rows[i].opacity->ChangeValue(wxString::Format("%3.1lf", opacity));
    res->object_flag->write();
}

void MainFrame::OnObjectCap(wxCommandEvent& event)
{
    const int i = event.GetId() - ID_OBJECT_CAP_FIRST;
    if (!valid_row(i))
        return;
    object_record(i).cap = event.IsChecked();
    res->object_flag->write();
}

void MainFrame::OnObjectDelete(wxCommandEvent& event)
{
    const int i = event.GetId() - ID_OBJECT_DELETE_FIRST;
    if (!valid_row(i))
        return;
    const ok_cancel_question ask = cortical_question(this);
    contour_object& object = object_record(i);
    surface_interp* surface = res->surface(i)->current_value();
    // With no contours there is nothing to choose from, so the menu is skipped and only a surface,
    // if there is one, is removed. A true result from the confirmation means the user cancelled,
    // hence the negation.
    if (object.frames.empty()) {
        if (surface != nullptr && !confirm_cortical_surface_loss(i, ask)) {
            release_object_surface(i);
            raise_object_and_contours();
        }
        return;
    }
    enum { all_contours, frame_contours_only, surface_only, surface_landmarks, surface_curves };
    wxArrayString texts;
    std::vector<int> actions;
    // Texts and actions grow together, so a list position leads to the right action although some
    // entries are optional. With curves but no surface or landmarks, position 2 is surface_curves.
    const auto offer = [&](int action, const char* text) {
        texts.Add(text);
        actions.push_back(action);
    };
    offer(all_contours, "Delete all contours in this object");
    offer(frame_contours_only, "Only delete contours in the current frame");
    if (surface != nullptr)
        offer(surface_only, "Delete surface but not the original contours");
    if (has_surface_landmark(i))
        offer(surface_landmarks, "Delete all landmarks on this surface");
    if (has_curve(i))
        offer(surface_curves, "Delete all curves on this surface");
    wxSingleChoiceDialog dialog(this, "What do you want to do with these contours?", "Contour group operation", texts);
    dialog.SetSelection(0);
    // The cortical question follows only after OK in the menu, and both come before any change to
    // this object, so cancelling at either leaves its contours and surface as they were.
    if (dialog.ShowModal() != wxID_OK || confirm_cortical_surface_loss(i, ask))
        return;
    // The clamp turns a selection of -1 into the first entry and keeps the index inside the
    // actions, which always hold at least the first two.
    const int choice = actions.at(static_cast<std::size_t>(std::clamp(dialog.GetSelection(), 0, int(actions.size()) - 1)));
    switch (choice) {
    case all_contours:
        object.clear();
        break;
    case frame_contours_only: {
        const long frame = res->buf_current_frame->current_value();
        const auto entry = std::find_if(object.frames.begin(), object.frames.end(),
                                        [frame](const frame_contours& e) { return e.frame == frame; });
        if (entry != object.frames.end() && !entry->contours.empty())
            entry->clear();
        break;
    }
    case surface_landmarks: {
        landmarks& list = *res->landmarks->current_value();
        landmarks::position_t found;
        // An erase can invalidate positions, so each pass looks up the first remaining landmark
        // afresh until none is left.
        while (list.nth_on_surface(0, i, found))
            list.entries.erase(found);
        // This signal is only queued, as is the one for curves below; raise_object_and_contours
        // commits them at the end of the handler.
        res->landmark->write_no_changeprocs();
        break;
    }
    case surface_curves: {
        std::vector<surface_curve>& curves = res->curve->current_value()->curves;
        // remove_if keeps the order of the curves that stay, so the set remains in creation order.
        curves.erase(std::remove_if(curves.begin(), curves.end(), [i](const surface_curve& c) { return c.object == i; }),
                     curves.end());
        res->curve_flag->write_no_changeprocs();
        break;
    }
    // surface_only arrives here because it touches no contours; its work is done just after the
    // switch.
    default:
        break;
    }
    // A surface is also released when no frame entries are left, whichever choice emptied the
    // object.
    if (choice == surface_only || object.frames.empty())
        release_object_surface(i);
    raise_object_and_contours();
}

void MainFrame::OnObjectFind(wxCommandEvent&)
{
    const long c = res->current_object->current_value();
    // The row is checked before the surface is looked up, so an out-of-range current object ends
    // the handler quietly.
    surface_interp* surface = valid_row(static_cast<int>(c)) ? res->surface(static_cast<int>(c))->current_value() : nullptr;
    const surface_measure_services& services = installed_surface_measure_services();
    if (surface == nullptr || !services.centroid)
        return;
    if (const std::optional<point3> centre = services.centroid(surface)) {
        const double location[3] = {centre->x, centre->y, centre->z};
        FindLocation(location);
    }
}

void MainFrame::OnFindContours(wxScrollEvent& event)
{
    const long c = res->current_object->current_value();
    if (!valid_row(static_cast<int>(c)))
        return;
    // The scroll position counts the object's frame entries, not the recorded frames: with entries
    // for frames 4, 9 and 30, position 1 leads to frame 9.
    const std::vector<frame_contours>& entries = object_record(static_cast<int>(c)).frames;
    const int p = event.GetPosition();
    if (p < 0 || p >= static_cast<int>(entries.size()))
        return;
    const std::int32_t f = entries[static_cast<std::size_t>(p)].frame;
    // An entry may name a frame beyond the present recording, in which case the current frame
    // stays as it is.
    if (f >= 0 && f < res->buf_frames->current_value())
        res->buf_current_frame->write(f);
}

void MainFrame::OnSaveCurrentSurface(wxCommandEvent&)
{
    const int c = static_cast<int>(res->current_object->current_value());
    if (!valid_row(c))
        return;
    if (res->in_script->current_value()) {
        wxCommandEvent select;
        OnTaskDraw(select);
        const wxString path = res->script_results_name->current_value();
        // A script has no filter to choose from, so the ending decides. It is tested without the
        // dot and with case, and anything not ending in "ply" is saved as VRML.
        save_object_surfaces(path, path.EndsWith("ply") ? save_filter_ply : save_filter_vrml, c);
        return;
    }
    wxFileDialog dialog(this, "Save current surface as", data_folder(), wxEmptyString, surface_save_wildcard,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The filter index goes into the same parameter as save_filter_ply and save_filter_vrml, so
    // the order of the entries in surface_save_wildcard has to agree with those constants.
    save_object_surfaces(dialog.GetPath(), dialog.GetFilterIndex(), c);
}

void MainFrame::OnSaveAllSurface(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Save all surfaces as", data_folder(), wxEmptyString, surface_save_wildcard,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Here -1 takes the place of an object index and asks for all surfaces.
    save_object_surfaces(dialog.GetPath(), dialog.GetFilterIndex(), -1);
}

void MainFrame::OnUpdateAllSurface(wxCommandEvent&)
{
    // The Draw task is selected before the page is looked up below, so that the settings are read
    // after the switch.
    if (res->in_script->current_value()) {
        wxCommandEvent select;
        OnTaskDraw(select);
    }
    // Mode -1 covers every derived layer, and a refusal returns before any object is rebuilt.
    if (confirm_cortical_surface_loss(-1, cortical_question(this)))
        return;
    draw_task_page* draw = draw_task_page::of(*this);
    const surface_build_settings settings = surface_settings(draw);
    // The limit keeps every j below usable as a row index; a negative object count becomes 0 and
    // the loops do nothing.
    const int count = std::clamp(static_cast<int>(res->current_max_objects->current_value()), 0, draw_page_row_limit);
    bool any_used = false;
    for (int j = 0; j < count; ++j)
        any_used = any_used || object_used(j);
    if (any_used) {
        // The dialog belongs to this block, so it closes before the recolouring pass, and it does
        // not appear at all when no object needs building.
        wxProgressDialog progress("Re-calculating Surfaces", "", 1001, nullptr, surface_progress_style);
        progress.SetSize(400, progress.GetSize().y);
        for (int j = 0; j < count; ++j) {
            // The argument is evaluated first, so the old surface is still there during the build
            // and is freed only afterwards. A build that returns null empties the slot, just as
            // for an unused object.
            if (object_used(j))
                replace_surface(j, updated_surface(j, settings, &progress, draw));
            else
                replace_surface(j, nullptr);
        }
    }
    // This pass also covers surfaces that were kept; empty slots return at once.
    for (int j = 0; j < count; ++j)
        recolour_surface(j, draw);
    finish_surface_update(draw);
}

void MainFrame::OnUpdateCurrentSurface(wxCommandEvent&)
{
    if (res->in_script->current_value()) {
        wxCommandEvent select;
        OnTaskDraw(select);
    }
    draw_task_page* draw = draw_task_page::of(*this);
    const surface_build_settings settings = surface_settings(draw);
    const int c = res->current_object->current_value();
    if (!valid_row(c))
        return;
    if (object_used(c)) {
        // The question concerns only layers built from object c. If c is a layer itself it
        // survives this step, and updated_surface passes its source to the build.
        if (confirm_cortical_surface_loss(c, cortical_question(this)))
            return;
        wxProgressDialog progress("Re-calculating Surface", "", 1000, nullptr, surface_progress_style);
        progress.SetSize(400, progress.GetSize().y);
        replace_surface(c, updated_surface(c, settings, &progress, draw));
    }
    // An unused object skips the build but still comes through here, where a null surface is
    // ignored, and the stale flags are cleared as usual.
    recolour_surface(c, draw);
    finish_surface_update(draw);
}

void MainFrame::OnImportSurface(wxCommandEvent&)
{
    const int c = res->current_object->current_value();
    if (!valid_row(c))
        return;
    const bool in_script = res->in_script->current_value();
    // A script is never asked about overwriting, while an interactive import asks only if there
    // are contours to lose.
    if (in_script) {
        wxCommandEvent select;
        OnTaskDraw(select);
    } else if (!object_record(c).frames.empty()) {
        if (wxMessageBox("The current object is not empty.\n"
                         "Importing a surface will overwrite the contours in the current object.\n"
                         "Select OK to proceed and overwrite.",
                         "Overwrite object", wxOK | wxCANCEL | wxICON_EXCLAMATION, this)
            != wxOK)
            return;
        if (confirm_cortical_surface_loss(c, cortical_question(this)))
            return;
    }
    // Only a cancelled dialog gives no file. A script always yields one, even from an empty path,
    // so a bad name shows up as a failed read below.
    const std::optional<model_file> file = in_script ? model_file_of_script() : chosen_model_file(this);
    if (!file)
        return;
    // Reading and building both finish before the object is touched, so a failure at either step
    // leaves its contours and surface in place.
    if (!read_imported_model(*file)) {
        wxLogWarning("Could not parse the surface file");
        return;
    }
    const draw_task_page* draw = draw_task_page::of(*this);
    const surface_measure_services& services = installed_surface_measure_services();
    // Strength and smoothing come from the page's lists, or 0 without a page. An absent service
    // gives null and ends the import with the same warning as a failed read.
    surface_interp* surface = services.build_imported ? services.build_imported(c, selection_of(draw ? draw->strength : nullptr),
                                                                              selection_of(draw ? draw->smoothing : nullptr))
                                                      : nullptr;
    if (surface == nullptr) {
        wxLogWarning("Could not parse the surface file");
        return;
    }
    // The old contours go first, so that the cuts added below are the only ones left and describe
    // the new surface.
    object_record(c).clear();
    release_object_surface(c);
    const int kept = add_surface_cuts(object_record(c), surface);
    // This write has to follow release_object_surface, which queues a null for the same slot; in
    // the reverse order the null would replace the new surface.
    res->surface(c)->write(surface);
    raise_object_and_contours();
    if (in_script) {
        // GetName drops the folder and the extension, so "scans/liver.wrl" names the object
        // "liver".
        object_record(c).name = wxFileName(file->path).GetName();
        res->object_flag->write();
    }
    // The imported surface stays even when no cut was kept; the user is only told that there are
    // no contours.
    if (kept == 0)
        wxLogWarning("Surface does not intersect data - no contours generated");
}

void MainFrame::OnSurfaceResolution(wxCommandEvent&)
{
    // The choice is not stored here: surface_settings reads it from the control at the next
    // update, so marking the change is enough.
    mark_surface_settings_changed(*this);
}

void MainFrame::OnSurfaceSmoothing(wxCommandEvent&)
{
    mark_surface_settings_changed(*this);
}

void MainFrame::OnSurfaceStrength(wxCommandEvent&)
{
    mark_surface_settings_changed(*this);
}

void MainFrame::OnSurfaceConnectObjects(wxCommandEvent& event)
{
    // This option is kept in a resource, from which surface_settings takes it, so the handler has
    // to write it as well as mark the change.
    res->surface_connect_objects->write(event.IsChecked());
    mark_surface_settings_changed(*this);
}

void MainFrame::OnSurfaceConnectHoles(wxCommandEvent& event)
{
    res->surface_connect_holes->write(event.IsChecked());
    mark_surface_settings_changed(*this);
}

void MainFrame::OnSurfaceCover(wxCommandEvent& event)
{
    res->surface_cover->write(event.IsChecked());
    mark_surface_settings_changed(*this);
}

void MainFrame::OnCompoundingType(wxCommandEvent&)
{
    // give_compounding reads both the type and the depth from the page's controls, so these two
    // handlers write no resource.
    mark_compounding_changed(*this);
}

void MainFrame::OnCompoundingDepth(wxScrollEvent&)
{
    mark_compounding_changed(*this);
}

void MainFrame::OnUseThresholds(wxCommandEvent& event)
{
    // The page listens to cmap_binary, so leaving out an unchanged value also avoids a needless
    // refresh.
    write_if_new(res->cmap_binary, event.IsChecked());
}

void MainFrame::OnSegmentRegions(wxCommandEvent&)
{
    // The selection is taken from the page's control and not from the event, so without a page
    // nothing is written.
    draw_task_page* draw = draw_task_page::of(*this);
    if (draw != nullptr)
        write_if_new(res->segment_type, draw->segment_regions->GetSelection());
}

void MainFrame::OnSegmentEvery(wxScrollEvent& event)
{
    write_if_new(res->segment_frame, event.GetPosition());
}

void MainFrame::OnSegmentConnected(wxCommandEvent& event)
{
    write_if_new(res->segment_connected, event.IsChecked());
}

void MainFrame::OnSegmentRidges(wxCommandEvent& event)
{
    write_if_new(res->segment_ridges, event.IsChecked());
}

void MainFrame::OnThresholdByZoom(wxCommandEvent& event)
{
    write_if_new(res->thresh_by_zoom, event.IsChecked());
}

void MainFrame::OnSegmentJoinGaps(wxScrollEvent& event)
{
    // One drag can report the same position several times, and write_if_new drops the repeats.
    write_if_new(res->jump_thresh, event.GetPosition());
}

void MainFrame::OnSegmentAccuracy(wxScrollEvent& event)
{
    write_if_new(res->simplify_thresh, event.GetPosition());
}

void MainFrame::OnThresholdGreyLow(wxScrollEvent& event)
{
    // Each threshold slider writes its own resource and leaves its partner alone, so moving low
    // past high does not push high along. The grey, red and blue limits are not in
    // draw_page_resources, so writing them does not run DrawPageChanged through that list.
    write_if_new(res->cmap_grey_lo, event.GetPosition());
}

void MainFrame::OnThresholdGreyHigh(wxScrollEvent& event)
{
    write_if_new(res->cmap_grey_hi, event.GetPosition());
}

void MainFrame::OnThresholdGreyNot(wxScrollEvent& event)
{
    write_if_new(res->cmap_grey_anti, event.GetPosition());
}

void MainFrame::OnThresholdRedLow(wxScrollEvent& event)
{
    write_if_new(res->cmap_red_lo, event.GetPosition());
}

void MainFrame::OnThresholdRedHigh(wxScrollEvent& event)
{
    write_if_new(res->cmap_red_hi, event.GetPosition());
}

void MainFrame::OnThresholdBlueLow(wxScrollEvent& event)
{
    write_if_new(res->cmap_blue_lo, event.GetPosition());
}

void MainFrame::OnThresholdBlueHigh(wxScrollEvent& event)
{
    write_if_new(res->cmap_blue_hi, event.GetPosition());
}
