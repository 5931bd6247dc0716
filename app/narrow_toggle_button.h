#pragma once
// A toggle button with the narrow frame this toolkit gives a push button that fits its label
// exactly: long labels show whole in the side pane of a 1280-pixel screen, as those of the
// push buttons beside it do.
#include <wx/tglbtn.h>

class narrow_toggle_button : public wxToggleButton {
public:
    narrow_toggle_button(wxWindow* parent, wxWindowID id, const wxString& label, const wxSize& size)
        : wxToggleButton(parent, id, label, wxDefaultPosition, size, wxBU_EXACTFIT)
    {
#ifdef __WXGTK3__
        // The toggle button takes no notice of the exact-fit style: the push button's frame.
        GTKApplyCssStyle("* { padding: 0; }");
#endif
    }
};
