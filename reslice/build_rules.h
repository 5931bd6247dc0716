#pragma once
// Plain rules of a reslice build that concern frames and sweeps rather than pixels.
#include "resources/mtx.h"
#include "resources/point3.h"

// Every entry is a finite number.
bool mtx_is_finite(const mtx& M);
// Row 2 of a frame transform: the frame's normal in world.
point3 frame_normal(const mtx& T);
// The largest distance along n between corresponding corners of two frames of W x H cm.
double corner_gap(const mtx& T, const mtx& previous, const point3& n, double W, double H);
// The direction along which sweep cells are projected onto a plane of normal n: d itself
// unless n.d is 0, then nudged so that it is not.
point3 cell_direction(point3 d, const point3& n);
// The frame visited j-th by the RF conversion pass.
int conversion_visit_order(int j, int frames, long frames_in_volume);
