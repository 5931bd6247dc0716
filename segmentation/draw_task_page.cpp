/*
 * Builds the controls of the Draw page from the current resource values and rebuilds its object
 * rows when their number changes. The constructor adds the groups from top to bottom; small
 * helpers create a control, and most of them also put it in a sizer. Each builder stores its
 * controls in public members, which the change procedure later updates. Builders end with the
 * state functions shared with that procedure, so the members those functions use must be set by
 * then. Three free functions at the end hold plain rules: selection to resolution step, text to
 * opacity, and objects in use to row count.
 */
#include "segmentation/draw_task_page.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/draw_page_states.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr long button_style = wxBU_EXACTFIT | wxBORDER_STATIC;

// The box and the controls placed in the group are siblings, since callers create the controls
// with the page as parent. Adding the group to page_sizer hands over ownership, so callers just
// fill the returned sizer.
wxStaticBoxSizer* add_group(wxWindow* page, wxSizer* page_sizer, const wxString& title)
{
    auto* group = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, title), wxVERTICAL);
    page_sizer->Add(group, 0, wxLEFT | wxTOP | wxBOTTOM, 5);
    return group;
}

wxStaticText* add_label(wxWindow* page, wxSizer* sizer, const wxString& label, int flags = wxALL, int border = 3)
{
    auto* text = new wxStaticText(page, wxID_ANY, label);
    sizer->Add(text, 0, flags, border);
    return text;
}

// `selection` is an index into `items`. SetSelection sends no choice event, so building the page
// does not look like a user's change.
wxChoice* add_choice(wxWindow* page, wxSizer* sizer, int id, wxSize size, std::initializer_list<const char*> items,
                     int selection)
{
    auto* choice = new wxChoice(page, id, wxDefaultPosition, size);
    for (const char* item : items)
        choice->Append(item);
    choice->SetSelection(selection);
    sizer->Add(choice, 0, wxALL, 3);
    return choice;
}

wxCheckBox* add_check(wxWindow* page, wxSizer* sizer, int id, const wxString& label, bool value)
{
    auto* check = new wxCheckBox(page, id, label);
    check->SetValue(value);
    sizer->Add(check, 0, wxALL, 3);
    return check;
}

wxButton* add_button(wxWindow* page, wxSizer* sizer, int id, const wxString& label, wxSize size,
                     long style = button_style)
{
    auto* button = new wxButton(page, id, label, wxDefaultPosition, size, style);
    sizer->Add(button, 0, wxALL, 3);
    return button;
}

// Unlike the helpers above, this leaves adding to a sizer to the caller, because the callers want
// different borders.
wxSlider* labelled_slider(wxWindow* page, int id, long value, int low, int high, wxSize size)
{
    return new wxSlider(page, id, static_cast<int>(value), low, high, wxDefaultPosition, size,
                        wxSL_HORIZONTAL | wxSL_LABELS);
}

} // namespace

draw_task_page::draw_task_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN),
      frame_(frame)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetScrollRate(10, 10);
    auto* page_sizer = new wxBoxSizer(wxVERTICAL);
    // From here the page owns the sizer, so the builders below can go on adding to it without
    // freeing anything.
    SetSizer(page_sizer);
    notebook->AddPage(this, "Draw", false);

    // The order of these calls is the order of the groups on the page.
    build_surface_creation(page_sizer);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    update_all = add_button(this, buttons, ID_UPDATE_ALL_SURFACE, "Update all", units(45));
    save_all = add_button(this, buttons, ID_SAVE_ALL_SURFACE, "Save all", units(45));
    page_sizer->Add(buttons, 0, wxALL, 5);
    build_current_selection(page_sizer);
    build_threshold_settings(page_sizer);

    wxStaticBoxSizer* objects = add_group(this, page_sizer, "Objects");
    // Three columns, so an object takes two grid lines: colour, name and Delete, then a blank,
    // opacity and Cap. The grid must exist before build_object_rows, which appends to it.
    rows_grid = new wxFlexGridSizer(3, 0, 0);
    build_object_rows(res->current_max_objects->current_value());
    objects->Add(rows_grid, 0, wxALL, 0);

    // These start disabled and are enabled in update_states_and_centre once there is an object,
    // contour or centre for them to act on. The casts give the braced list one element type, as it
    // mixes buttons with a slider.
    for (wxWindow* w : {static_cast<wxWindow*>(update_all), static_cast<wxWindow*>(save_all),
                        static_cast<wxWindow*>(update), static_cast<wxWindow*>(save), static_cast<wxWindow*>(find),
                        static_cast<wxWindow*>(find_contours)})
        w->Disable();
    for (long i = 0; i < rows_built; ++i)
        rows[i].remove->Disable();
}

