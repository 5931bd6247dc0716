#pragma once
// A page of a notebook scrolls over the window as it is laid out now.
//
// The scrolled window repaints what is pending at once before it moves its contents, and the
// toolkit then draws the whole main window. A size change asked but not yet laid out (the tab
// of a page just selected, which was out of sight in the tab row and has had no place yet, or a
// page's own layout after it widened a control) was drawn in its old place or none: GTK warned
// of a notebook tab drawn with negative dimensions. Before each scroll step the window lays out
// what is pending, as the toolkit would at its next frame.
class wxNotebook;

void lay_out_before_each_scroll(wxNotebook* notebook);
