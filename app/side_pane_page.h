#pragma once
// The scrolled window under every task page and view page of the side panes.
//
// A click must land where it was pressed: the page never scrolls to show a child that takes the
// focus, since a press focuses a button half hidden at the page's edge, and scrolling then moves
// the button from under the pointer before the release.
//
// Texts fit their controls: the pages give controls widths in dialog units, sized for another
// toolkit's fonts and frames; after each layout, and when a text changed while the page shows,
// every control is widened to what its text needs here (a text field to its value, a choice to
// its longest item, a button to its label and frame), as far as the pane has room for it; in a
// row that wraps, as far as a line of its own has room.
#include <wx/scrolwin.h>

class wxAnyButton;

class side_pane_page : public wxScrolledWindow {
public:
    side_pane_page(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxScrolledWindowStyle,
                   const wxString& name = wxASCII_STR(wxPanelNameStr));

    bool ShouldScrollToChildOnFocus(wxWindow* child) override;
    bool Layout() override;

private:
    // Widens the first control below `parent` whose text wants more, as far as the page's width
    // allows; true when one was.
    bool widen_controls(wxWindow* parent);
    // The width `control` may take: up to the page's right margin, or a line of its own in a row
    // that wraps.
    int room_for(wxWindow* control);
    // The left edge of `control`, a window below the page, in the page's client area.
    int left_in_page(wxWindow* control);
    // Widens `control` to its text, but not past the page's right margin; true when it was.
    bool widen_to_its_text(wxWindow* control);
};

// The width the toolkit needs for the label and frame of `button`, below its default button size.
int exact_fit_width(wxAnyButton* button);
