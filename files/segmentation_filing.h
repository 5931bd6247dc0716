#pragma once
// What the segmentation lines need beyond the segmentation records' own operations: the
// number of user objects.
#include "reslice/multi_sweeps.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"

// The Draw page's objects: records 0 .. user_object_count - 1 of RES_OBJECT.
inline constexpr int user_object_count = shape_model_object;