// Searches the notebook by type rather than by a fixed index, so the position of the page among
// the tabs does not matter.
draw_task_page* draw_task_page::of(const MainFrame& frame)
{
    if (frame.task_notebook == nullptr)
        return nullptr;
    for (std::size_t k = 0; k < frame.task_notebook->GetPageCount(); ++k)
        if (auto* page = dynamic_cast<draw_task_page*>(frame.task_notebook->GetPage(k)))
            return page;
    return nullptr;
}

// Converts dialog units to pixels, so sizes follow the font of the frame. A negative height comes
// back as -1, which lets the control choose its own: units(45) fixes the width alone, units(14,
// 14) fixes both.
wxSize draw_task_page::units(int width, int height) const
{
    const wxSize pixels = frame_.ConvertDialogToPixels(wxSize(width, std::max(height, 0)));
    return {pixels.x, height < 0 ? -1 : pixels.y};
}

void draw_task_page::build_surface_creation(wxSizer* page_sizer)
{
    wxStaticBoxSizer* group = add_group(this, page_sizer, "Surface creation");
    // Rows carry on below where the side pane is too narrow for them.
    const auto row = [&] {
        // wxEXPAND gives the row the full width of the group, and that width is where the wrap
        // sizer breaks the line.
        auto* r = new wxWrapSizer(wxHORIZONTAL);
        group->Add(r, 0, wxEXPAND, 0);
        return r;
    };
    wxWrapSizer* line = row();
    add_label(this, line, "Resolution:");
    // The order of the names must match the table in surface_resolution_step. The initial index 4
    // is "Medium", which maps to step 4.
    resolution = add_choice(this, line, ID_SURFACE_RESOLUTION, units(55),
                            {"Uber low", "Super low", "Very low", "Low", "Medium", "High", "Very high"}, 4);
    line = row();
    add_label(this, line, "Smoothing:");
    smoothing = add_choice(this, line, ID_SURFACE_SMOOTHING, units(55), {"Standard", "Pre-Version 4.7"}, 0);
    line = row();
    add_label(this, line, "Strength:");
    strength = add_choice(this, line, ID_SURFACE_STRENGTH, units(55),
                          {"None", "Very low", "Low", "Medium", "High", "Very high"}, 1);
    line = row();
    add_label(this, line, "Prioritise ");
    connect_objects = add_check(this, line, ID_SURFACE_CONNECT_OBJECTS, "objects,",
                                res->surface_connect_objects->current_value());
    connect_holes = add_check(this, line, ID_SURFACE_CONNECT_HOLES, "holes", res->surface_connect_holes->current_value());
    cover = add_check(this, group, ID_SURFACE_COVER, "Triangulate ends within data", res->surface_cover->current_value());
    add_label(this, group, "Compounding depth (pixels):");
    compounding_depth = labelled_slider(this, ID_COMPOUNDING_DEPTH, 0, -40, 40, units(95));
    group->Add(compounding_depth, 0, wxLEFT | wxRIGHT | wxTOP, 3);
    // The mnemonic of "Min" is on its second letter because "Max" already takes the M.
    const wxString types[] = {"&Max", "M&in", "&Avg"};
    compounding_type = new wxRadioBox(this, ID_COMPOUNDING_TYPE, "Compounding type", wxDefaultPosition, wxDefaultSize,
                                      3, types, 1, wxRA_SPECIFY_ROWS);
    group->Add(compounding_type, 0, wxALL, 3);
}

