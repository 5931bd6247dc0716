#pragma once
// Handing the contours that segmentation found to an object.
#include <cstdint>

#include "resources/object_surface.h"
#include "segmentation/contour_object.h"
#include "segmentation/grassfire.h"

// Simplifies each contour at `simplify` pixels and adds those of three or more points to
// object `object_index` of RES_OBJECT in frame `frame`. The first contour added to an object
// with a surface drops the surface. Returns the number added.
int add_segmented_contours(int object_index, std::int32_t frame, frame_contours& found, double simplify);

// The gap-jump threshold and simplification distance, in image pixels, of a segmentation
// click in a view that shows `zoom` screen pixels per image pixel.
struct grassfire_click {
    int gap = 0;
    double simplify = 0;
};
grassfire_click grassfire_click_settings(double zoom);

// A segmentation click in one frame: the frame's image is segmented from pixel (x, y) and
// the contours go to the current object. Returns the number of contours added; the caller
// raises CONT.
int segment_one_frame(std::int32_t frame, int x, int y, int gap, double simplify, const pixel_class_table& classes);
