/*
 * Builds the page for landmarks and curves and keeps its controls in step with the resource
 * record. Up to three selected landmarks fill the slots A to C: `slot_labels` tells which landmark
 * a slot shows, and `selection_order` holds the same labels in the order they were taken up. A
 * click or a refill changes both, then update_grids looks the labels up again and shows the
 * measurements. Curves work in a simpler way, with one selected label. Labels are kept rather than
 * pointers because the vectors behind them can grow or shrink between calls.
 */
#include "segmentation/landmarks_task_page.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "calibration/pointer_page.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmark_measures.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <optional>

namespace {

constexpr long button_style = wxBU_EXACTFIT | wxBORDER_STATIC;

wxColour button_face()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
}

// The page sizer owns the returned group, so callers add to it but must not delete it.
wxStaticBoxSizer* add_group(wxWindow* page, wxSizer* page_sizer, const wxString& title)
{
    auto* group = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, title), wxVERTICAL);
    page_sizer->Add(group, 0, wxTOP | wxBOTTOM, 5);
    return group;
}

wxBoxSizer* add_row(wxSizer* group)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    group->Add(row, 0, wxALL, 0);
    return row;
}

wxListBox* add_select_row(wxWindow* page, wxSizer* group, int id, wxSize size, long style)
{
    wxBoxSizer* row = add_row(group);
    row->Add(new wxStaticText(page, wxID_ANY, "Select:"), 0, wxALL, 5);
    auto* list = new wxListBox(page, id, wxDefaultPosition, size, 0, nullptr, style);
    row->Add(list, 0, wxALL, 5);
    return list;
}

wxButton* add_small_button(wxWindow* page, wxSizer* row, int id, const wxString& label, wxSize size)
{
    auto* button = new wxButton(page, id, label, wxDefaultPosition, size, button_style);
    row->Add(button, 0, wxLEFT, 5);
    return button;
}

// Both branches set the background, because a cell can go from grey to filled and back as slots
// change.
void show_value(wxGrid* grid, int row, int column, const std::optional<double>& value)
{
    if (value) {
        grid->SetCellValue(row, column, wxString::Format("%.2f", *value));
        grid->SetCellBackgroundColour(row, column, grid->GetDefaultCellBackgroundColour());
    } else {
        grid->SetCellValue(row, column, no_grid_value);
        grid->SetCellBackgroundColour(row, column, button_face());
    }
}

// Each cell gets the placeholder before the automatic sizing, so the grid is laid out for its
// empty state. update_grids sizes it again once there are values.
wxGrid* make_grid(wxWindow* page, const std::vector<wxString>& columns, const std::vector<wxString>& rows)
{
    auto* grid = new wxGrid(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "grid");
    grid->CreateGrid(static_cast<int>(rows.size()), static_cast<int>(columns.size()), wxGrid::wxGridSelectCells);
    grid->EnableGridLines(false);
    grid->SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_BOTTOM);
    grid->EnableEditing(false);
    grid->SetMargins(0, 0);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        grid->SetColLabelValue(static_cast<int>(c), columns[c]);
        grid->SetColFormatFloat(static_cast<int>(c), 5, 2);
    }
    grid->SetRowLabelAlignment(wxALIGN_LEFT, wxALIGN_BOTTOM);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        grid->SetRowLabelValue(static_cast<int>(r), rows[r]);
        for (std::size_t c = 0; c < columns.size(); ++c)
            show_value(grid, static_cast<int>(r), static_cast<int>(c), std::nullopt);
    }
    grid->SetColLabelSize(wxGRID_AUTOSIZE);
    grid->SetRowLabelSize(wxGRID_AUTOSIZE);
    grid->AutoSize();
    return grid;
}

// Built anew from the current pose at each call, so a moved isocentre shows at the next
// update_grids.
mtx isocentre_transform()
{
    return mtx_from_pose(res->isocentre_xtrans->current_value(), res->isocentre_ytrans->current_value(),
                         res->isocentre_ztrans->current_value(), res->isocentre_azimuth->current_value(),
                         res->isocentre_elevation->current_value(), res->isocentre_roll->current_value());
}

// A reference into the resource record, not a copy. The record must hold a list before the page is
// built, because the constructor reads it.
landmarks& landmark_list_record()
{
    return *res->landmarks->current_value();
}

std::vector<surface_curve>& curves()
{
    return res->curve->current_value()->curves;
}

