/*
 * Finds contours by object and frame in the shared resource record, returning null when there is
 * no match. The pointers lead into the stored containers, so removing entries or contours can
 * invalidate those obtained earlier.
 */
#include "segmentation/review_contour_access.h"

#include "reslice/multi_sweeps.h"
#include "resources/resource_record.h"

#include <algorithm>

frame_contours* entry_of(int object, std::int32_t frame)
{
    contour_object* objects = res->object->read();
    if (!objects || object < 0 || object >= object_record_count)
        return nullptr;
    for (frame_contours& entry : objects[object].frames)
        if (entry.frame == frame)
            return &entry;
    return nullptr;
}

int objects_in_use()
{
    // Clamped so that a loop up to this count stays within the object records.
    return static_cast<int>(std::clamp(static_cast<long>(res->current_max_objects->read()), 0L, static_cast<long>(object_record_count)));
}

std::int32_t shown_frame()
{
    return static_cast<std::int32_t>(res->buf_current_frame->read());
}

void drop_empty_contours(int object, std::int32_t frame)
{
    frame_contours* entry = entry_of(object, frame);
    if (!entry)
        return;
    std::erase_if(entry->contours, [](const contour& c) { return c.points.empty(); });
    // A frame entry goes once its last contour has gone; entry must not be used after this.
    if (entry->contours.empty())
        std::erase_if(res->object->read()[object].frames, [frame](const frame_contours& f) { return f.frame == frame; });
}

contour* contour_at(int object, std::int32_t frame, std::size_t index)
{
    frame_contours* entry = entry_of(object, frame);
    return entry && index < entry->contours.size() ? &entry->contours[index] : nullptr;
}

bool several_sweeps()
{
    const multi_sweeps* sweeps = res->sweeps->read();
    // A missing sweep table counts as not having several sweeps.
    return sweeps && sweeps->count(res->buf_frames->read()) > 1;
}
