// The main window's handlers of the Landmarks page: the three landmark slots, the export of
// the landmark table, and the surface curve controls; and the page's two change procedures.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "outline/surface_edit_services.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmark_measures.h"
#include "segmentation/landmark_table.h"
#include "segmentation/landmarks_task_page.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

namespace {

// Gives the record's own list, not a copy: edits take effect at once, and the handler must raise
// the change itself.
landmarks& landmark_list()
{
    return *res->landmarks->current_value();
}

std::vector<surface_curve>& curves()
{
    return res->curve->current_value()->curves;
}

// A fiducial's change is FIDUCIAL's, any other landmark's LANDMARK's.
void raise_landmark_change(std::int32_t type)
{
    if (type == landmark_fiducial)
        res->fiducial->write_no_changeprocs();
    else
        res->landmark->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
}

surface_interp* object_surface(std::int32_t object)
{
    // An index outside the object records gives null, so callers need to test only the pointer.
    if (object < 0 || object >= object_record_count)
        return nullptr;
    return res->surface(object)->current_value();
}

// The object's surface follows its curves again, keeping those already mapped.
void remap_curves(std::int32_t object)
{
    // Does nothing for an object without a surface or when no mapping service is installed. Call
    // it after the curve list has changed and before raise_curve_change, so that the listeners
    // find the curves mapped.
    surface_interp* surface = object_surface(object);
    if (surface != nullptr && installed_surface_edit_services().map_curves)
        installed_surface_edit_services().map_curves(*surface, false);
}

void raise_curve_change()
{
    res->curve_flag->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
}

// A curve that may still be edited: not yet split along.
surface_curve* editable_curve(const landmarks_task_page& page)
{
    surface_curve* curve = page.edited_curve();
    return curve != nullptr && !curve->locked ? curve : nullptr;
}

bool other_curve_named(const surface_curve& curve, std::int32_t object, const wxString& name)
{
    // The curve itself is left out by address, so it must be a reference into the list; a copy
    // would match its own entry. Names need to differ only within one object.
    const std::vector<surface_curve>& all = curves();
    return std::any_of(all.begin(), all.end(),
                       [&](const surface_curve& c) { return &c != &curve && c.object == object && c.name == name; });
}

std::vector<wxString> object_names()
{
    const contour_object* objects = res->object->current_value();
    std::vector<wxString> names;
    for (int i = 0; i < object_record_count; ++i)
        names.push_back(objects[i].name);
    return names;
}

// The chosen path, given the chosen filter's extension when its name has none.
wxString export_path(const wxFileDialog& dialog)
{
    // Only the last path component is searched for a dot: data.v2/marks gets .csv under the first
    // filter, while marks.v2 is kept as it is.
    wxString path = dialog.GetPath();
    if (!wxFileName(path).GetFullName().Contains("."))
        path += dialog.GetFilterIndex() == 0 ? ".csv" : ".txt";
    return path;
}

} // namespace

// Builds the page and subscribes the two procedures that keep it current; the handlers look it up
// through landmarks_task_page::of instead of a stored pointer. The isocentre resources refill the
// landmarks too, because coordinates of landmarks in space go through the isocentre transform.
void MainFrame::CreateLandmarksTaskPage(wxNotebook* notebook)
{
    new landmarks_task_page(notebook, *this);
    auto* landmarks_procedure = page_listeners.adopt(new pmf_functor<MainFrame>(this, &MainFrame::LandmarksChanged));
    auto* curves_procedure = page_listeners.adopt(new pmf_functor<MainFrame>(this, &MainFrame::CurvesChanged));
    res->landmark->add_proc(landmarks_procedure);
    res->curve_flag->add_proc(curves_procedure);
    for (base_res_t* resource : std::initializer_list<base_res_t*>{
             res->fiducial, res->isocentre_xtrans, res->isocentre_ytrans, res->isocentre_ztrans,
             res->isocentre_azimuth, res->isocentre_elevation, res->isocentre_roll})
        resource->add_proc(landmarks_procedure);
}

void MainFrame::LandmarksChanged()
{
    if (landmarks_task_page* page = landmarks_task_page::of(*this))
        page->refill_landmarks();
}

void MainFrame::CurvesChanged()
{
    if (landmarks_task_page* page = landmarks_task_page::of(*this))
        page->refill_curves();
}

void MainFrame::OnLandmarksSelect(wxCommandEvent&)
{
    if (landmarks_task_page* page = landmarks_task_page::of(*this))
        page->follow_list_selection();
}