// The first curve of the set with that label; null when none has it.
surface_curve* curve_of_label(const wxString& label)
{
    // The result points into the vector, so it must not be kept across a change of the curve set.
    for (surface_curve& curve : curves())
        if (curve_label(curve) == label)
            return &curve;
    return nullptr;
}

} // namespace

// Object 2 with a curve "rim" gives "2:rim". The list box, `selected_curve_label` and
// curve_of_label all compare this text, so it has to be built the same way everywhere.
wxString curve_label(const surface_curve& curve)
{
    return wxString::Format("%i:%s", curve.object, curve.name);
}

// `frame_` must be set before the groups are built, since they use it to convert sizes and to bind
// the focus handler. Both static boxes are created ahead of the controls they surround.
landmarks_task_page::landmarks_task_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN, "panel"),
      frame_(frame)
{
    SetBackgroundColour(button_face());
    SetScrollRate(10, 10);
    auto* page_sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(page_sizer);
    notebook->AddPage(this, "Landmarks", false);
    wxStaticBoxSizer* landmarks_group = add_group(this, page_sizer, "Landmarks");
    wxStaticBoxSizer* curves_group = add_group(this, page_sizer, "Curves");
    build_landmarks_group(landmarks_group);
    build_curves_group(curves_group);
}

// Finds the page by its type, so its place in the notebook does not matter. Null means that there
// is no notebook or that it has no such page.
landmarks_task_page* landmarks_task_page::of(const MainFrame& frame)
{
    if (frame.task_notebook == nullptr)
        return nullptr;
    for (std::size_t k = 0; k < frame.task_notebook->GetPageCount(); ++k)
        if (auto* page = dynamic_cast<landmarks_task_page*>(frame.task_notebook->GetPage(k)))
            return page;
    return nullptr;
}

// Converts dialog units to pixels. A negative height is replaced by 0 for the conversion and comes
// back as -1, which wxWidgets takes as the default height.
wxSize landmarks_task_page::units(int width, int height) const
{
    const wxSize pixels = frame_.ConvertDialogToPixels(wxSize(width, std::max(height, 0)));
    return {pixels.x, height < 0 ? -1 : pixels.y};
}

