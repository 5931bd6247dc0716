#pragma once
// A text of a side-pane page that takes lines instead of width: its label is wrapped at word
// breaks to a width given in dialog units, whenever it is set, and reads back as it was set.
#include <wx/stattext.h>

// The width, in dialog units, to which page texts wrap: the side pane's less the page's margins.
constexpr int pane_text_width = 110;

class pane_text : public wxStaticText {
public:
    pane_text(wxWindow* parent, const wxString& label, int width_in_dialog_units, wxWindowID id = wxID_ANY);

    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return label_; }

private:
    int width_;
    wxString label_;
};
