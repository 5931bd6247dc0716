/*
 * Turns scroll, mouse and popup-menu events into changes of the plot's view and asks for a redraw.
 * Scroll events go through scroll_to, which works out a target position and hands it to
 * ScrollViewTo. Mouse presses store a start point that the motion, release and menu handlers read
 * later, so a press has to come before the drag or menu command that depends on it. Panning and
 * wheel scrolling shift the wanted bounds together with the view's corner.
 */
#include "thickness/mathplot_window.h"

#include <wx/dcclient.h>
#include <wx/msgdlg.h>

// clang-format off
wxBEGIN_EVENT_TABLE(mpWindow, wxWindow)
    EVT_PAINT(mpWindow::OnPaint)
    EVT_SIZE(mpWindow::OnSize)
    EVT_SCROLLWIN_THUMBTRACK(mpWindow::OnScrollThumbTrack)
    EVT_SCROLLWIN_PAGEUP(mpWindow::OnScrollPageUp)
    EVT_SCROLLWIN_PAGEDOWN(mpWindow::OnScrollPageDown)
    EVT_SCROLLWIN_LINEUP(mpWindow::OnScrollLineUp)
    EVT_SCROLLWIN_LINEDOWN(mpWindow::OnScrollLineDown)
    EVT_SCROLLWIN_TOP(mpWindow::OnScrollTop)
    EVT_SCROLLWIN_BOTTOM(mpWindow::OnScrollBottom)
    EVT_MIDDLE_UP(mpWindow::OnShowPopup)
    EVT_RIGHT_DOWN(mpWindow::OnRightDown)
    EVT_RIGHT_UP(mpWindow::OnShowPopup)
    EVT_MOUSEWHEEL(mpWindow::OnWheel)
    EVT_MOTION(mpWindow::OnMotion)
    EVT_LEFT_DOWN(mpWindow::OnLeftDown)
    EVT_LEFT_UP(mpWindow::OnLeftUp)
    EVT_MENU(mpID_CENTER, mpWindow::OnCentreCommand)
    EVT_MENU(mpID_FIT, mpWindow::OnFitCommand)
    EVT_MENU(mpID_ZOOM_IN, mpWindow::OnZoomInCommand)
    EVT_MENU(mpID_ZOOM_OUT, mpWindow::OnZoomOutCommand)
    EVT_MENU(mpID_LOCKASPECT, mpWindow::OnAspectCommand)
    EVT_MENU(mpID_HELP_MOUSE, mpWindow::OnMouseHelpCommand)
wxEND_EVENT_TABLE()
// clang-format on

void mpWindow::scroll_to(scroll_request request, wxScrollWinEvent& event)
{
    const int orientation = event.GetOrientation();
    // The bar is read at the time of the event because page and line steps are counted from its
    // present position; the event's own position matters only for thumb tracking.
    const scroll_bar_state bar{GetScrollPos(orientation), GetScrollThumb(orientation), GetScrollRange(orientation)};
    ScrollViewTo(scroll_target(request, bar, event.GetPosition()), orientation);
}

void mpWindow::OnScrollThumbTrack(wxScrollWinEvent& event) { scroll_to(scroll_request::thumb_track, event); }
void mpWindow::OnScrollPageUp(wxScrollWinEvent& event) { scroll_to(scroll_request::page_up, event); }
void mpWindow::OnScrollPageDown(wxScrollWinEvent& event) { scroll_to(scroll_request::page_down, event); }
void mpWindow::OnScrollLineUp(wxScrollWinEvent& event) { scroll_to(scroll_request::line_up, event); }
void mpWindow::OnScrollLineDown(wxScrollWinEvent& event) { scroll_to(scroll_request::line_down, event); }
void mpWindow::OnScrollTop(wxScrollWinEvent& event) { scroll_to(scroll_request::top, event); }
void mpWindow::OnScrollBottom(wxScrollWinEvent& event) { scroll_to(scroll_request::bottom, event); }

void mpWindow::OnRightDown(wxMouseEvent& event)
{
    // Clearing the flag lets the coming release open the menu, unless a motion with the button
    // down sets it again.
    moved_since_right_press = false;
    right_press_x = event.GetX();
    right_press_y = event.GetY();
    if (mouse_enabled)
        SetCursor(wxCursor(wxCURSOR_CROSS));
}

void mpWindow::OnShowPopup(wxMouseEvent& event)
{
    // Restored before the early return below, so the cross cursor also goes away after a pan.
    if (mouse_enabled)
        SetCursor(wxCursor(wxCURSOR_ARROW));
    // A release that ends a pan opens no menu.
    if (moved_since_right_press)
        return;
    // Kept because OnCentreCommand reads this point once a menu entry is picked, when the mouse
    // event is no longer at hand.
    popup_x = event.GetX();
    popup_y = event.GetY();
    PopupMenu(&popup_menu, popup_x, popup_y);
}

