#pragma once
// Handing the contours that segmentation found to an object.
#include <cstdint>

#include "segmentation/contour_object.h"

// Simplifies each contour at `simplify` pixels and adds those of three or more points to
// object `object_index` of RES_OBJECT in frame `frame`. The first contour added to an object
// with a surface drops the surface. Returns the number added.
int add_segmented_contours(int object_index, std::int32_t frame, frame_contours& found, double simplify);

// Points the object's surface resource to none and commits, then frees the surface, so that
// nothing can reach a freed surface through the resource.
void drop_object_surface(int object_index);
