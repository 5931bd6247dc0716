#pragma once
// What the segmentation lines need beyond the segmentation records' own operations: the
// number of user objects and the sweep partition's growth.
#include <cstdint>

#include "reslice/multi_sweeps.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"

// The Draw page's objects: records 0 .. user_object_count - 1 of RES_OBJECT.
inline constexpr int user_object_count = shape_model_object;

namespace segmentation_filing {

// Appends a sweep ending at the frame when the frame is 0 or more and beyond the last sweep.
void add_sweep(multi_sweeps& sweeps, std::int32_t frame);

} // namespace segmentation_filing
