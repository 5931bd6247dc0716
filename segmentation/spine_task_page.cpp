/*
 * Builds the Spine page's grid and keeps it in step with the landmark list and the spine reslice.
 * The constructor lays out the reference row and one row per vertebra label, and fills the
 * pictures once; from then on data_changed() has the reslice placed again or the grid refreshed,
 * depending on which resource changed. Grid row 0 stands for vertebra -1, so row and vertebra
 * differ by one throughout. The current pick is kept in the shared page_values, outside the page,
 * where it can be read without the page.
 */
#include "segmentation/spine_task_page.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "resources/shared_constants.h"
#include "segmentation/landmarks.h"
#include "views/review_page_values.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>

namespace {

// The row label, three toggles and the Delete button.
constexpr int grid_columns = 5;
constexpr int spine_reslice = 4;
const int cell_flags = wxTOP | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

// "Left Lower" becomes "Left", line break, "Lower".
wxString stacked(const wchar_t* label)
{
    wxString text(label);
    text.Replace(" ", "\n");
    return text;
}

} // namespace

reslice_info& spine_reslice_plane()
{
    return res->reslice->current_value()[spine_reslice];
}

std::array<base_res_t*, 5> spine_plane_resources()
{
    return {res->buf_frames, res->buf_rf, res->pos_rec, res->masked_data, res->sweeps_flag};
}

// Both values are set together; -1, -1 clears the pick.
void select_spine_landmark(int part, int vertebra)
{
    page_values.spine_pick_part = part;
    page_values.spine_pick_vertebra = vertebra;
}

