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

} // namespace

pane_text::pane_text(wxWindow* parent, const wxString& label, int width_in_dialog_units, wxWindowID id)
    : wxStaticText(parent, id, wxEmptyString),
      width_(parent->ConvertDialogToPixels(wxSize(width_in_dialog_units, 0)).x)
{
    SetLabel(label);
}

void pane_text::SetLabel(const wxString& label)
{
    label_ = label;
    wxStaticText::SetLabel(joined_wrapper().wrapped(this, label, width_));
}
