// The GUI configuration dialog: mouse-button tool overrides, selection range, cursor-key steps,
// wheel zoom, the OpenGL views' font, the toolbar icon size and expert mode. It has no refresh:
// its controls take the resources' values once and then change only through the user.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "resources/resource_record.h"
#include "resources/shared_constants.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

// A choice is stored as its index here, so "none" is 0 and "zoom" is 7. Reordering or inserting a
// name changes the meaning of override values already held, and whatever reads the two override
// resources must agree with this order.
const wxString mouse_tools[] = {"none", "drag", "select", "mark", "draw", "measure", "erase", "zoom"};
// Stored one lower than the list index: "auto" is item 0 but is held as -1, "small" as 0 and
// "large" as 2. The builder adds the 1 and OnGUIIconSize takes it off, so the two must change
// together.
const wxString icon_sizes[] = {"auto", "small", "medium", "large"};

// Holds a pointer to a member of the record, not a resource, so the constant table needs no record
// to exist; it is resolved through res at each use.
struct gui_slider {
    const char* label;
    int id;
    int max;
    long_res_t* resource_record::*resource;
};

// Both the builder and write_slider walk this table, so a slider added here is built and stored
// without further code, but its scroll event still needs a handler that calls write_slider.
constexpr gui_slider gui_sliders[] = {
    {"Mouse selection range:", ID_GUI_MOUSE_SENSITIVITY, 50, &resource_record::mouse_sensitivity},
    {"Cursor rotation (deg):", ID_GUI_CURSOR_ROTATION, 90, &resource_record::cursor_rotation},
    {"Cursor move (pixels):", ID_GUI_CURSOR_MOVEMENT, 100, &resource_record::cursor_movement},
    {"Scroll zoom (centile):", ID_GUI_SCROLL_ZOOM, 100, &resource_record::scroll_zoom},
};

// The grid has two columns, so each call must add exactly two items; a single one would shift
// every later label and control.
void add_row(wxWindow* dialog, wxFlexGridSizer* grid, const char* label, wxWindow* control)
{
    grid->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control);
}

// A stored value outside the list shows no selection instead of a wrong one: with eight tools, 7
// selects "zoom" while 8 and -1 give wxNOT_FOUND.
wxChoice* make_item_choice(wxWindow* dialog, int id, const wxSize& size, const wxArrayString& items, long item)
{
    auto* choice = new wxChoice(dialog, id, wxDefaultPosition, size, items);
    choice->SetSelection(item >= 0 && item < static_cast<long>(items.size()) ? static_cast<int>(item) : wxNOT_FOUND);
    return choice;
}

wxArrayString array_of(const wxString* items, std::size_t count) { return wxArrayString(count, items); }

wxArrayString font_names()
{
    wxArrayString names;
    for (const wchar_t* name : gl_font_names)
        names.Add(name);
    return names;
}

// Finds the resource by control id; an id that is not in the table writes nothing.
void write_slider(int id, int position)
{
    for (const gui_slider& slider : gui_sliders)
        if (slider.id == id)
            (res->*slider.resource)->write(position);
}

} // namespace

wxDialog* build_gui_config_dialog(MainFrame& frame, wxWindow* parent)
{
    wxDialog* dialog = create_config_dialog(parent, "GUI configuration:", wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    const wxArrayString tools = array_of(mouse_tools, std::size(mouse_tools));
    add_row(dialog, grid, "Middle button tool override:",
            make_item_choice(dialog, ID_GUI_MIDDLE_BUTTON, frame_dialog_units(frame, 40, -1), tools,
                             res->mouse_middle_override->read()));
    add_row(dialog, grid, "Right button tool override:",
            make_item_choice(dialog, ID_GUI_RIGHT_BUTTON, frame_dialog_units(frame, 40, -1), tools,
                             res->mouse_right_override->read()));
    // The lower bound is 1 for all four, so the user cannot set a step or range of zero here.
    for (const gui_slider& slider : gui_sliders)
        add_row(dialog, grid, slider.label,
                make_config_slider(dialog, slider.id, clamp_to_int((res->*slider.resource)->read()), 1, slider.max,
                                   frame_dialog_units(frame, 60, -1), true));
    add_row(dialog, grid, "Graphics font:",
            make_item_choice(dialog, ID_GUI_FONT, frame_dialog_units(frame, 70, -1), font_names(), res->glut_font->read()));
    add_row(dialog, grid, "Icon size:",
            make_item_choice(dialog, ID_GUI_ICON_SIZE, frame_dialog_units(frame, 40, -1),
                             array_of(icon_sizes, std::size(icon_sizes)), res->icon_size->read() + 1));
    dialog->GetSizer()->Add(grid, 0, wxALL, 5);
    auto* expert = new wxCheckBox(dialog, ID_GUI_EXPERT_MODE, " Expert mode");
    expert->SetValue(res->expert_mode->read());
    dialog->GetSizer()->Add(expert, 0, wxALL, 5);
    // Fitted last, because the size is worked out from the controls already in the sizer.
    dialog->Fit();
    return dialog;
}

void MainFrame::OnGUIMiddleButton(wxCommandEvent& event) { res->mouse_middle_override->write(event.GetSelection()); }
void MainFrame::OnGUIRightButton(wxCommandEvent& event) { res->mouse_right_override->write(event.GetSelection()); }
// The four scroll handlers are alike because the event's id, not the handler, picks the resource.
void MainFrame::OnGUIMouseSensitivity(wxScrollEvent& event) { write_slider(event.GetId(), event.GetPosition()); }
void MainFrame::OnGUICursorRotation(wxScrollEvent& event) { write_slider(event.GetId(), event.GetPosition()); }
void MainFrame::OnGUICursorMovement(wxScrollEvent& event) { write_slider(event.GetId(), event.GetPosition()); }
void MainFrame::OnGUIScrollZoom(wxScrollEvent& event) { write_slider(event.GetId(), event.GetPosition()); }
void MainFrame::OnGUIFont(wxCommandEvent& event) { res->glut_font->write(event.GetSelection()); }
void MainFrame::OnGUIExpertMode(wxCommandEvent& event) { res->expert_mode->write(event.IsChecked()); }

void MainFrame::OnGUIIconSize(wxCommandEvent& event)
{
    res->icon_size->write(event.GetSelection() - 1);
    // Reads the resource back after the write, so the toolbar follows the value held: "medium",
    // item 2, is stored as 1 and passed on as 1.
    set_toolbar_icons(static_cast<int>(res->icon_size->read()));
}
