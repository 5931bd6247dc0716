#pragma once
// The OpenGL side of the two-dimensional view frame: the fixed state for drawing images and
// the common beginning of every paint.
class view_frame;
class wxGLCanvas;
class wxGLContext;

// Fixed GL state for drawing images in the current context.
void init_view_gl();

// Makes the view's context current, draws into the back buffer, applies the pending GL state,
// pixel maps and viewport, puts the raster position at the content's bottom left and clears
// to RES_BACKGROUND.
void begin_view_paint(wxGLCanvas& canvas, wxGLContext& context, view_frame& frame);
