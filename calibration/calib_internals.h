#pragma once
// The working state of image-based probe calibration while the Probe calib or Cal with pointer
// page is shown: the region of interest and its analysis stripes, the edge kernels, and the
// latest line detection. The review view is its only window: it draws the region and the
// detections there and hands it the shown frames and the region's clicks.
#include "calibration/calib_point.h"
#include "calibration/calibration_roi.h"
#include "calibration/derivative_kernel.h"
#include "calibration/line_detection.h"
#include "calibration/temporal_calibration.h"
#include "resources/base_functor.h"
#include "resources/image_handle.h"
#include "resources/point3.h"
#include "resources/pose_handle.h"

#include <cstdint>
#include <memory>
#include <vector>

class review_image_drawing;
struct point_target;

struct calib_line_status {
    int decision = 0;  // 0 before the first detection, 1 accepted, 2 rejected
    // First column, end column, row at the first column, row at the end column (image coordinates).
    float line[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    pose_handle pose;  // the probe pose of the analysed frame
};

class calib_internals {
public:
    calib_internals();
    ~calib_internals();
    calib_internals(const calib_internals&) = delete;
    calib_internals& operator=(const calib_internals&) = delete;

    // Change procedure on the image size and the detection settings.
    void change_line_detect();
    void update_roi_stripes(long stripes);

    // Region of interest, in review coordinates (rows from the bottom).
    bool start_roi_definition();
    // True only when the click closed the region.
    bool add_roi_point(int x, int y, int button);
    void draw_roi(int colour);

    // Review-view hook: finds the line in the frame and publishes RES_CALIB_LINE_AVAIL.
    void detect_line(const image_handle& image, const pose_handle& pose, std::uint64_t time);
    bool ransac_line_detection(const image_handle& image, float line[4]);

    // Review-view hook: finds the point target in the frame, keeps it with the frame's pose and
    // the pointer tip (tracker coordinates, cm) and publishes RES_CALIB_POINT_AVAIL.
    void detect_point(const image_handle& image, const pose_handle& pose, const point3& tip);
    // The target's column and row and its track's angle in degrees; false when none was found.
    bool detect_point_target(const image_handle& image, double point[2], double& angle);

    void set_review_target(review_image_drawing* target) { review_target = target; }

    // Temporal calibration over the phantom line of the shown frames.
    void start_temporal_calibration() { temporal.start(); }
    void stop_temporal_calibration() { temporal.stop(); }
    const temporal_calibration& temporal_state() const { return temporal; }

    const calibration_roi& roi() const { return region; }
    const derivative_kernel& kernel() const { return normal_kernel; }
    const derivative_kernel& mirrored_kernel() const { return flipped_kernel; }
    const std::vector<stripe_point>& stripes() const { return stripe_points; }
    const calib_line_status& latest_status() const { return status; }
    const calib_point& latest_point() const { return latest; }

private:
    void build_kernels();
    // The edge row of one stripe column in review coordinates, or no_edge.
    double stripe_edge(const std::uint8_t* image, int column);
    void draw_consensus(const line_consensus& consensus);
    void draw_point_target(const point_target& target);

    calibration_roi region;
    derivative_kernel normal_kernel;
    derivative_kernel flipped_kernel;
    std::vector<stripe_point> stripe_points;
    std::vector<float> response;
    std::unique_ptr<pmf_functor<calib_internals>> line_detect_proc;
    review_image_drawing* review_target = nullptr;
    calib_line_status status;
    calib_point latest;
    temporal_calibration temporal;
};

// The stripe count used for a setting: the page's range of 5 to 100.
int usable_stripe_count(long stripes);

// Gives the review view this object's detection, drawing and click hooks.
void install_calibration_review_hooks();