void draw_task_page::build_current_selection(wxSizer* page_sizer)
{
    wxStaticBoxSizer* group = add_group(this, page_sizer, "Current selection");
    current_object = new wxChoice(this, ID_CURRENT_OBJECT, wxDefaultPosition, units(91));
    const contour_object* objects = res->object->current_value();
    // The clamp keeps the loop inside the range of object numbers the page handles, whatever the
    // resource holds.
    const long count = std::clamp<long>(res->current_max_objects->current_value(), 0, draw_page_row_limit);
    for (long i = 0; i < count; ++i)
        current_object->Append(objects[i].name);
    // Names are appended in object order, so a list index is also an object number.
    current_object->SetSelection(static_cast<int>(res->current_object->current_value()));
    group->Add(current_object, 0, wxALL, 3);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    update = add_button(this, line, ID_UPDATE_CURRENT_SURFACE, "Update", units(45));
    save = add_button(this, line, ID_SAVE_CURRENT_SURFACE, "Save", units(45));
    group->Add(line, 0, wxALL, 0);
    // The previous line already belongs to the group, so the pointer can be reused for a new
    // sizer.
    line = new wxBoxSizer(wxHORIZONTAL);
    import = add_button(this, line, ID_IMPORT_SURFACE, "Import", units(45), 0);
    find = add_button(this, line, ID_OBJECT_FIND, "Find", units(45));
    group->Add(line, 0, wxALL, 0);
    import->Enable(res->pos_rec->current_value() && res->buf_frames->current_value() != 0);
    line = new wxBoxSizer(wxHORIZONTAL);
    add_label(this, line, "Find contours:");
    // The range 1 to 1 is a placeholder. update_find_contours sees that the minimum is not 0 and
    // sets the real range, 0 to the number of entries less one.
    find_contours = new wxSlider(this, ID_FIND_CONTOURS, 1, 1, 1, wxDefaultPosition, units(50), wxSL_HORIZONTAL);
    find_contours->SetPageSize(1);
    line->Add(find_contours, 0, wxALL, 3);
    group->Add(line, 0, wxALL, 0);
    centre_text = add_label(this, group, "Centre: (---.-, ---.-, ---.-) mm");
    // The three measurement texts have ids of their own, so they are created here and not by
    // add_label, which uses wxID_ANY.
    area_text = new wxStaticText(this, ID_DRAW_STATIC_1, "Area: ---.--- sq mm");
    group->Add(area_text, 0, wxALL, 3);
    perimeter_text = new wxStaticText(this, ID_DRAW_STATIC_2, "Perimeter: ---.--- mm");
    group->Add(perimeter_text, 0, wxALL, 3);
    volume_text = new wxStaticText(this, ID_DRAW_STATIC_3, "Volume: ---.--- ml");
    group->Add(volume_text, 0, wxALL, 3);
    // Has to come after Import, Update, Save and Find are created, as it colours them through the
    // page's members.
    tint_current_object_buttons(*this);
}

