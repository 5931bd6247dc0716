/*
 * Builds the side pane for the spine reslice and keeps its texts and vertebra table in step with
 * the landmarks. When frames or landmarks change, changed() calls measure(), which has
 * measure_spine work on the frame's spine and vertebra_table and then copies the results to the
 * widgets. The 3-D view and the export read that same frame-held state, so they follow the last
 * measurement. Flipping and saving the picture go to the reslice engine instead.
 */
#include "view_pages/gui/spine_view_page.h"

#include "app/control_ids.h"
#include "outline/outline_canvas.h"
#include "outline/trackzgrid.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "resources/shared_constants.h"
#include "view_pages/gui/reslice_page_controls.h"
#include "view_pages/gui/save_image_dialog.h"
#include "view_pages/reslice_page_rules.h"
#include "view_pages/spine_table.h"

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// The tracker grid, the flip and the image saving all use this entry, so they act on the same
// reslice.
constexpr int entry = 4;
const wxString column_labels[] = {"Axial\nRotation\n(deg)", "Coronal\nRotation\n(deg)", "Lateral\nOffset\n(mm)",
                                  "Dorsal\nOffset\n(mm)"};

// The two whole rows selected, in the order the table reports them, when exactly two are.
std::optional<std::pair<int, int>> two_selected_rows(wxGrid* grid)
{
    // Only rows selected as a whole count. One row or three give an empty result, and
    // measure_spine then gets no pair.
    const wxArrayInt rows = grid->GetSelectedRows();
    if (rows.size() != 2)
        return std::nullopt;
    return std::pair{rows[0], rows[1]};
}

} // namespace

