#pragma once
// The review view's mouse gestures in progress, which the overlays show: set by the mouse
// tools, read by the paint.
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct image_point {
    double x = 0.0, y = 0.0;
};

struct review_gestures {
    bool moved = false;         // moved beyond the pick tolerance since the press
    image_point press_point;    // image position of the last press or window entry
    bool second_image = false;  // the gesture began on the second image of the dual RF display
    bool scroll_drag = false;   // pan
    bool zoom_drag = false;     // drag zoom
    int press_window_x = 0, press_window_y = 0;
    int press_scroll_x = 0, press_scroll_y = 0;
    double press_zoom = 1.0;
    bool dicom_window_drag = false;  // window/level drag of 16-bit data
    double press_window_centre = 0.0, press_window_width = 0.0;
    bool region_select = false;
    // Corners in image pixels, or RF vector (x) and sample (y) on the strain display.
    image_point region_corner_a, region_corner_b;
    bool thickness_drag = false;
    image_point thickness_anchor;  // in the image plane

    // Contour drawing and editing, and contour selection, run by the contour tools.
    bool drawing = false, vertex_drag = false, click_polygon = false, mask_mode = false;
    bool contour_selecting = false;
    const contour* working_contour = nullptr;  // the contour being drawn or edited
    const contour* grabbed_contour = nullptr;  // traced in click-by-click entry
    std::size_t grabbed_vertex = 0;
    int grabbed_object = -1;
    int insert_side = 1;  // +1 forward, otherwise backward
    std::vector<const contour*> selected_contours;
    // The masking region: its contours and, while the masking question is open, its raster
    // over the bounds recorded in the contours (empty otherwise).
    frame_contours mask_contours;
    std::vector<std::int16_t> mask_raster;

    // Landmark drag: the record's index and a copy of it as pressed, so that a list changed
    // meanwhile (dialogs, scripts, file loads) is noticed before anything is written.
    bool landmark_drag = false;
    std::size_t dragged_landmark = 0;
    landmark dragged_record;
    image_point landmark_drag_point;
    bool target_selecting = false;
    std::vector<std::int32_t> selected_targets;  // sorted, distinct

    // A gesture holds the mouse: tool presses and wheel turns are not handled.
    bool any_running() const
    {
        return dicom_window_drag || scroll_drag || zoom_drag || region_select || thickness_drag || drawing ||
               vertex_drag || contour_selecting || landmark_drag || target_selecting;
    }
};
