#include "segmentation/segmented_contours.h"

#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"

int add_segmented_contours(int object_index, std::int32_t frame, frame_contours& found, double simplify)
{
    if (object_index < 0 || object_index >= object_record_count)
        return 0;
    contour_object& object = res->object->current_value()[object_index];
    int added = 0;
    for (contour& c : found.contours) {
        c.simplify(simplify);
        if (c.points.size() < 3)
            continue;
        if (added == 0)
            drop_object_surface(object_index);
        object.add_contour(frame, c);
        ++added;
    }
    return added;
}

void drop_object_surface(int object_index)
{
    genflag_res_t<surface_interp*>* surface = res->surface(object_index);
    surface_interp* built = surface->current_value();
    if (built == nullptr)
        return;
    surface->write(nullptr);
    // While writes are suspended the resource still holds it: leaving it allocated is safe.
    if (surface->current_value() != built)
        late_bound_delete<surface_interp>::destroy(built);
}