void draw_task_page::build_threshold_settings(wxSizer* page_sizer)
{
    wxStaticBoxSizer* group = add_group(this, page_sizer, "Threshold settings");
    const bool binary = res->cmap_binary->current_value();
    use_thresholds = add_check(this, group, ID_USE_THRESHOLDS, "Use thresholds", binary);
    // The rows live on a panel of their own: the page's scrolling moves its own children, shown
    // or not, and the toolkit complains of each hidden one (the rows of the other image format).
    auto* rows = new wxPanel(this, wxID_ANY);
    rows->SetBackgroundColour(GetBackgroundColour());
    // Two columns, label and slider. show_threshold_lines shows and hides these cells by index, so
    // the order of adding matters.
    threshold_grid = new wxFlexGridSizer(2, 0, 0);
    rows->SetSizer(threshold_grid);
    // The order here fixes the meaning of each index in `thresholds`: 0 to 2 grey, 3 and 4 red, 5
    // and 6 blue. Moving an entry means changing show_threshold_lines too.
    const struct {
        const char* label;
        int id;
        long value;
        bool first_of_line;
    } items[] = {
        {"Grey:", ID_THRESHOLD_GREY_LOW, res->cmap_grey_lo->current_value(), true},
        {"to", ID_THRESHOLD_GREY_HIGH, res->cmap_grey_hi->current_value(), false},
        {"not", ID_THRESHOLD_GREY_NOT, res->cmap_grey_anti->current_value(), false},
        {"Red:", ID_THRESHOLD_RED_LOW, res->cmap_red_lo->current_value(), true},
        {"to", ID_THRESHOLD_RED_HIGH, res->cmap_red_hi->current_value(), false},
        {"Blue:", ID_THRESHOLD_BLUE_LOW, res->cmap_blue_lo->current_value(), true},
        {"to", ID_THRESHOLD_BLUE_HIGH, res->cmap_blue_hi->current_value(), false},
    };
    // Threshold k fills grid items 2k and 2k + 1. "Red:" is k = 3, so its label is item 6 and its
    // slider item 7.
    for (std::size_t k = 0; k < thresholds.size(); ++k) {
        // A row that starts a colour has no bottom border, which keeps it close to the "to" row
        // that completes it.
        const int sides = items[k].first_of_line ? wxLEFT | wxRIGHT | wxTOP : wxALL;
        add_label(rows, threshold_grid, items[k].label, wxALIGN_RIGHT | sides);
        thresholds[k] = labelled_slider(rows, items[k].id, items[k].value, 0, 255, units(80));
        threshold_grid->Add(thresholds[k], 0, sides, 3);
    }
    group->Add(rows, 0, wxALL, 0);
    const wxString regions[] = {"&All", "&Hole", "&Body"};
    segment_regions = new wxRadioBox(this, ID_SEGMENT_REGIONS, "Segment regions", wxDefaultPosition, wxDefaultSize, 3,
                                     regions, 1, wxRA_SPECIFY_ROWS);
    // A stored value outside 0 to 2 would not be a valid index of the three buttons, so 7 selects
    // "Body" and -1 selects "All".
    segment_regions->SetSelection(static_cast<int>(std::clamp<long>(res->segment_type->current_value(), 0, 2)));
    group->Add(segment_regions, 0, wxALL, 3);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    add_label(this, line, "Every ", wxALL, 1);
    segment_every = labelled_slider(this, ID_SEGMENT_EVERY, res->segment_frame->current_value(), 0, 50, units(56));
    line->Add(segment_every, 0, wxLEFT | wxRIGHT | wxTOP, 3);
    add_label(this, line, "frames");
    group->Add(line, 0, wxALL, 0);
    segment_connected = add_check(this, group, ID_SEGMENT_CONNECTED, "Connected regions only",
                                  res->segment_connected->current_value());
    segment_ridges = add_check(this, group, ID_SEGMENT_RIDGES, "Follow ridges in gaps", res->segment_ridges->current_value());
    add_label(this, group, "Join gaps of (pixels):", wxLEFT | wxRIGHT | wxTOP);
    join_gaps = labelled_slider(this, ID_SEGMENT_JOIN_GAPS, res->jump_thresh->current_value(), 0, 50, units(90));
    group->Add(join_gaps, 0, wxALL, 3);
    add_label(this, group, "Contour accuracy (x0.1 pixels):", wxLEFT | wxRIGHT | wxTOP);
    accuracy = labelled_slider(this, ID_SEGMENT_ACCURACY, res->simplify_thresh->current_value(), 0, 50, units(90));
    group->Add(accuracy, 0, wxALL, 3);
    threshold_by_zoom = add_check(this, group, ID_THRESHOLD_BY_ZOOM, "Automate using zoom",
                                  res->thresh_by_zoom->current_value());
    // Both calls reach controls through the page's members, so they stay last, after the sliders
    // and check boxes exist.
    show_threshold_lines(*this);
    enable_segmentation_controls(*this);
}

// Appends the controls of object i to the grid. Rows must be created in ascending order, because
// their place in the grid comes from the order of adding. Each id is a base plus i, so the object
// number can be recovered from the id in an event.
void draw_task_page::create_row(int i)
{
    const contour_object& object = res->object->current_value()[i];
    object_row& row = rows[static_cast<std::size_t>(i)];
    row.colour = new wxColourPickerCtrl(this, ID_OBJECT_COLOUR_FIRST + i, colour_of(object), wxDefaultPosition,
                                        units(14, 14), wxBORDER_NONE);
    rows_grid->Add(row.colour, 0, wxALL, 3);
    row.name = new wxTextCtrl(this, ID_OBJECT_NAME_FIRST + i, object.name, wxDefaultPosition, units(56), wxTE_PROCESS_ENTER);
    // Focus events do not travel up to parent windows, so the frame's handler is bound on the text
    // control itself.
    row.name->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnTextKillFocus, &frame_);
    rows_grid->Add(row.name, 0, wxALL, 3);
    row.remove = new wxButton(this, ID_OBJECT_DELETE_FIRST + i, "Delete", wxDefaultPosition, units(24, 14), button_style);
    rows_grid->Add(row.remove, 0, wxALL, 3);
    // Fills the first cell of the second line, so that opacity falls under the name and Cap under
    // Delete.
    row.blank = new wxStaticText(this, wxID_ANY, "");
    rows_grid->Add(row.blank, 0, wxALL, 3);
    row.box = new wxBoxSizer(wxHORIZONTAL);
    row.opacity_label = add_label(this, row.box, "Opacity: ");
    // update_rows compares the text of this control with the same "%3.1lf" format, so the two
    // formats must stay alike.
    row.opacity = new wxTextCtrl(this, ID_OBJECT_OPACITY_FIRST + i, wxString::Format("%3.1lf", object.opacity),
                                 wxDefaultPosition, units(16), wxTE_PROCESS_ENTER);
    row.opacity->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnTextKillFocus, &frame_);
    row.box->Add(row.opacity, 0, wxALL, 3);
    rows_grid->Add(row.box, 0, wxALIGN_RIGHT | wxALL, 0);
    row.cap = new wxCheckBox(this, ID_OBJECT_CAP_FIRST + i, "Cap");
    // Never narrower than its box and label need: a squeezed check box draws with negative sizes.
    row.cap->SetMinSize({std::max(units(22).x, row.cap->GetBestSize().x), -1});
    row.cap->SetValue(object.cap);
    rows_grid->Add(row.cap, 0, wxALIGN_RIGHT | wxALL, 3);
}