void mpWindow::OnMotion(wxMouseEvent& event)
{
    if (!mouse_enabled) {
        event.Skip();
        return;
    }
    if (event.RightIsDown()) {
        moved_since_right_press = true;
        // Dragging right moves the left edge toward smaller x: 10 pixels at 2 pixels per unit
        // change left_x by -5. Rows grow downward while data y grows upward, hence the opposite
        // order of the subtraction for dy.
        const double dx = (right_press_x - event.GetX()) / view.x_scale;
        const double dy = (event.GetY() - right_press_y) / view.y_scale;
        // The reference point advances with each pan step, so the next motion adds only the newly
        // covered distance.
        right_press_x = event.GetX();
        right_press_y = event.GetY();
        view.left_x += dx;
        view.top_y += dy;
        // The wanted bounds move along, so that a later refit to them, as in OnAspectCommand,
        // keeps the panned place.
        view.wanted_x_low += dx;
        view.wanted_x_high += dx;
        view.wanted_y_low += dy;
        view.wanted_y_high += dy;
        RedrawAll();
    } else if (!event.LeftIsDown()) {
        for (mpLayer* layer : layer_list) {
            if (!layer->IsInfoBox() || !layer->GetShown())
                continue;
            // The cast relies on the IsInfoBox test above having passed over other kinds of layer.
            auto* box = static_cast<mpInfoLayer*>(layer);
            box->TrackEvent(*this, event);
            RefreshRect(wxRect(box->BoxPosition(), box->BoxSize()), true);
        }
    } else {
        if (dragged_info_box != nullptr) {
            // The offset is the whole distance since the press, because left_press_x and
            // left_press_y stay put during the drag.
            dragged_info_box->Drag(wxPoint(event.GetX() - left_press_x, event.GetY() - left_press_y));
        } else {
            wxClientDC dc(this);
            dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(left_press_x, left_press_y, event.GetX() - left_press_x, event.GetY() - left_press_y);
        }
        RedrawAll();
    }
    event.Skip();
}

void mpWindow::OnLeftDown(wxMouseEvent& event)
{
    left_press_x = event.GetX();
    left_press_y = event.GetY();
    dragged_info_box = InfoBoxAt(event.GetPosition());
    event.Skip();
}

void mpWindow::OnLeftUp(wxMouseEvent& event)
{
    // A release either ends a box drag or zooms, not both. Without a dragged box, a release on the
    // very pixel of the press is a plain click and zooms nothing.
    if (dragged_info_box != nullptr) {
        dragged_info_box->FixDragStart();
        dragged_info_box = nullptr;
    } else if (event.GetX() != left_press_x || event.GetY() != left_press_y) {
        ZoomToRectangle(wxPoint(left_press_x, left_press_y), event.GetPosition());
    }
    event.Skip();
}

void mpWindow::OnWheel(wxMouseEvent& event)
{
    if (!mouse_enabled) {
        event.Skip();
        return;
    }
    const int rotation = event.GetWheelRotation();
    if (event.ControlDown()) {
        if (rotation > 0)
            ZoomInAt(event.GetPosition());
        else
            ZoomOutAt(event.GetPosition());
        return;
    }
    if (event.ShiftDown()) {
        // A rotation of 120 at 2 pixels per unit gives d = -60, so left_x falls by 60 and the view
        // moves left. In the vertical branch the same turn raises top_y, because d is subtracted
        // there.
        const double d = -rotation / view.x_scale;
        view.left_x += d;
        view.wanted_x_low += d;
        view.wanted_x_high += d;
    } else {
        const double d = -rotation / view.y_scale;
        view.top_y -= d;
        view.wanted_y_low -= d;
        view.wanted_y_high -= d;
    }
    RedrawAll();
}

void mpWindow::OnCentreCommand(wxCommandEvent&)
{
    // The view's size must be current before the middle of the plot is worked out from it.
    refresh_view_size();
    // With the menu opened at column 300, a plot 400 pixels wide and 2 pixels per unit, left_x
    // grows by (300 - 200) / 2 = 50.
    view.left_x += (popup_x - view.plot_width() / 2) / view.x_scale;
    view.top_y -= (popup_y - view.plot_height() / 2) / view.y_scale;
    RedrawAll();
}

void mpWindow::OnFitCommand(wxCommandEvent&)
{
    Fit();
}

void mpWindow::OnZoomInCommand(wxCommandEvent&)
{
    ZoomInAt(wxPoint(right_press_x, right_press_y));
}

void mpWindow::OnZoomOutCommand(wxCommandEvent&)
{
    ZoomOutAt();
}

void mpWindow::OnAspectCommand(wxCommandEvent&)
{
    equal_aspect = !equal_aspect;
    popup_menu.Check(mpID_LOCKASPECT, equal_aspect);
    // Refitting the wanted bounds instead of the visible extent lets the lock be switched on and
    // off without the view drifting.
    Fit(view.wanted_x_low, view.wanted_x_high, view.wanted_y_low, view.wanted_y_high);
}

void mpWindow::OnMouseHelpCommand(wxCommandEvent&)
{
    wxMessageBox(wxT("Supported Mouse commands:\n"
                     "         - Left button down + Mark area: Rectangular zoom\n"
                     "         - Right button down + Move: Pan (Move)\n"
                     "         - Wheel: Vertical scroll\n"
                     "         - Wheel + SHIFT: Horizontal scroll\n"
                     "         - Wheel + CTRL: Zoom in/out"),
                 wxT("wxMathPlot help"), wxOK, this);
}
