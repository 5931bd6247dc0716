#pragma once
// The RF oscilloscope as the centre view draws it on the RF Oscilloscope view page: one green
// trace per vector in stacked bands, dotted ticks and the tick text, into the current GL
// context (one unit a window pixel, origin at the bottom left, background cleared).
#include "resources/image_handle.h"

// `held_frame` keeps the frame shown until another is chosen.
void draw_rf_scope(int client_width, int client_height, image_handle& held_frame);
