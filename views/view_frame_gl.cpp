/*
 * Prepares the OpenGL context for a paint, before the view draws its image. The frame's pending
 * flags carry requests from outside: each is handled once the context is current, then cleared, so
 * that state is not set again until requested. Background colour, raster position and clearing are
 * redone on every paint.
 */
#include "views/view_frame_gl.h"

#include "views/background_colour.h"
#include "views/globcmap.h"
#include "views/gl_pixel_store.h"
#include "views/view_frame.h"

#include <wx/glcanvas.h>

#include <GL/gl.h>

namespace {

void set_clear_colour()
{
    const rgb8 colour = background_colour();
    glClearColor(colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, 0.0f);
}

// One GL unit equals one window pixel, with the origin at the bottom left, so raster_y() can serve
// directly as a pixel row.
void set_projection(const view_frame& frame)
{
    glViewport(0, 0, frame.client_width, frame.client_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, frame.client_width, 0.0, frame.client_height, -1.0, 1.0);
}

} // namespace

void init_view_gl()
{
    for (GLenum capability : {GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST, GL_DITHER, GL_FOG, GL_LIGHTING,
                              GL_INDEX_LOGIC_OP, GL_STENCIL_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D})
        glDisable(capability);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE})
        glPixelTransferf(scale, 1.0f);
    for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS})
        glPixelTransferf(bias, 0.0f);
    glPixelTransferi(GL_INDEX_SHIFT, 0);
    glPixelTransferi(GL_INDEX_OFFSET, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPixelZoom(1.0f, 1.0f);
    set_plain_unpack_store();
    set_clear_colour();
}

void begin_view_paint(wxGLCanvas& canvas, wxGLContext& context, view_frame& frame)
{
    canvas.SetCurrent(context);
    glDrawBuffer(GL_BACK);
    if (frame.init_gl_pending) {
        init_view_gl();
        frame.init_gl_pending = false;
    }
    if (frame.pixel_maps_pending) {
        if (global_cmap)
            global_cmap->set_gl_pixel_maps();
        frame.pixel_maps_pending = false;
    }
    if (frame.viewport_pending) {
        set_projection(frame);
        frame.viewport_pending = false;
    }
    // The projection above must be set first, since it transforms this position; 0.1 keeps it just
    // inside the left edge, as GL ignores pixel draws from a clipped raster position.
    glRasterPos2d(0.1, frame.raster_y());
    set_clear_colour();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
