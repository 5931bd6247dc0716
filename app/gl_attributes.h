#pragma once
// The OpenGL attribute list shared by every view: RGBA colour, double buffering and a 16-bit
// depth buffer, ended by 0.

// The one list, made at start-up and deleted at exit; null outside that time.
extern int* gl_attributes;

// A new list with the five values (the caller owns it).
int* make_gl_attributes();
