#pragma once
// Building blocks of the calibration task pages: numbered group boxes, texts, buttons,
// toggles, sliders and text fields with the pages' borders, sizes in dialog units, and text
// fields that commit on Enter and on leaving them after an edit.
#include "app/main_frame.h"
#include "app/narrow_toggle_button.h"
#include "app/pane_text.h"
#include "resources/resource_record.h"

#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

struct calibration_page_builder {
    static constexpr int border = 5;

    wxWindow* page;
    MainFrame& frame;

    // A task page: scrolled both ways, sunken, in the button-face colour.
    static void style_page(wxScrolledWindow* page)
    {
        page->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        page->SetScrollRate(10, 10);
    }

    wxSize units(int width, int height = -1) const
    {
        const wxSize pixels = page->ConvertDialogToPixels(wxSize(width, height < 0 ? 0 : height));
        return {pixels.x, height < 0 ? -1 : pixels.y};
    }
    wxStaticBoxSizer* group(wxSizer* sizer, const wxString& title) const
    {
        // A title wider than the pane takes two lines.
        auto* box = new wxStaticBoxSizer(wxVERTICAL, page, wrapped_label(page, title, units(pane_text_width).x));
        sizer->Add(box, 0, wxTOP | wxBOTTOM | wxEXPAND, border);
        return box;
    }
    wxWindow* in(wxStaticBoxSizer* box) const { return box->GetStaticBox(); }
    wxStaticText* text(wxSizer* sizer, wxWindow* parent, const wxString& label, wxSize size = wxDefaultSize) const
    {
        auto* t = new wxStaticText(parent, wxID_ANY, label, wxDefaultPosition, size);
        sizer->Add(t, 0, wxALL, border);
        return t;
    }
    // A text that may be longer than the side pane is wide: it wraps to the pane.
    wxStaticText* wrapped(wxSizer* sizer, wxWindow* parent, const wxString& label) const
    {
        auto* t = new pane_text(parent, label, pane_text_width);
        sizer->Add(t, 0, wxALL, border);
        return t;
    }
    // Buttons and toggles take the toolkit's narrow frame, so that their long labels show whole in
    // the pane of a 1280-pixel screen.
    wxToggleButton* toggle(wxSizer* sizer, wxWindow* parent, int id, const wxString& label) const
    {
        auto* t = new narrow_toggle_button(parent, id, label, units(90));
        sizer->Add(t, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
        return t;
    }
    wxButton* button(wxSizer* sizer, wxWindow* parent, int id, const wxString& label, wxSize size) const
    {
        auto* b = new wxButton(parent, id, label, wxDefaultPosition, size, wxBU_EXACTFIT);
        sizer->Add(b, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
        return b;
    }
    wxSlider* slider(wxSizer* sizer, wxWindow* parent, int id, int position, int low, int high) const
    {
        auto* s = new wxSlider(parent, id, position, low, high, wxDefaultPosition, units(80), wxSL_HORIZONTAL);
        s->SetPageSize(1);
        sizer->Add(s, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
        return s;
    }
    // A text field that commits on Enter and on leaving it after an edit.
    wxTextCtrl* field(wxSizer* sizer, wxWindow* parent, int id, const wxString& value, long style = 0,
                      wxSize size = wxDefaultSize) const
    {
        auto* f = new wxTextCtrl(parent, id, value, wxDefaultPosition, size, wxTE_PROCESS_ENTER | style);
        f->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnTextKillFocus, &frame);
        sizer->Add(f, 0, wxALL, border);
        return f;
    }
    // A row that carries on below where the side pane is too narrow for it.
    wxBoxSizer* row(wxSizer* sizer, int flags) const
    {
        auto* r = new wxWrapSizer(wxHORIZONTAL);
        sizer->Add(r, 0, flags | wxEXPAND, border);
        return r;
    }
    // The status line and the two message lines that head the probe calibration pages.
    void heading(wxSizer* sizer, const wxString& status, wxStaticText*& status_text, wxStaticText*& message_1,
                 wxStaticText*& message_2) const
    {
        status_text = text(sizer, page, status);
        message_1 = text(sizer, page, res->cal_message_1->read());
        message_2 = text(sizer, page, res->cal_message_2->read());
    }
    // A numbered group for the bath temperature: its field and Set button; returns the field.
    wxTextCtrl* water_temperature(wxSizer* sizer, const wxString& title, int field_id, int set_id) const
    {
        wxStaticBoxSizer* water = group(sizer, title);
        text(water, in(water), "Water temperature\n(in celcius):", units(80));
        wxBoxSizer* temperature_row = row(water, wxTOP);
        wxTextCtrl* temperature = field(temperature_row, in(water), field_id,
                                        wxString::Format("%f", res->cal_temperature->read()));
        temperature_row->Add(new wxButton(in(water), set_id, " Set "), 0, wxALL, border);
        return temperature;
    }
};

// Shows a value in a text field without counting as an edit: no Enter, no modified mark.
inline void show_in_field(wxTextCtrl* field, const wxString& text)
{
    field->ChangeValue(text);
}

// The status line of a calibration: "<what> calibrated on <date>", or "No valid <what>
// calibration" while there is no date.
inline wxString calibration_status(const wxString& date, const wxString& calibrated_on, const wxString& none)
{
    return date.empty() ? none : calibrated_on + date;
}
