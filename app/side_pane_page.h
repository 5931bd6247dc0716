#pragma once
// The scrolled window under every task page and view page of the side panes.
//
// A click must land where it was pressed: the page never scrolls to show a child that takes the
// focus, since a press focuses a button half hidden at the page's edge, and scrolling then moves
// the button from under the pointer before the release.
#include <wx/scrolwin.h>

class side_pane_page : public wxScrolledWindow {
public:
    side_pane_page(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxScrolledWindowStyle,
                   const wxString& name = wxASCII_STR(wxPanelNameStr));

    bool ShouldScrollToChildOnFocus(wxWindow* child) override;
};
