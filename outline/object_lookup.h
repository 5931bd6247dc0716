#pragma once
// Looking up the segmentation objects that the 3-D view shows and edits.
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"

#include <algorithm>
#include <cstdint>

namespace outline_lookup {

// CURRENT_MAX_OBJECTS, kept within the object records.
inline int objects_in_use()
{
    return static_cast<int>(std::clamp<long>(res->current_max_objects->read(), 0, object_record_count));
}

// The object's entry for the frame; null when it has none.
inline frame_contours* entry_of(contour_object& object, std::int32_t frame)
{
    for (frame_contours& entry : object.frames)
        if (entry.frame == frame)
            return &entry;
    return nullptr;
}

} // namespace outline_lookup
