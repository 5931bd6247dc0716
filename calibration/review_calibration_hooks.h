#pragma once
// What the review view calls of the active calibration object (RES_CALIB_ACTIVE). The
// calibration subsystem installs these at start-up; until then each is empty and the review
// view calls nothing. Header only: the review view sits below calibration.
#include <cstdint>
#include <functional>

class calib_internals;
class image_handle;
class pose_handle;
class review_image_drawing;
struct point3;

struct review_calibration_hooks {
    // The review view tells a newly active object that it is its review window, through
    // which the object draws its detections.
    std::function<void(calib_internals*, review_image_drawing*)> set_review_window;
    // Detects the calibration line on the shown frame (frame, pose, frame time).
    std::function<void(calib_internals*, const image_handle&, const pose_handle&, std::uint64_t)> detect_line;
    // Detects the point target at the pointer tip (world coordinates).
    std::function<void(calib_internals*, const image_handle&, const pose_handle&, const point3&)> detect_point;
    // Draws the calibration region over the review view (style 2).
    std::function<void(calib_internals*, int)> draw_roi;
    // Adds a clicked vertex (image pixels, rows from the bottom; button 1 left, 2 middle,
    // 3 right) to the region being defined; true when the region is complete.
    std::function<bool(calib_internals*, int, int, int)> add_roi_point;
};

inline review_calibration_hooks& installed_review_calibration_hooks()
{
    static review_calibration_hooks hooks;
    return hooks;
}
