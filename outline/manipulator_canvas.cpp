/*
 * Turns mouse and key events into drag steps and arrow moves for a derived widget, and runs the
 * OpenGL frame around its draw(). A drag is bracketed by two writes of dynamic_update, the first
 * when the left button goes down or enters held, the last when it is released or leaves; between
 * them each motion passes the previous and current positions to on_drag_step. The derived widget
 * works out a plane and returns it through move_plane.
 */
#include "outline/manipulator_canvas.h"

#include "app/gl_attributes.h"
#include "reslice/reslice_geometry.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "views/globcmap.h"

#include <wx/dcclient.h>
#include <wx/log.h>

#include <GL/gl.h>

wxBEGIN_EVENT_TABLE(manipulator_canvas, wxGLCanvas)
    EVT_PAINT(manipulator_canvas::OnPaint)
    EVT_ERASE_BACKGROUND(manipulator_canvas::OnEraseBackground)
    EVT_MOUSE_EVENTS(manipulator_canvas::OnMouse)
    EVT_KEY_DOWN(manipulator_canvas::OnKeyDown)
wxEND_EVENT_TABLE()

manipulator_canvas::manipulator_canvas(int reslice_index, double box, const char* paint_name, wxWindow* parent,
                                       wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                                       const wxString& name)
    : wxGLCanvas(parent, id, gl_attributes, pos, size, style | wxWANTS_CHARS, name),
      context(std::make_unique<wxGLContext>(this)),
      reslice_index(reslice_index),
      box(box),
      paint_name(paint_name)
{
}

reslice_info& manipulator_canvas::entry() const
{
    // Looked up afresh on each call, so no reference into the resource's array is kept between
    // events.
    return res->reslice->read()[reslice_index];
}

bool manipulator_canvas::entry_movable() const
{
    const reslice_info& e = entry();
    return e.placed && e.owner != nullptr;
}

void manipulator_canvas::move_plane(const plane_values& plane) const
{
    // The owner is used without a test, so callers must have checked entry_movable first.
    // OnKeyDown does this before on_arrow_key, but OnMouse does not before the drag hooks.
    entry().owner->set_plane(to_array(plane.normal), plane.constant, to_array(plane.centre), to_array(plane.up_point),
                             true);
}

void manipulator_canvas::signal_drag(bool dragging)
{
    res->dynamic_update->write(dragging);
    // Pushes the write through at once, so the new drag state is in force before the first drag
    // step moves a plane.
    base_res_t::make_pending_writes_happen();
}

void manipulator_canvas::OnMouse(wxMouseEvent& event)
{
    if (event.Entering() && FindFocus() != this)
        SetFocus();
    // Entering with the button held counts as a new press, because leaving ended the drag.
    // Restarting from the entry point avoids a jump across the distance covered outside.
    if (event.LeftDown() || (event.Entering() && event.LeftIsDown())) {
        // The colour map picks the reduced resolution that moving reslices are built at.
        signal_drag(global_cmap ? global_cmap->choose_reslice_subsampling() : true);
        last_mouse = event.GetPosition();
        on_drag_start();
    } else if (event.LeftUp()) {
        signal_drag(false);
    } else if (event.Dragging() && event.LeftIsDown()) {
        const wxPoint from = last_mouse;
        // Stored before the hook runs, so each step covers only the motion since the previous
        // event.
        last_mouse = event.GetPosition();
        on_drag_step(from, last_mouse);
    } else if (event.Leaving() && event.LeftIsDown()) {
        signal_drag(false);
    }
}

void manipulator_canvas::OnKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // wxWANTS_CHARS makes Tab arrive here instead of moving the focus, so navigation has to be
    // requested by hand.
    if (code == WXK_TAB) {
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        return;
    }
    arrow_key key;
    switch (code) {
    case WXK_LEFT: key = arrow_key::left; break;
    case WXK_RIGHT: key = arrow_key::right; break;
    case WXK_UP: key = arrow_key::up; break;
    case WXK_DOWN: key = arrow_key::down; break;
    default:
        // Skipping leaves other keys to further handlers; arrow keys are consumed even when the
        // entry cannot move.
        event.Skip();
        return;
    }
    if (entry_movable())
        on_arrow_key(key, event.ShiftDown());
}

void manipulator_canvas::OnEraseBackground(wxEraseEvent&)
{
    // Never erased: the paint covers the whole window.
}

void manipulator_canvas::OnPaint(wxPaintEvent&)
{
    // wxWidgets requires a paint DC in a paint handler, even though the drawing itself goes
    // through OpenGL.
    wxPaintDC dc(this);
    if (!dc.IsOk()) {
        wxLogDebug("DC not OK in %s", paint_name);
        return;
    }
    render();
    glFlush();
    SwapBuffers();
}

void manipulator_canvas::render()
{
    SetCurrent(*context);
    // GTK hands each canvas a fresh drawable size, so the viewport follows the client size.
    const wxSize client = GetClientSize();
    glViewport(0, 0, client.x, client.y);
    // GL state can be set only with the context current, so the set-up waits for the first render.
    if (set_up_pending) {
        set_up_gl();
        set_up_pending = false;
    }
    glClearColor(clear_red, clear_green, clear_blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    draw();
}

void manipulator_canvas::set_up_gl() const
{
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_DITHER);
    glShadeModel(GL_SMOOTH);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The projection is loaded once and kept; draw() must leave it as it found it.
    glOrtho(-box, box, -box, box, -box, box);
}