spine_view_page::spine_view_page(wxNotebook* notebook, MainFrame& main_frame)
    : view_page_panel(notebook, "Spine", main_frame)
{
    // Integer arithmetic: a manipulator size of 200 gives a strip 400 wide and 50 high.
    const int s = manipulator_size();
    column->Add(new trackzgrid(entry, this, wxID_ANY, wxDefaultPosition, wxSize(2 * s, s / 4), 0), 0,
                wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    column->Add(new wxStaticText(this, wxID_ANY, "Translate normal to plane"), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    add_button(" Flip reslice ", ID_SPINE_VIEW_FLIP, 80);
    add_button(" 3D in coronal plane ", ID_SPINE_VIEW_CORONAL_3D, 80);
    landmark_names = new wxCheckBox(this, ID_SPINE_VIEW_LANDMARK_NAMES, "display landmark names");
    landmark_names->SetValue(res->spine_disp_landmark_names->read());
    column->Add(landmark_names, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    lateral_text = add_text(" ");
    axial_text = add_text(" ");
    table = new wxGrid(this, ID_SPINE_VIEW_GRID_SELECT);
    table->CreateGrid(spine_vertebra_count, 4);
    table->EnableEditing(false);
    for (int c = 0; c < 4; ++c) {
        table->SetColLabelValue(c, column_labels[c]);
        table->SetColFormatFloat(c, 5, 1);
    }
    for (int j = 0; j < spine_vertebra_count; ++j)
        table->SetRowLabelValue(j, vertebra_labels[static_cast<std::size_t>(j)]);
    // The table is wider than the side pane: it scrolls its columns in a window as wide as the
    // sliders.
    table->SetMinSize(units(100));
    column->Add(table, 0, wxALL | wxALIGN_CENTER, 5);
    cobb_text = add_text(" ");
    add_button(" Export data ", ID_EXPORT_SPINE_DATA, 80);
    add_button(" Save image ", ID_SPINE_VIEW_SAVE_IMAGE, 80);
    // Shows what the frame already holds; CreateViewPages calls measure() afterwards if it keeps
    // the page.
    show_table();
}

void spine_view_page::show_table()
{
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    for (int j = 0; j < spine_vertebra_count; ++j) {
        const vertebra_row& row = frame.vertebra_table[static_cast<std::size_t>(j)];
        for (int c = 0; c < 4; ++c) {
            // The cell keeps eight decimals while the column format displays one: 12.34567 is
            // stored as 12.34567000 and shown as 12.3.
            table->SetCellValue(j, c, wxString::Format("%.8lf", row.values[static_cast<std::size_t>(c)]));
            // An incomplete row still gets its four values; only the button-face background tells
            // it apart.
            table->SetCellBackgroundColour(j, c, row.complete ? table->GetDefaultCellBackgroundColour() : face);
        }
    }
    // The columns as wide as their values and headers, the header row as high as its three lines
    // and the row labels as wide as the longest.
    table->AutoSizeColumns();
    table->SetColLabelSize(wxGRID_AUTOSIZE);
    table->SetRowLabelSize(wxGRID_AUTOSIZE);
}

void spine_view_page::measure()
{
    // The row selection is read afresh here, so a newly selected pair counts from the next call.
    // The table must be shown after this step, because it is drawn from frame.vertebra_table.
    const spine_texts texts = measure_spine(gather_spine_landmarks(*res->landmarks->read()), two_selected_rows(table),
                                            frame.spine, frame.vertebra_table);
    lateral_text->SetLabel(texts.lateral);
    axial_text->SetLabel(texts.axial);
    // Without a Cobb text in the result the label keeps its previous wording.
    if (texts.cobb)
        cobb_text->SetLabel(*texts.cobb);
    show_table();
}

void spine_view_page::changed()
{
    // With the task off the page has been taken out of the notebook, but its change procedure is
    // still registered, so the call has to end here.
    if (!res->spine_task->read())
        return;
    if (res->spine_disp_landmark_names->has_changed())
        landmark_names->SetValue(res->spine_disp_landmark_names->read());
    // Live imaging blocks both the page and its menu item, and they are enabled again together.
    if (res->toggle_live->has_changed()) {
        const bool allowed = !res->toggle_live->read();
        Enable(allowed);
        frame.menu_bar->Enable(ID_VISUAL_SPINE, allowed);
    }
    if (res->buf_frames->has_changed() || res->landmark->has_changed())
        measure();
    refit();
}

void spine_view_page::flip()
{
    // The flipped plane is worked out in full from the present description before the engine is
    // altered; only its normal and plane constant are handed back.
    for_each_engine({entry}, [](reslice_internals& engine) {
        const reslice_info& d = engine.description();
        const plane_placement plane = flipped_plane({d.normal, d.plane_constant, d.centre, d.up_point});
        engine.set_normal(plane.normal, plane.plane_constant);
    });
}

void spine_view_page::coronal_3d()
{
    // The viewpoint is built from the measured axes, so without a valid frame of reference the 3-D
    // view stays as it is.
    if (!frame.spine.valid)
        return;
    if (auto* view = dynamic_cast<outline_canvas*>(frame.outline_window))
        view->set_viewpoint(frame.spine.dorsal_axis, frame.spine.lateral_axis);
}

void spine_view_page::landmark_names_clicked()
{
    res->spine_disp_landmark_names->write(landmark_names->GetValue());
}

void spine_view_page::save_image()
{
    const std::optional<image_save_target> target = ask_image_save_target(&frame, "Save image as");
    if (!target)
        return;
    // The engine is looked up after the dialog has closed, and nothing is saved if the entry has
    // none.
    if (reslice_internals* engine = reslice_engine(entry))
        engine->reslice_file_name_chosen(target->path, target->type);
}

void spine_view_page::export_table()
{
    wxFileDialog dialog(&frame, "Export data as", "", "", "CSV file|*.csv|TXT file|*.txt",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = completed_spine_table_path(dialog.GetPath(), dialog.GetFilterIndex());
    // The landmarks are gathered anew here, whereas the vertebra rows are those of the last
    // measure().
    write_spine_table(path, spine_table_text(gather_spine_landmarks(*res->landmarks->read()), frame.vertebra_table));
}
