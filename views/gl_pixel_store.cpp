/*
 * Resets the current context's unpack state; alignment 1 replaces OpenGL's default of 4, which
 * would expect padded rows.
 */
#include "views/gl_pixel_store.h"

#include <GL/gl.h>

void set_plain_unpack_store()
{
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}
