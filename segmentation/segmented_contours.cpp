/*
 * Turns a segmentation click into contours of an object: the frame's image goes through the
 * grassfire, and the outlines found are simplified, filtered and added.
 */
#include "segmentation/segmented_contours.h"

#include <wx/log.h>

#include "resources/dynabuf.h"
#include "resources/resource_record.h"

int add_segmented_contours(int object_index, std::int32_t frame, frame_contours& found, double simplify)
{
    if (object_index < 0 || object_index >= object_record_count)
        return 0;
    contour_object& object = res->object->current_value()[object_index];
    int added = 0;
    for (contour& c : found.contours) {
        c.simplify(simplify);
        // Counted after simplifying, which may leave too few points for an area.
        if (c.points.size() < 3)
            continue;
        // Waits for the first usable contour, so that a click that adds nothing keeps the surface.
        if (added == 0)
            drop_object_surface(object_index);
        object.add_contour(frame, c);
        ++added;
    }
    return added;
}

// At zoom 2 following the zoom gives a gap of 1 and a simplification of 0.25; above zoom 2 the gap
// truncates to 0.
grassfire_click grassfire_click_settings(double zoom)
{
    // With the thresholds following the zoom, they stay the same on the screen.
    if (res->thresh_by_zoom->current_value() && zoom > 0)
        return {static_cast<int>(2 / zoom), 0.5 / zoom};
    // The simplification is stored in tenths of a pixel: 5 means 0.5.
    return {static_cast<int>(res->jump_thresh->current_value()), res->simplify_thresh->current_value() / 10.0};
}

int segment_one_frame(std::int32_t frame, int x, int y, int gap, double simplify, const pixel_class_table& classes)
{
    const image_handle handle = frame_buffer ? frame_buffer->imagecp(frame) : image_handle();
    const std::uint8_t* image = handle ? handle.image() : nullptr;
    if (image == nullptr) {
        wxLogWarning("Frame %d has no image to segment.", frame);
        return 0;
    }
    const grassfire_settings settings = grassfire_settings::from_resources(classes);
    if (x < 0 || y < 0 || x >= settings.width || y >= settings.height)
        return 0;
    frame_contours found = grassfire(settings).segment(image, x, y, gap);
    return add_segmented_contours(static_cast<int>(res->current_object->current_value()), frame, found, simplify);
}