// Going from 12 to 18 creates rows 12 to 17 and leaves the rest alone. Going from 18 to 12
// destroys all 18 and creates rows 0 to 11 again, so control pointers taken from `rows` earlier
// must not be kept across a call.
void draw_task_page::build_object_rows(long count)
{
    Freeze();
    const long wanted = std::clamp<long>(count, 0, draw_page_row_limit);
    if (wanted < rows_built) {
        // Passing true destroys the windows as well, including those in the nested opacity sizers.
        // The pointers in `rows` are stale from here until the two loops below overwrite or reset
        // them.
        rows_grid->Clear(true);
        rows_built = 0;
    }
    for (long i = rows_built; i < wanted; ++i)
        create_row(static_cast<int>(i));
    // Clears the pointers beyond the last row, so that none is left pointing at a destroyed
    // control.
    for (long i = wanted; i < draw_page_row_limit; ++i)
        rows[static_cast<std::size_t>(i)] = object_row{};
    rows_built = wanted;
    Thaw();
}

// An index outside the table, such as -1 for no selection, gives 2, the same step as "High". Index
// 0 gives 24 and index 6 gives 1.
int surface_resolution_step(int selection)
{
    static constexpr int steps[] = {24, 16, 10, 6, 4, 2, 1};
    return selection >= 0 && selection < 7 ? steps[selection] : 2;
}

// "0.5x" gives 0.5, "7" gives 1.0 and "-3" gives 0.0, while "abc" and an empty text give 1.0.
double parse_opacity(const wxString& text)
{
    const std::string bytes = text.ToStdString();
    char* end = nullptr;
    const double value = std::strtod(bytes.c_str(), &end);
    // `end` still at the start means that no number was read. Infinities and NaN are refused too,
    // so "inf" also ends as 1.0 and the clamp never sees a NaN.
    if (end == bytes.c_str() || !std::isfinite(value))
        return 1.0;
    return std::clamp(value, 0.0, 1.0);
}

// Works in steps of six so that the rows are not rebuilt at every new object, and so that spare
// rows follow the last object in use.
long object_rows_wanted(int highest_used, long shown, const std::array<bool, draw_page_row_limit>& renamed)
{
    // 0 to 5 objects in use give 12 rows, 6 to 11 give 18, and 13 gives 6 * 2 + 12 = 24. 195 would
    // give 204 and is cut to 200.
    long rows = std::min<long>(6L * (highest_used / 6) + 12, draw_page_row_limit);
    // Renamed objects matter just when rows would go away, as growing hides nothing. The scan runs
    // down from the last row shown, so the first hit is the highest renamed object.
    if (rows < shown)
        for (long e = std::min<long>(shown, draw_page_row_limit) - 1; e >= rows; --e)
            if (renamed[static_cast<std::size_t>(e)]) {
                // Rounds up to the end of the group of six that holds row e. With 30 rows shown,
                // 12 wanted and object 20 renamed, 6 * 3 + 6 = 24 rows stay.
                rows = 6 * (e / 6) + 6;
                break;
            }
    return rows;
}
