#pragma once
// A mouse event sent straight to a window, as the toolkit would deliver it.
#include <wx/event.h>
#include <wx/window.h>

inline void send_mouse(wxWindow* target, wxEventType type, int x, int y, bool left_down)
{
    wxMouseEvent event(type);
    event.m_x = x;
    event.m_y = y;
    event.m_leftDown = left_down;
    event.SetEventObject(target);
    target->ProcessWindowEvent(event);
}
