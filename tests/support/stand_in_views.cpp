/*
 * Draws a canvas that holds nothing but the background colour. The listener handed to the
 * background resource asks for a repaint when the setting changes, and the paint handler reads the
 * colour afresh each time, so no copy of it can go stale.
 */
#include "stand_in_views.h"

#include "app/gl_attributes.h"
#include "app/listener_ownership.h"
#include "resources/resource_record.h"

#include <wx/dcclient.h>

#include <GL/gl.h>

cleared_canvas::cleared_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                               const wxString& name)
    : wxGLCanvas(parent, id, gl_attributes, pos, size, style, name)
{
    context = std::make_unique<wxGLContext>(this);
    listener = new pmf_functor<cleared_canvas>(this, &cleared_canvas::settings_changed);
    res->background->read(listener);
    Bind(wxEVT_PAINT, &cleared_canvas::on_paint, this);
}

cleared_canvas::~cleared_canvas()
{
    release_listener(listener);
}

void cleared_canvas::settings_changed()
{
    // No erase is needed, since painting clears the whole canvas.
    Refresh(false);
}

void cleared_canvas::on_paint(wxPaintEvent&)
{
    // Created even when nothing will be drawn, because a paint handler in wxWidgets must always
    // make its paint DC.
    wxPaintDC dc(this);
    if (!IsShownOnScreen())
        return;
    // The GL calls below act on whichever context is current, so this comes first.
    SetCurrent(*context);
    const wxColour colour(res->background->read());
    glViewport(0, 0, GetClientSize().x, GetClientSize().y);
    glClearColor(colour.Red() / 255.0f, colour.Green() / 255.0f, colour.Blue() / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SwapBuffers();
}
