#pragma once
// Layouts of sizers with rows that wrap, without squeezing anything on the way.
//
// A wrapping row knows how many lines it takes only once it has been laid out at its width:
// before that its minimum is one item, and a page fitted to that squeezes its lowest controls
// below their own size, which GTK warns of. Nor can a page give such a row more height than
// its minimum from the top: rows that are not stretched get their minimum whatever the page has.
class wxSizer;
class wxPoint;

// The width below which some item of `sizer` would be squeezed: each wrapping row as wide as
// its widest item.
int narrowest_layout_width(wxSizer& sizer);

// Lays `sizer` out `width` wide at `origin`, with height enough for each wrapping row to put
// every item on a line of its own, so that nothing is squeezed while the rows take their lines
// at the widths they get. Afterwards the sizer's minimum size is what it needs at that width.
void lay_out_to_measure(wxSizer& sizer, const wxPoint& origin, int width);
