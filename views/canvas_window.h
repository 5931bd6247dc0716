#pragma once
// The toolkit side of a two-dimensional view's window port, shared by the views' canvases:
// scroll-bar states, the one-pixel resize nudge and the kind of a scroll-window event.
#include "views/view_frame.h"
#include "views/view_window_port.h"

#include <utility>

class wxScrollWinEvent;
class wxWindow;

std::pair<int, int> window_outer_size(const wxWindow& window);
scroll_bar_state window_scroll_bar(const wxWindow& window, scroll_orientation orientation);
void set_window_scroll_bar(wxWindow& window, scroll_orientation orientation, const scroll_bar_state& bar);
// Widens the window by one pixel and back, so that the toolkit lays out bars that came or went.
void nudge_window_width(wxWindow& window);
scroll_event_kind scroll_kind_of(const wxScrollWinEvent& event);
scroll_orientation scroll_orientation_of(const wxScrollWinEvent& event);