void MainFrame::OnLandmarksName(wxCommandEvent& event)
{
    landmarks_task_page* page = landmarks_task_page::of(*this);
    const int s = event.GetId() - ID_LANDMARKS_NAME_0;
    // The three controls need consecutive ids, from which the slot 0 to 2 follows; any other id, a
    // missing page or an empty slot ends the handler.
    landmark* entry = page != nullptr && s >= 0 && s < 3 ? page->slot_landmark(s) : nullptr;
    if (entry == nullptr)
        return;
    wxTextCtrl* field = page->names[s];
    const wxString typed = field->GetValue();
    if (typed == entry->name)
        return;
    // A surface landmark is checked and listed under its surface number: tip on surface 2 becomes
    // 2:tip, while the entry stores only tip.
    const wxString label =
        entry->type == landmark_surface ? wxString::Format("%i:%s", entry->surface, typed) : typed;
    if (!landmark_list().check_name(label, entry->type)) {
        // ChangeValue sends no text event, so putting the old name back does not start this
        // handler again.
        field->ChangeValue(entry->name);
        return;
    }
    // The typed name is classified on a scratch landmark so that the entry stays untouched if it
    // is refused. When the scratch keeps the spine type, its part and vertebra are taken over;
    // otherwise a spine landmark gets its old name back, while other types accept the name.
    landmark scratch;
    scratch.name = typed;
    scratch.type = landmark_spine;
    landmarks::classify_spine_name(scratch);
    if (scratch.type == landmark_spine) {
        entry->type = landmark_spine;
        entry->spine_part = scratch.spine_part;
        entry->vertebra = scratch.vertebra;
    } else if (entry->type == landmark_spine) {
        field->ChangeValue(entry->name);
        wxLogWarning("In-appropriate name for a spine landmark.");
        return;
    }
    // Relabelled before the change is raised, because raising it makes the page refill its
    // landmarks.
    page->relabel_slot(s, label);
    entry->name = typed;
    raise_landmark_change(entry->type);
}

void MainFrame::OnLandmarksDelete(wxCommandEvent& event)
{
    landmarks_task_page* page = landmarks_task_page::of(*this);
    const int s = event.GetId() - ID_LANDMARKS_DELETE_0;
    landmark* entry = page != nullptr && s >= 0 && s < 3 ? page->slot_landmark(s) : nullptr;
    if (entry == nullptr)
        return;
    // Copied first: after the erase, entry points at the following landmark or past the end. The
    // subtraction below needs entry to point into this same vector.
    const std::int32_t type = entry->type;
    std::vector<landmark>& entries = landmark_list().entries;
    entries.erase(entries.begin() + (entry - entries.data()));
    raise_landmark_change(type);
}

