#pragma once
// Lays out a notebook's tab row at once, for the page it now shows.
//
// The toolkit allocates the tabs in its next layout pass; a page change that repaints a view at
// once (the views' immediate redraws) would draw the notebook before that, with the tab of a page
// that was out of sight still at no size, less than nothing once its frame is taken off, which
// the toolkit warns of. The notebook is given its own allocation again first, which lays out its
// tabs for the page shown.
class wxNotebook;

void lay_out_tab_row_now(wxNotebook* notebook);
