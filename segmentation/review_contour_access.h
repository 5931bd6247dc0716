#pragma once
// What the review view's contour tools look up in RES_OBJECT on the shown frame.
#include "segmentation/contour_object.h"
#include "views/review_gestures.h"

// The object's entry for the frame; null when it has none (or the index is out of range).
frame_contours* entry_of(int object, std::int32_t frame);
// The contour at that place; null when there is none.
contour* contour_at(int object, std::int32_t frame, std::size_t index);
// RES_SWEEPS holds more than one sweep.
bool several_sweeps();
// CURRENT_MAX_OBJECTS, kept within the object records.
int objects_in_use();
// RES_BUF_CURRENT_FRAME.
std::int32_t shown_frame();
// Removes the entry's contours without vertices and, when none is left, the entry itself.
void drop_empty_contours(int object, std::int32_t frame);

inline point2 point_of(const image_point& p)
{
    return {p.x, p.y};
}