void MainFrame::OnLandmarksFind(wxCommandEvent& event)
{
    landmarks_task_page* page = landmarks_task_page::of(*this);
    const int s = event.GetId() - ID_LANDMARKS_FIND_0;
    const landmark* entry = page != nullptr && s >= 0 && s < 3 ? page->slot_landmark(s) : nullptr;
    if (entry == nullptr)
        return;
    if (entry->type != landmark_in_frame) {
        FindLocation(entry->position.data());
        return;
    }
    const long frame = landmark_frame(*entry);
    const double xscale = res->xscale->current_value();
    const double yscale = res->yscale->current_value();
    // The scales are divisors below, so zero, negative and NaN values stop here, as does a frame
    // outside the buffer.
    if (frame < 0 || frame >= res->buf_frames->current_value() || !(xscale > 0) || !(yscale > 0))
        return;
    res->finding_location->write_no_changeprocs();
    // Centimetres to whole pixels, cut towards zero: 3.27 cm at 0.05 cm per pixel is 65.4, so
    // pixel 65.
    res->find_location_x->write_no_changeprocs(static_cast<long>(entry->position[0] / xscale));
    res->find_location_y->write_no_changeprocs(static_cast<long>(entry->position[1] / yscale));
    res->buf_current_frame->write_no_changeprocs(frame);
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnLandmarksSnap(wxCommandEvent& event)
{
    res->snap_landmarks->write(event.IsChecked());
}

void MainFrame::OnLandmarksExport(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Export landmarks as", "", "", "CSV file|*.csv|TXT file|*.txt", wxFD_SAVE,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The completed path is tested, since adding the extension may name a file that exists: marks
    // under the CSV filter asks about marks.csv.
    const wxString path = export_path(dialog);
    if (wxFileExists(path) &&
        wxMessageBox(" This file already exists - landmarks will be appended.\n Select OK to proceed and append data.",
                     "Append landmarks", wxOK | wxCANCEL | wxICON_EXCLAMATION, this) != wxOK)
        return;
    export_landmark_table(path, landmark_list(), res->ascii_filename->current_value().GetFullPath(), object_names());
}

void MainFrame::OnCurveSelect(wxCommandEvent& event)
{
    if (landmarks_task_page* page = landmarks_task_page::of(*this))
        page->select_curve(event.GetString());
}

void MainFrame::OnCurveName(wxCommandEvent&)
{
    landmarks_task_page* page = landmarks_task_page::of(*this);
    surface_curve* curve = page != nullptr ? page->edited_curve() : nullptr;
    if (curve == nullptr)
        return;
    const wxString typed = page->curve_name->GetValue();
    if (other_curve_named(*curve, page->object_choice->GetSelection(), typed)) {
        // Only the part up to the first colon is the prefix, so a name with a colon of its own
        // survives: 2:rim:a gives back rim:a.
        page->curve_name->ChangeValue(page->selected_curve_label.AfterFirst(':'));
        wxLogWarning("Surface curve must have a different name to all other curves.");
        return;
    }
    curve->name = typed;
    // Set before the change is raised, as refill_curves runs from it and the old label no longer
    // matches this curve.
    page->selected_curve_label = curve_label(*curve);
    raise_curve_change();
}

void MainFrame::OnCurveDelete(wxCommandEvent&)
{
    landmarks_task_page* page = landmarks_task_page::of(*this);
    surface_curve* curve = page != nullptr ? page->edited_curve() : nullptr;
    if (curve == nullptr)
        return;
    // Kept because the erase shifts later curves down, leaving curve pointing at another one or
    // past the end; the remap then runs on the list without it.
    const std::int32_t object = curve->object;
    std::vector<surface_curve>& all = curves();
    all.erase(all.begin() + (curve - all.data()));
    remap_curves(object);
    raise_curve_change();
}

void MainFrame::OnCurveFind(wxCommandEvent&)
{
    landmarks_task_page* page = landmarks_task_page::of(*this);
    const surface_curve* curve = page != nullptr ? page->edited_curve() : nullptr;
    if (curve != nullptr && !curve->vertices.empty())
        FindLocation(curve->vertices.front().position.data());
}

void MainFrame::OnCurveSplit(wxCommandEvent&)
{
    landmarks_task_page* page = landmarks_task_page::of(*this);
    surface_curve* curve = page != nullptr ? page->edited_curve() : nullptr;
    surface_interp* surface = curve != nullptr ? object_surface(curve->object) : nullptr;
    if (surface == nullptr)
        return;
    const surface_edit_services& services = installed_surface_edit_services();
    // A split service that is not installed counts as a failed split and gives the same warning.
    // On success the same pointer is written back to the object's surface resource, which is how
    // the edit is announced.
    if (services.split_along_curve && services.split_along_curve(*surface, *curve)) {
        res->surface(curve->object)->write(surface);
        return;
    }
    wxLogWarning("Surface splitting was not successful.\n\nThe curve must be closed in order to split the "
                 "surface.\nAlternatively, try defining more points between any two marked red,\nor reducing the "
                 "convexity at any single point marked red.");
}

void MainFrame::OnCurveClosed(wxCommandEvent& event)
{
    landmarks_task_page* page = landmarks_task_page::of(*this);
    surface_curve* curve = page != nullptr ? editable_curve(*page) : nullptr;
    if (curve == nullptr)
        return;
    curve->closed = event.IsChecked();
    remap_curves(curve->object);
    raise_curve_change();
}

void MainFrame::OnCurveObject(wxCommandEvent&)
{
    landmarks_task_page* page = landmarks_task_page::of(*this);
    surface_curve* curve = page != nullptr ? editable_curve(*page) : nullptr;
    if (curve == nullptr)
        return;
    const int k = page->object_choice->GetSelection();
    // GetSelection gives -1 when nothing is chosen, which the range test also catches; choosing
    // the present object changes nothing.
    if (k < 0 || k >= res->current_max_objects->current_value() || k == curve->object)
        return;
    if (other_curve_named(*curve, k, curve->name)) {
        wxLogWarning("A surface curve with this name already exists in the new object.");
        page->object_choice->SetSelection(curve->object);
        return;
    }
    // Both objects are remapped, the old one to drop the curve and the new one to take it: moving
    // a curve from 2 to 5 remaps 2, then 5.
    const std::int32_t old_object = curve->object;
    curve->object = k;
    remap_curves(old_object);
    remap_curves(k);
    raise_curve_change();
}
