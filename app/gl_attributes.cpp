/*
 * Builds the attribute list and holds the shared pointer, which make_gl_attributes leaves unset.
 */
#include "app/gl_attributes.h"

#include <wx/glcanvas.h>

int* gl_attributes = nullptr;

int* make_gl_attributes()
{
    // Only the depth size is followed by a value, 16. Release the list with delete[].
    return new int[5]{WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
}
