// Copies a rectangle of one float image (or a box of one float volume) onto a rectangle (box)
// of another of any size, each axis on its own: an axis that shrinks is averaged over the
// source cells each destination cell covers, an axis that grows is interpolated linearly
// between the two nearest source samples. Images are x fastest; rectangles and boxes are
// clipped to their images, and an empty one leaves the destination untouched.
#pragma once

#include "resources/sbox.h"
#include "resources/srect.h"

void resample_region_2d(const float* source, int source_width, int source_height, srect source_rect,
                        float* destination, int destination_width, int destination_height, srect destination_rect);

void resample_region_3d(const float* source, int source_width, int source_height, int source_depth,
                        sbox source_box, float* destination, int destination_width, int destination_height,
                        int destination_depth, sbox destination_box);
