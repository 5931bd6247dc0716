// The colour map's OpenGL side: its pixel maps and the marker colours.
#include "views/globcmap.h"

#include <GL/gl.h>

void globcmap_t::set_gl_pixel_maps() const
{
    glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 256, map_red.data());
    glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 256, map_green.data());
    glPixelMapfv(GL_PIXEL_MAP_I_TO_B, 256, map_blue.data());
    glPixelMapfv(GL_PIXEL_MAP_I_TO_A, 1, &map_alpha);
}

void globcmap_t::set_gl_marker_colour(int kind)
{
    switch (kind) {
    case 1: glColor3f(1.0f, 0.0f, 0.0f); break;
    case 2: glColor3f(0.0f, 1.0f, 0.0f); break;
    case 3: glColor3f(0.0f, 1.0f, 1.0f); break;
    default: break;
    }
}
