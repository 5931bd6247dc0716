/*
 * Adapter between wxWidgets windows and the view code's own scroll types. One orientation helper
 * feeds both reading and writing of scroll bars, so a state read from a window can be handed back
 * to it unchanged. Events go the other way: their wx type and orientation become the enums that
 * the views work with.
 */
#include "views/canvas_window.h"

#include <wx/event.h>
#include <wx/window.h>

namespace {

int toolkit_orientation(scroll_orientation orientation)
{
    return orientation == scroll_orientation::horizontal ? wxHORIZONTAL : wxVERTICAL;
}

} // namespace

std::pair<int, int> window_outer_size(const wxWindow& window)
{
    const wxSize size = window.GetSize();
    return {size.x, size.y};
}

scroll_bar_state window_scroll_bar(const wxWindow& window, scroll_orientation orientation)
{
    const int o = toolkit_orientation(orientation);
    // The order is position, thumb, range, the same three that set_window_scroll_bar passes on.
    return {window.GetScrollPos(o), window.GetScrollThumb(o), window.GetScrollRange(o)};
}

void set_window_scroll_bar(wxWindow& window, scroll_orientation orientation, const scroll_bar_state& bar)
{
    window.SetScrollbar(toolkit_orientation(orientation), bar.position, bar.thumb, bar.range, true);
}

void nudge_window_width(wxWindow& window)
{
    const wxSize size = window.GetSize();
    // The width has to differ for a moment, because setting the size the window already has need
    // not cause a new layout. The saved size is restored last, so the caller sees no net change.
    window.SetSize(size.x + 1, size.y);
    window.Refresh(true);
    window.SetSize(size);
}

scroll_event_kind scroll_kind_of(const wxScrollWinEvent& event)
{
    // wx event types are run-time values and not constants, hence a chain of comparisons instead
    // of a switch. A type outside the eight tested here comes out as other.
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_TOP)
        return scroll_event_kind::top;
    if (type == wxEVT_SCROLLWIN_BOTTOM)
        return scroll_event_kind::bottom;
    if (type == wxEVT_SCROLLWIN_LINEUP)
        return scroll_event_kind::line_up;
    if (type == wxEVT_SCROLLWIN_LINEDOWN)
        return scroll_event_kind::line_down;
    if (type == wxEVT_SCROLLWIN_PAGEUP)
        return scroll_event_kind::page_up;
    if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        return scroll_event_kind::page_down;
    if (type == wxEVT_SCROLLWIN_THUMBTRACK)
        return scroll_event_kind::thumb_track;
    if (type == wxEVT_SCROLLWIN_THUMBRELEASE)
        return scroll_event_kind::thumb_release;
    return scroll_event_kind::other;
}

scroll_orientation scroll_orientation_of(const wxScrollWinEvent& event)
{
    return event.GetOrientation() == wxHORIZONTAL ? scroll_orientation::horizontal : scroll_orientation::vertical;
}