spine_task_page::spine_task_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN, "panel"),
      frame_(frame)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetScrollRate(10, 10);
    auto* page_sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(page_sizer);
    notebook->AddPage(this, "Spine", false);
    // RemovePage takes the page out of the notebook without destroying it. It stays a child window
    // there, which is how of() still finds it, and has to be hidden so that it does not show over
    // the other pages.
    if (!res->spine_task->read()) {
        notebook->RemovePage(static_cast<size_t>(notebook->FindPage(this)));
        Hide();
    }

    auto* box = new wxStaticBox(this, wxID_ANY, "Spine landmarks", wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
    page_sizer->Add(group, 0, wxTOP | wxBOTTOM | wxEXPAND, 5);
    use_reslice = new wxButton(this, ID_SPINE_USE_RESLICE, " Use reslice as reference ", wxDefaultPosition,
                               wxSize(dialog_units(90), -1), 0, wxDefaultValidator, "button");
    group->Add(use_reslice, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    // Cells without side margins and hardly a gap between them, so that the grid fits the side
    // pane's width.
    auto* grid = new wxFlexGridSizer(grid_columns, 2, 1);
    group->Add(grid, 0, wxTOP | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, 5);
    build_grid(grid);

    // The toggles are new and none is pressed, so there is nothing to release.
    refresh_grid(false);
    select_spine_landmark(-1, -1);
}

spine_task_page* spine_task_page::of(const MainFrame& frame)
{
    if (frame.task_notebook == nullptr)
        return nullptr;
    // Children rather than pages: without the spine task the page is out of the notebook.
    for (wxWindow* child : frame.task_notebook->GetChildren())
        if (auto* page = dynamic_cast<spine_task_page*>(child))
            return page;
    return nullptr;
}

int spine_task_page::dialog_units(int width) const
{
    return frame_.ConvertDialogToPixels(wxSize(width, 0)).x;
}

void spine_task_page::build_grid(wxFlexGridSizer* grid)
{
    add_heading(grid, spine_side_names);
    add_row(grid, 0, "Ref");
    add_spacers(grid, 15);
    add_heading(grid, spine_landmark_names);
    // Label k goes to grid row k + 1, because row 0 holds the references.
    for (int k = 0; k < static_cast<int>(vertebra_labels.size()); ++k) {
        const wxString label(vertebra_labels[k]);
        // A change of first letter starts a new group, as from a C label to a T label; k > 0 keeps
        // the look back inside the array.
        if (k > 0 && label[0] != wxString(vertebra_labels[k - 1])[0])
            add_spacers(grid, 10);  // between the cervical, thoracic and lumbar vertebrae
        add_row(grid, k + 1, label);
    }
}

void spine_task_page::add_heading(wxFlexGridSizer* grid, const std::array<const wchar_t*, 3>& labels)
{
    // Empty cells over the label column and, at the end, over the Delete column. The sizer fills
    // its cells in order, so leaving one out would shift everything after it.
    grid->Add(1, 1, 0, cell_flags, 2);
    for (const wchar_t* label : labels)
        grid->Add(new wxStaticText(this, wxID_ANY, stacked(label), wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
                  cell_flags, 2);
    grid->Add(1, 1, 0, cell_flags, 2);
}

void spine_task_page::add_row(wxFlexGridSizer* grid, int row, const wxString& label)
{
    grid->Add(new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
              cell_flags, 2);
    // Every toggle starts with the picture of a missing landmark; refresh_grid() puts in the right
    // one once the grid is complete.
    const wxBitmap& missing = frame_.tool_bitmaps[slot_mark];
    for (int c = 0; c < spine_columns; ++c) {
        auto* toggle = new wxBitmapToggleButton(this, spine_toggle_id(row, c), missing, wxDefaultPosition,
                                                wxSize(dialog_units(20), -1), 0, wxDefaultValidator, "check");
        // Stored row by row, the same order in which the toggle handler takes an index apart: row
        // 2, column 1 is index 7.
        toggles[static_cast<std::size_t>(row * spine_columns + c)] = toggle;
        grid->Add(toggle, 0, cell_flags, 2);
    }
    // The small buttons' frame of the Draw and Landmarks pages: the label shows whole in a grid as
    // wide as the pane of a 1280-pixel screen.
    deletes[static_cast<std::size_t>(row)] =
        new wxButton(this, spine_delete_row_id(row), "Delete", wxDefaultPosition, wxSize(dialog_units(24), -1),
                     wxBU_EXACTFIT | wxBORDER_STATIC, wxDefaultValidator, "button");
    grid->Add(deletes[static_cast<std::size_t>(row)], 0, cell_flags, 2);
}

void spine_task_page::add_spacers(wxFlexGridSizer* grid, int height)
{
    // One spacer per column fills exactly one grid row, so the next row starts again at the label
    // column.
    for (int k = 0; k < grid_columns; ++k)
        grid->Add(1, height, 0, cell_flags, 2);
}

// Needs the whole grid built, since it goes through every toggle and Delete button without a null
// check.
void spine_task_page::refresh_grid(bool release_existing)
{
    landmarks& list = *res->landmarks->current_value();
    for (int row = 0; row < spine_rows; ++row) {
        bool any = false;
        for (int c = 0; c < spine_columns; ++c) {
            wxBitmapToggleButton* toggle = toggles[static_cast<std::size_t>(row * spine_columns + c)];
            landmarks::position_t found;
            const bool exists = list.find_spine_landmark(c, row - 1, found);
            toggle->SetBitmapLabel(frame_.tool_bitmaps[exists ? slot_landmarks_off : slot_mark]);
            // A landmark that has just been marked no longer needs its toggle held down; toggles
            // of missing landmarks keep their state, so a pending pick stays visible.
            if (exists && release_existing)
                toggle->SetValue(false);
            any = any || exists;
        }
        // A row without landmarks has nothing to delete.
        deletes[static_cast<std::size_t>(row)]->Enable(any);
    }
}

void spine_task_page::data_changed()
{
    // The procedure is registered whether or not the spine task is on, so the test has to be made
    // here.
    if (!res->spine_task->read())
        return;
    const auto moved_by = spine_plane_resources();
    if (std::any_of(moved_by.begin(), moved_by.end(), [](base_res_t* r) { return r->has_changed(); })) {
        reslice_info& plane = spine_reslice_plane();
        // With an owner the plane is reset at once; without one it is just flagged as not placed.
        if (plane.owner)
            plane.owner->reset_plane();
        else
            plane.placed = false;
    }
    if (res->landmark->has_changed())
        refresh_grid(true);
}

// An index of -1 matches no toggle, so the default releases them all. SetValue sends no toggle
// event, so the toggle handler is not entered again from here.
void spine_task_page::release_toggles(int keep)
{
    for (int k = 0; k < static_cast<int>(toggles.size()); ++k)
        if (k != keep)
            toggles[static_cast<std::size_t>(k)]->SetValue(false);
}
