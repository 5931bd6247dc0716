#pragma once
// Texts and check boxes of side-pane pages that take lines instead of width: the label is
// wrapped at word breaks to a width given in dialog units, whenever it is set, and reads back as
// it was set.
#include <wx/checkbox.h>
#include <wx/stattext.h>

// The width, in dialog units, to which page texts wrap: the side pane's less the page's margins.
constexpr int pane_text_width = 105;

// `label` with line breaks at word breaks, so that no line is wider than `width` pixels in the
// font of `window` (a word wider than that keeps its own line).
wxString wrapped_label(wxWindow* window, const wxString& label, int width);

class pane_text : public wxStaticText {
public:
    pane_text(wxWindow* parent, const wxString& label, int width_in_dialog_units, wxWindowID id = wxID_ANY);

    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return label_; }

private:
    int width_;
    wxString label_;
};

class pane_check_box : public wxCheckBox {
public:
    pane_check_box(wxWindow* parent, wxWindowID id, const wxString& label, int width_in_dialog_units);

    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return label_; }

private:
    int width_;
    wxString label_;
};
