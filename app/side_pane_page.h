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
// scroll bar appears) gives the widths back and widens again to the room it has now; one that
// becomes wider keeps them until its pane is resized, since an overlay scroll bar takes its width
// from the page at some moments and not at others.
//
// Nothing passes the pane's right edge where the room can be found: when the contents need more
// width than the page has (a toolkit's vertical scroll bar takes some of it), a control given
// more width than its text needs gives back the excess, and a long check box or text label takes
// more lines, broken at its spaces. A page whose room changes gives those back too and fits
// again.
#include <wx/font.h>
#include <wx/scrolwin.h>

#include <map>
#include <utility>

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
    // The width `control` may take: up to the page's right edge, the borders around it then given
    // back, or a line of its own in a row that wraps.
    int room_for(wxWindow* control);
    // The left edge of `control`, a descendant, in the page's unscrolled coordinates.
    int left_in_page(wxWindow* control);
    // Widens `control` to its text, but not past the page's right edge; true when it was.
    bool widen_to_its_text(wxWindow* control);
    // The width `control` needs to show its text whole, measured again only when its text or
    // font changed, or the text's extent (the display's resolution or the toolkit's fonts).
    int text_width(wxWindow* control);
    // Narrows the controls given more width than their texts need, or else breaks labels into
    // lines, when the contents need more width than the page has; true when they need less.
    bool fit_any_control();
    // The same, labels when `wrap`: every control that can is changed at once, since any row too
    // wide may hold the width, and those whose change the contents do not need are given back.
    bool fit_all(bool wrap);
    // What the contents need beyond the page's width.
    int width_beyond_page();
    // True when the contents need more width than the page has, and another width than they
    // needed after the last fitting (a text set since).
    bool needs_fitting_again();
    // Gives the widened and narrowed controls the widths their page chose for them again, and
    // the wrapped labels their line.
    void narrow_back();

    // True when the pane was resized or the page's client area became narrower than its room.
    bool room_changed();
    // Takes the room anew where it changed, the widths and lines given back; true when it did.
    bool take_room();

    // What the text of a button or text field needed when last measured. The toolkit measures
    // those by asking for a new size, which lays the window out and draws it again and brings
    // the next idle pass: measured at every pass, they kept the GUI thread busy for good.
    struct measured_text {
        wxString text;
        wxFont font;
        int extent = 0;  // of the text alone, in the font as the display shows it then
        int width = 0;
    };
    std::map<wxWindow*, measured_text> measured_texts;
    // The minimum sizes the page chose for the controls widened since.
    std::map<wxWindow*, wxSize> chosen_sizes;
    // The page's width as its pane gives it, and the narrowest client width seen at that width:
    // the room its contents are fitted to.
    int pane_width = 0;
    int room = 0;
    // The labels broken into lines here, as set and as broken.
    std::map<wxWindow*, std::pair<wxString, wxString>> wrapped_labels;
    // The width the contents needed after the last fitting, which found no more room.
    int fitted_need = 0;
    // The page's right edge for the widening: the pane's width, or what the controls need at the
    // widths the page chose for them where that is more.
    int right_edge = 0;
    // The client width of the page without its horizontal scroll bar, as last seen.
    int width_without_bar = 0;
};

// The width the toolkit needs for the label and frame of `button`, below its default button size.
int exact_fit_width(wxAnyButton* button);
