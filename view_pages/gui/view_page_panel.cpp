/*
 * Builds the scrolled pages of the view notebook and the rows of controls they share. The
 * constructor sets up a vertical sizer, and the add functions append to it or to a sizer they are
 * given, so the order of a page's calls is the order on screen. add_reslice_settings puts its rows
 * together from the smaller helpers and takes the starting values from a reslice entry and the
 * opacity resource. The returned controls are children of the panel, which destroys them, so pages
 * must not delete them. Widths pass through units and thus follow the main window's font.
 */
#include "view_pages/gui/view_page_panel.h"

#include "app/pane_text.h"
#include "reslice/reslice_info.h"
#include "resources/resource_record.h"
#include "view_pages/gui/reslice_page_controls.h"
#include "view_pages/reslice_page_rules.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/wrapsizer.h>

#include <algorithm>

view_page_panel::view_page_panel(wxNotebook* notebook, const wxString& title, MainFrame& main_frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER,
                       "panel"),
      frame(main_frame), column(new wxBoxSizer(wxVERTICAL))
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    // Without a scroll rate the panel would not scroll, and the virtual size set by refit would
    // have no effect on screen.
    SetScrollRate(10, 10);
    // The panel owns the sizer from here on; column stays as a plain pointer for the add functions
    // and must not be deleted.
    SetSizer(column);
    // The false keeps the notebook from selecting the new page.
    notebook->AddPage(this, title, false);
}

void view_page_panel::refit()
{
    // Layout places the controls at their present sizes, then FitInside sets the scrolled area
    // from the sizer. Call refit after adding, hiding or resizing controls.
    Layout();
    FitInside();
}

// The position and the shown value are separate because their scales can differ: slab position 100
// is shown as 50.00 mm. The text does not follow the slider by itself; the caller has to update
// value_text when the slider moves.
view_page_panel::captioned_slider view_page_panel::add_captioned_slider(const wxString& caption, int id, int min,
                                                                      int max, int position, double shown)
{
    // Rows carry on below where the side pane is too narrow for them.
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, caption));
    auto* value_text = new wxStaticText(this, wxID_ANY, slider_value_text(shown));
    row->Add(value_text);
    column->Add(row, 0, wxALL | wxEXPAND, 5);
    auto* slider = new wxSlider(this, id, position, min, max, wxDefaultPosition, wxSize(units(100).x, -1), wxSL_HORIZONTAL);
    // A page step of 1 makes a click beside the thumb move the slider by one position.
    slider->SetPageSize(1);
    column->Add(slider, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    return {value_text, slider};
}

view_page_panel::reslice_settings view_page_panel::add_reslice_settings(reslice_setting_ids ids, int entry)
{
    static const wxString compounding_choices[] = {"&Max", "M&in", "&Ave"};
    const reslice_info& d = reslice_entry(entry);
    reslice_settings s{};
    s.thickness = add_captioned_slider("Slice thickness (mm): ", ids.thickness, 0, 200, position_of_slab_value(d.thickness),
                                       slab_millimetres(d.thickness));
    s.faster = new wxCheckBox(this, ids.faster, "Faster, less accurate reslice");
    // The box is the opposite of the entry's flag: ticked means no interpolation. Code reading the
    // box has to invert it again.
    s.faster->SetValue(!d.interpolate);
    column->Add(s.faster, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    s.compounding = new wxRadioBox(this, ids.compounding, "Compounding", wxDefaultPosition, wxDefaultSize, 3,
                                   compounding_choices, 1, wxRA_SPECIFY_ROWS);
    // The radio box has three items, so a stored value outside 0 to 2 is brought to the nearest
    // one: 5 selects the third.
    s.compounding->SetSelection(std::clamp(d.compounding, 0, 2));
    column->Add(s.compounding, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    const double shown_opacity = res->reslice_opacity->read();
    // The resource holds a fraction and the slider a percentage: 0.25 gives position 25 and the
    // text 0.25.
    s.opacity = add_captioned_slider("Opacity in 3D display: ", ids.opacity, 0, 100, static_cast<int>(100 * shown_opacity),
                                     shown_opacity);
    return s;
}

wxSlider* view_page_panel::add_labelled_slider(wxSizer* sizer, const wxString& caption, int id, int min, int max,
                                               int position)
{
    // An empty caption adds no text, so no blank row is left above the slider.
    if (!caption.empty())
        sizer->Add(new pane_text(this, caption, pane_text_width), 0, wxALL | wxALIGN_LEFT, 5);
    auto* slider = new wxSlider(this, id, position, min, max, wxDefaultPosition, wxSize(units(100).x, -1),
                                wxSL_HORIZONTAL | wxSL_LABELS | wxSL_MIN_MAX_LABELS | wxSL_VALUE_LABEL);
    slider->SetPageSize(1);
    sizer->Add(slider, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    return slider;
}

wxChoice* view_page_panel::add_crop_row(int id)
{
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Crop to surface: "), 0, wxALIGN_CENTER_VERTICAL);
    auto* choice = new wxChoice(this, id, wxDefaultPosition, wxSize(units(50).x, -1));
    // The item carries its crop value as client data, cast through intptr_t to fit a pointer.
    // Readers have to cast back the same way to get crop_none.
    choice->Append("(none)", reinterpret_cast<void*>(static_cast<std::intptr_t>(crop_none)));
    choice->SetSelection(0);
    // With "(none)" alone there is nothing to choose; a page that adds objects has to enable the
    // control.
    choice->Disable();
    row->Add(choice);
    column->Add(row, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);
    return choice;
}

wxStaticText* view_page_panel::add_text(const wxString& text)
{
    auto* label = new pane_text(this, text, pane_text_width);
    column->Add(label, 0, wxALL | wxALIGN_LEFT, 5);
    return label;
}

// The returned function holds a plain pointer to the grid, which column owns, so it must not be
// called after the panel is gone. Cells fill row by row: the third window starts the second row.
std::function<void(wxWindow*)> view_page_panel::add_manipulator_grid()
{
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    column->Add(grid, 0, wxTOP | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, 5);
    // Narrow margins: the captions are wider than the manipulators, and two side by side fill
    // the side pane.
    return [grid](wxWindow* window) { grid->Add(window, 0, wxALL | wxALIGN_CENTER, 2); };
}

void view_page_panel::add_button(const wxString& label, int id, int width)
{
    const wxSize size = width > 0 ? wxSize(units(width).x, -1) : wxDefaultSize;
    // The toolkit's narrow frame: long labels show whole in the pane of a 1280-pixel screen.
    column->Add(new wxButton(this, id, label, wxDefaultPosition, size, wxBU_EXACTFIT), 0,
                wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
}

wxSize view_page_panel::units(int width, int height) const
{
    // A negative height means the default. It is converted as 0 and put back as -1 below, since
    // scaling -1 itself could lose that meaning.
    const wxSize pixels = frame.ConvertDialogToPixels(wxSize(width, height < 0 ? 0 : height));
    return {pixels.x, height < 0 ? -1 : pixels.y};
}

int view_page_panel::manipulator_size() const
{
    return units(50).x;
}
