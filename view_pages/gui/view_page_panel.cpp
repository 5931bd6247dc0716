#include "view_pages/gui/view_page_panel.h"

#include "view_pages/reslice_page_rules.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

view_page_panel::view_page_panel(wxNotebook* notebook, const wxString& title, MainFrame& main_frame)
    : wxScrolledWindow(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER,
                       "panel"),
      frame(main_frame), column(new wxBoxSizer(wxVERTICAL))
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetScrollRate(10, 10);
    SetSizer(column);
    notebook->AddPage(this, title, false);
}

void view_page_panel::refit()
{
    Layout();
    FitInside();
}

view_page_panel::captioned_slider view_page_panel::add_captioned_slider(const wxString& caption, int id, int min,
                                                                      int max, int position, double shown)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, caption));
    auto* value_text = new wxStaticText(this, wxID_ANY, slider_value_text(shown));
    row->Add(value_text);
    column->Add(row, 0, wxALL | wxALIGN_LEFT, 5);
    auto* slider = new wxSlider(this, id, position, min, max, wxDefaultPosition, wxSize(units(100).x, -1), wxSL_HORIZONTAL);
    slider->SetPageSize(1);
    column->Add(slider, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    return {value_text, slider};
}

wxSlider* view_page_panel::add_labelled_slider(wxSizer* sizer, const wxString& caption, int id, int min, int max,
                                               int position)
{
    if (!caption.empty())
        sizer->Add(new wxStaticText(this, wxID_ANY, caption), 0, wxALL | wxALIGN_LEFT, 5);
    auto* slider = new wxSlider(this, id, position, min, max, wxDefaultPosition, wxSize(units(100).x, -1),
                                wxSL_HORIZONTAL | wxSL_LABELS | wxSL_MIN_MAX_LABELS | wxSL_VALUE_LABEL);
    slider->SetPageSize(1);
    sizer->Add(slider, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    return slider;
}

wxChoice* view_page_panel::add_crop_row(int id)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Crop to surface: "), 0, wxALIGN_CENTER_VERTICAL);
    auto* choice = new wxChoice(this, id, wxDefaultPosition, wxSize(units(50).x, -1));
    choice->Append("(none)", reinterpret_cast<void*>(static_cast<std::intptr_t>(crop_none)));
    choice->SetSelection(0);
    choice->Disable();
    row->Add(choice);
    column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
    return choice;
}

wxStaticText* view_page_panel::add_text(const wxString& text)
{
    auto* label = new wxStaticText(this, wxID_ANY, text);
    column->Add(label, 0, wxALL | wxALIGN_LEFT, 5);
    return label;
}

void view_page_panel::add_button(const wxString& label, int id, int width)
{
    const wxSize size = width > 0 ? wxSize(units(width).x, -1) : wxDefaultSize;
    column->Add(new wxButton(this, id, label, wxDefaultPosition, size), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
}

wxSize view_page_panel::units(int width, int height) const
{
    const wxSize pixels = frame.ConvertDialogToPixels(wxSize(width, height < 0 ? 0 : height));
    return {pixels.x, height < 0 ? -1 : pixels.y};
}

int view_page_panel::manipulator_size() const
{
    return units(50).x;
}
