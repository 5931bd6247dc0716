#include "app/pane_text.h"

#include <wx/textwrapper.h>

namespace {

class joined_wrapper : public wxTextWrapper {
public:
    wxString wrapped(wxWindow* window, const wxString& text, int width)
    {
        Wrap(window, text, width);
        return lines_;
    }

protected:
    void OnOutputLine(const wxString& line) override { lines_ += line; }
    void OnNewLine() override { lines_ += '\n'; }

private:
    wxString lines_;
};

int pixels_of(wxWindow* parent, int dialog_units)
{
    return parent->ConvertDialogToPixels(wxSize(dialog_units, 0)).x;
}

// A label that takes another number of lines needs another height: the page lays its
// contents out again, so that the texts below move instead of being overlapped. Its scrolled
// area takes the new height first: laid out in the old one, the lowest controls would be
// squeezed below their own size.
template <typename Control>
void set_wrapped_label(Control* control, const wxString& wrapped)
{
    const bool new_height = control->Control::GetLabel().Freq('\n') != wrapped.Freq('\n');
    control->Control::SetLabel(wrapped);
    if (!new_height)
        return;
    control->InvalidateBestSize();
    wxWindow* page = control->GetParent();
    while (page != nullptr && page->GetSizer() == nullptr)
        page = page->GetParent();
    if (page == nullptr)
        return;
    page->FitInside();
    page->Layout();
}

} // namespace

wxString wrapped_label(wxWindow* window, const wxString& label, int width)
{
    return joined_wrapper().wrapped(window, label, width);
}

pane_text::pane_text(wxWindow* parent, const wxString& label, int width_in_dialog_units, wxWindowID id)
    : wxStaticText(parent, id, wxEmptyString), width_(pixels_of(parent, width_in_dialog_units))
{
    SetLabel(label);
}

void pane_text::SetLabel(const wxString& label)
{
    label_ = label;
    set_wrapped_label<wxStaticText>(this, wrapped_label(this, label, width_));
}

pane_check_box::pane_check_box(wxWindow* parent, wxWindowID id, const wxString& label, int width_in_dialog_units)
    : wxCheckBox(parent, id, wxEmptyString), width_(pixels_of(parent, width_in_dialog_units))
{
    SetLabel(label);
}

void pane_check_box::SetLabel(const wxString& label)
{
    label_ = label;
    set_wrapped_label<wxCheckBox>(this, wrapped_label(this, label, width_));
}
