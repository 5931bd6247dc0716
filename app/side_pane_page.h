#pragma once
// The scrolled window under every task page and view page of the side panes.
//
// A click must land where it was pressed: the page never scrolls to show a child that takes the
// focus, since a press focuses a button half hidden at the page's edge, and scrolling then moves
// the button from under the pointer before the release.
//
// Nothing is laid out smaller than its own size: before each layout the scrolled area is fitted
// to what the contents need at the page's width, rows that wrap counted with the lines they take
// there.
//
// Texts fit their controls: the pages give controls widths in dialog units, sized for another
// toolkit's fonts and frames; after each layout, and when a text changed while the page shows,
// every control is widened to what its text needs here (a text field to its value, a choice to
// its longest item, a button to its label and frame), as far as the pane has room for it; in a
// row that wraps, as far as a line of its own has room. A page that becomes narrower (its
// scroll bar appears) gives the widths back and widens again to the room it has now.
#include <wx/scrolwin.h>

#include <map>

class wxAnyButton;

class side_pane_page : public wxScrolledWindow {
public:
    side_pane_page(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxScrolledWindowStyle,
                   const wxString& name = wxASCII_STR(wxPanelNameStr));

    bool ShouldScrollToChildOnFocus(wxWindow* child) override;
    bool Layout() override;

private:
    // Fits the scrolled area to what the contents need at the page's width, then lays them out.
    bool lay_out_in_fitted_area();
    // True when the horizontal scroll bar shows though the contents fit the page without it.
    bool bar_not_needed();
    // Widens the first control of the page whose text wants more, as far as the page's right
    // edge allows; true when one was.
    bool widen_any_control();
    // The same below `parent`, with the right edge set.
    bool widen_controls(wxWindow* parent);
    // The width `control` may take: up to the right margin of the page's right edge, or a line of
    // its own in a row that wraps.
    int room_for(wxWindow* control);
    // The left edge of `control`, a descendant, in the page's unscrolled coordinates.
    int left_in_page(wxWindow* control);
    // Widens `control` to its text, but not past the page's right margin; true when it was.
    bool widen_to_its_text(wxWindow* control);
    // Gives the widened controls the widths their page chose for them again.
    void narrow_back();

    // The minimum sizes the page chose for the controls widened since, and the width of the
    // page they were widened in.
    std::map<wxWindow*, wxSize> chosen_sizes;
    int widened_in = 0;
    // The page's right edge for the widening: the pane's width, or what the controls need at the
    // widths the page chose for them where that is more.
    int right_edge = 0;
    // The client width of the page without its horizontal scroll bar, as last seen.
    int width_without_bar = 0;
};

// The width the toolkit needs for the label and frame of `button`, below its default button size.
int exact_fit_width(wxAnyButton* button);