void landmarks_task_page::build_landmarks_group(wxSizer* group)
{
    // Sorting makes item positions differ from positions in `entries`, so the rest of the page
    // matches items by their text.
    landmark_list = add_select_row(this, group, ID_LANDMARKS_SELECT, units(80, 80), wxLB_MULTIPLE | wxLB_SORT);
    for (const landmark& entry : landmark_list_record().entries)
        landmark_list->Append(entry.label());

    grab = new wxButton(this, ID_POINTER_GRAB, " Grab pointer location ", wxDefaultPosition, units(80));
    grab->Enable(pointer_grab_allowed());
    group->Add(grab, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    std::array<wxBoxSizer*, 3> rows{};
    for (int s = 0; s < 3; ++s) {
        auto* wrapper = new wxBoxSizer(wxVERTICAL);
        group->Add(wrapper, 0, wxALL, 0);
        rows[s] = add_row(wrapper);
        auto* letter = new wxStaticText(this, wxID_ANY, wxString(wxUniChar('A' + s)), wxDefaultPosition, units(6));
        rows[s]->Add(letter, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
        // The slot number is added to the first ID, so the three IDs of a kind must be
        // consecutive. The same holds for Delete and Find below.
        names[s] = new wxTextCtrl(this, ID_LANDMARKS_NAME_0 + s, "", wxDefaultPosition, units(45), wxTE_PROCESS_ENTER);
        names[s]->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnTextKillFocus, &frame_);
        rows[s]->Add(names[s], 0, wxLEFT, 5);
    }
    // A name can be edited only while its slot shows a landmark; show_in_slot and free_slot switch
    // this.
    for (wxTextCtrl* name : names)
        name->SetEditable(false);
    // Separate loops create the three names, then the Delete buttons, then the Find buttons.
    // Keyboard focus follows the order of creation, while the sizers still place each button in
    // its own row.
    for (int s = 0; s < 3; ++s)
        deletes[s] = add_small_button(this, rows[s], ID_LANDMARKS_DELETE_0 + s, "Delete", units(24));
    for (int s = 0; s < 3; ++s)
        finds[s] = add_small_button(this, rows[s], ID_LANDMARKS_FIND_0 + s, "Find", units(24));

    // Columns A to C stand for slots 0 to 2, and the angle is row 3. update_grids writes by these
    // numbers, so a new order here needs the same change there.
    coordinates = make_grid(this, {"A", "B", "C"}, {"x (mm)", "y (mm)", "z (mm)", "Angle (o)"});
    group->Add(coordinates, 0, wxALL, 5);
    distances = make_grid(this, {"AB", "AC", "BC"}, {"Dist. (mm)"});
    group->Add(distances, 0, wxALL, 5);

    export_button = new wxButton(this, ID_LANDMARKS_EXPORT, "Export landmarks", wxDefaultPosition, units(80));
    // Stays off until refill_landmarks finds at least one landmark.
    export_button->Disable();
    group->Add(export_button, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    snap = new wxCheckBox(this, ID_LANDMARKS_SNAP, "Snap mouse clicks to frames");
    snap->SetValue(res->snap_landmarks->current_value());
    group->Add(snap, 0, wxALL, 5);
}

void landmarks_task_page::build_curves_group(wxSizer* group)
{
    curve_list = add_select_row(this, group, ID_CURVE_SELECT, units(80, 80), wxLB_SINGLE | wxLB_SORT);

    wxBoxSizer* row = add_row(group);
    curve_name = new wxTextCtrl(this, ID_CURVE_NAME, "", wxDefaultPosition, units(53), wxTE_PROCESS_ENTER);
    curve_name->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnTextKillFocus, &frame_);
    row->Add(curve_name, 0, wxLEFT, 5);
    add_small_button(this, row, ID_CURVE_DELETE, "Delete", units(24));
    add_small_button(this, row, ID_CURVE_FIND, "Find", units(24));
    curve_name->SetEditable(false);

    // The row carries on below where the side pane is too narrow for it.
    row = new wxWrapSizer(wxHORIZONTAL);
    group->Add(row, 0, wxEXPAND, 0);
    closed = new wxCheckBox(this, ID_CURVE_CLOSED, "closed");
    row->Add(closed, 0, wxLEFT, 5);
    object_choice = new wxChoice(this, ID_CURVE_OBJECT, wxDefaultPosition, units(45));
    const contour_object* objects = res->object->current_value();
    // Objects are appended in index order, so an item's position is its object number. show_curve
    // relies on that when it selects an item.
    for (long i = 0; i < res->current_max_objects->current_value(); ++i)
        object_choice->Append(objects[i].name);
    row->Add(object_choice, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
    add_small_button(this, row, ID_CURVE_SPLIT, "Split", units(24));
    // Nothing is selected yet; show_curve enables both controls once there is a curve to edit.
    closed->Disable();
    object_choice->Disable();
}

// --- Landmark slots ------------------------------------------------------------------------

int landmarks_task_page::first_free_slot() const
{
    // An empty label marks a free slot. With B and C free the answer is 1, and -1 means that all
    // three are taken.
    for (int s = 0; s < 3; ++s)
        if (slot_labels[s].empty())
            return s;
    return -1;
}

// Does nothing when the label is absent. The slot that shows the label is left alone, so callers
// free it themselves.
void landmarks_task_page::drop_from_order(const wxString& label)
{
    const auto at = std::find(selection_order.begin(), selection_order.end(), label);
    if (at != selection_order.end())
        selection_order.erase(at);
}

// The field shows the bare name, while the slot remembers the label: for "Surface 1" on surface 2
// that is "2:Surface 1". ChangeValue sends no text event, so filling the field is not taken for
// typing. Callers add the label to `selection_order`.
void landmarks_task_page::show_in_slot(int s, const landmark& entry)
{
    names[s]->ChangeValue(entry.name);
    names[s]->SetEditable(true);
    slot_labels[s] = entry.label();
}

void landmarks_task_page::free_slot(int s)
{
    names[s]->ChangeValue("");
    names[s]->SetEditable(false);
    slot_labels[s].clear();
}

// The order is updated first, because the slot's old label is needed to find the entry there.
// Position in the order is kept, so a rename does not change which landmark gives way next.
void landmarks_task_page::relabel_slot(int s, const wxString& label)
{
    const auto at = std::find(selection_order.begin(), selection_order.end(), slot_labels[s]);
    if (at != selection_order.end())
        *at = label;
    slot_labels[s] = label;
}

// Searches the list at each call and returns a pointer into it, which holds until the list
// changes. Null stands for a free slot or a landmark that is gone.
landmark* landmarks_task_page::slot_landmark(int s) const
{
    if (slot_labels[s].empty())
        return nullptr;
    landmarks::position_t found;
    return landmark_list_record().find_by_label(slot_labels[s], found) ? &*found : nullptr;
}

// Adds to the selection of a multiple-choice list without clearing the rest, and selects every
// item with that text.
void landmarks_task_page::select_items_showing(const wxString& label, wxListBox* list)
{
    for (unsigned k = 0; k < list->GetCount(); ++k)
        if (list->GetString(k) == label)
            list->SetSelection(static_cast<int>(k));
}

// Works out what a click did by comparing the list box with `selection_order`. More selected items
// than remembered labels means one was added, otherwise one may have been removed; one label is
// taken up or dropped per call. With P, Q, R held in A, B, C, a click on S frees A, drops P and
// puts S into A, which leaves the order Q, R, S.
void landmarks_task_page::follow_list_selection()
{
    wxArrayInt selected;
    landmark_list->GetSelections(selected);
    if (selected.size() > selection_order.size()) {
        if (selected.size() == 4) {
            // A copy, because the front element is erased further down.
            const wxString oldest = selection_order.front();
            for (int item : selected)
                if (landmark_list->GetString(item) == oldest) {
                    landmark_list->Deselect(item);
                    break;
                }
            for (int s = 0; s < 3; ++s)
                if (slot_labels[s] == oldest) {
                    free_slot(s);
                    break;
                }
            selection_order.erase(selection_order.begin());
            // The array still lists the item just deselected. Without a fresh read the loop below
            // could take the dropped landmark for the new one.
            landmark_list->GetSelections(selected);
        }
        // The first selected text that is not in the order is the new one, and the loop ends there
        // whether or not it could be shown.
        for (int item : selected) {
            const wxString text = landmark_list->GetString(item);
            if (std::find(selection_order.begin(), selection_order.end(), text) != selection_order.end())
                continue;
            landmarks::position_t found;
            const int s = first_free_slot();
            // The order grows only together with a filled slot, which keeps the two in step.
            if (s >= 0 && landmark_list_record().find_by_label(text, found)) {
                selection_order.push_back(text);
                show_in_slot(s, *found);
            }
            break;
        }
    } else {
        // refill_landmarks clears this flag while it empties the list box. A call during that time
        // would see nothing selected and drop a label that should survive the refill.
        if (!landmark_list_filled)
            return;
        for (const wxString& label : selection_order) {
            const bool shown = std::any_of(selected.begin(), selected.end(),
                                           [&](int item) { return landmark_list->GetString(item) == label; });
            if (shown)
                continue;
            for (int s = 0; s < 3; ++s)
                if (slot_labels[s] == label) {
                    // `label` refers into `selection_order`, so the slot is compared and freed
                    // before the entry is erased. The loop must also end after the erase, which
                    // invalidates its iterators.
                    free_slot(s);
                    break;
                }
            drop_from_order(label);
            break;
        }
    }
    update_grids();
}

// Rebuilds the list box from the record, then restores the old selection, drops labels that are
// gone and fills free slots with the newest landmarks.
void landmarks_task_page::refill_landmarks()
{
    landmark_list_filled = false;
    landmark_list->Clear();
    landmark_list_filled = true;
    const std::vector<landmark>& entries = landmark_list_record().entries;
    for (const landmark& entry : entries)
        landmark_list->Append(entry.label());

    // Iterates over a copy, because drop_from_order erases from the vector itself.
    for (const wxString& label : std::vector<wxString>(selection_order)) {
        if (landmark_list->FindString(label, true) != wxNOT_FOUND) {
            select_items_showing(label, landmark_list);
            continue;
        }
        for (int s = 0; s < 3; ++s)
            if (slot_labels[s] == label) {
                free_slot(s);
                break;
            }
        drop_from_order(label);
    }

    // Goes from the newest entry back until three are selected, or all of them when there are
    // fewer. With P, Q, R, S in the list and none selected, S goes into A, R into B and Q into C.
    // The order is then S, R, Q, so S is the first to give way to another click.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (selection_order.size() >= 3 || selection_order.size() >= entries.size())
            break;
        const wxString label = entry->label();
        const int s = first_free_slot();
        if (s < 0 || std::find(selection_order.begin(), selection_order.end(), label) != selection_order.end())
            continue;
        selection_order.push_back(label);
        select_items_showing(label, landmark_list);
        show_in_slot(s, *entry);
    }

    export_button->Enable(!entries.empty());
    update_grids();
}

// Shows the measurements for the present slots, and is the last step of both a selection change
// and a refill. The batch calls hold back repainting and must stay paired.
void landmarks_task_page::update_grids()
{
    coordinates->BeginBatch();
    distances->BeginBatch();
    std::array<const landmark*, 3> slots{};
    for (int s = 0; s < 3; ++s) {
        slots[s] = slot_landmark(s);
        // A landmark that went without this page hearing of it frees its slot.
        if (slots[s] == nullptr && !slot_labels[s].empty()) {
            drop_from_order(slot_labels[s]);
            free_slot(s);
        }
    }
    // The pointers lead into the record's list, which must not change before the measuring is
    // done. A null pointer stands for a free slot.
    const landmark_grid_values values = measure_landmark_slots(slots, isocentre_transform());
    for (int s = 0; s < 3; ++s) {
        // The value arrays are indexed by slot first, the grid by row first, so the indices change
        // places here.
        for (int axis = 0; axis < 3; ++axis)
            show_value(coordinates, axis, s, values.coordinates[s][axis]);
        show_value(coordinates, 3, s, values.angles[s]);
        show_value(distances, 0, s, values.distances[s]);
    }
    // The button belongs to another part of the frame and may not exist, in which case there is
    // nothing to switch.
    if (wxWindow* locate = frame_.FindWindow(ID_RESLICE_LOCATE_LANDMARKS))
        locate->Enable(values.locate_allowed);
    // New numbers can change the column widths, so the grids are sized before the page is laid
    // out. FitInside comes last, because the scroll range depends on that layout.
    coordinates->AutoSize();
    distances->AutoSize();
    coordinates->EndBatch();
    distances->EndBatch();
    Layout();
    FitInside();
}

// --- Curves ----------------------------------------------------------------------------------

surface_curve* landmarks_task_page::edited_curve() const
{
    // Null when nothing is selected or when no curve has the remembered label any more.
    return selected_curve_label.empty() ? nullptr : curve_of_label(selected_curve_label);
}

// Null empties and locks the controls, and a curve fills and unlocks them. The selection in the
// list box is not touched, so refill_curves sets it separately.
void landmarks_task_page::show_curve(const surface_curve* curve)
{
    if (curve == nullptr) {
        selected_curve_label.clear();
        curve_name->ChangeValue("");
        curve_name->SetEditable(false);
        closed->Disable();
        object_choice->SetSelection(wxNOT_FOUND);
        object_choice->Disable();
        return;
    }
    selected_curve_label = curve_label(*curve);
    closed->SetValue(curve->closed);
    closed->Enable();
    // The test for a negative number comes before the cast, which would turn -1 into a huge index.
    // With 20 objects listed, curve object 19 is selected and 20 leaves the choice blank.
    const bool listed = curve->object >= 0 && static_cast<unsigned>(curve->object) < object_choice->GetCount();
    object_choice->SetSelection(listed ? curve->object : wxNOT_FOUND);
    object_choice->Enable();
    curve_name->ChangeValue(curve->name);
    curve_name->SetEditable(true);
}

// A repeated click on the same curve changes nothing, so text being typed in the name field is not
// overwritten. An unknown label empties the controls.
void landmarks_task_page::select_curve(const wxString& label)
{
    if (label != selected_curve_label)
        show_curve(curve_of_label(label));
}

void landmarks_task_page::refill_curves()
{
    const std::vector<surface_curve>& all = curves();
    // The old item count has to be read before the list is cleared. Fewer items than curves means
    // that a curve was added: with 2 items and 3 curves the label is forgotten, and the last curve
    // is shown instead.
    if (curve_list->GetCount() < all.size())
        selected_curve_label.clear();
    curve_list->Clear();
    for (const surface_curve& curve : all)
        curve_list->Append(curve_label(curve));
    const int kept = selected_curve_label.empty() ? wxNOT_FOUND : curve_list->FindString(selected_curve_label, true);
    // A curve that is still there stays selected at its new position, and its controls are left as
    // they are.
    if (kept != wxNOT_FOUND) {
        curve_list->SetSelection(kept);
        return;
    }
    show_curve(all.empty() ? nullptr : &all.back());
    // show_curve has just stored the label of the last curve. Its position must be searched for,
    // because the sorted list need not show it last.
    if (!all.empty())
        curve_list->SetSelection(curve_list->FindString(selected_curve_label, true));
}
