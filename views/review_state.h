#pragma once
// The review view's state and its one change procedure: which frame it shows (recorded, live,
// or live paired with the probe pose), the zoom, the live repaint cap, the keys, the frame's
// pose and the world <-> frame mapping, and the calibration hooks run at each paint. The
// canvas (review_canvas) owns one and draws what it holds; everything here runs without a
// window, through the port.
#include "resources/base_functor.h"
#include "resources/image_handle.h"
#include "resources/point3.h"
#include "resources/pose_handle.h"
#include "views/review_gestures.h"
#include "views/review_window_port.h"
#include "views/view_frame.h"

#include <cstdint>
#include <vector>

class base_res_t;
class review_image_drawing;
struct vid_stat_t;

// Program-wide values kept with the review view.
extern double concavity_threshold;        // the overlays' and tools' concavity limit
extern std::uint64_t last_live_repaint;   // 100-ns ticks
extern std::int32_t best_sweep_frame;     // the motor sweep's best frame so far, -1 none
extern float best_sweep_snr;

enum review_display_mode_t { review_recorded = 0, review_live = 1, review_live_paired = 2 };

struct pointer_projection {
    double pixel_x = 0.0, pixel_y = 0.0;  // image pixels
    double distance = 0.0;                // from the image plane, in x-pixels
    point3 tip{};                         // world centimetres
};

class review_state {
public:
    review_state(review_window_port& port, review_image_drawing* drawing);
    ~review_state();
    review_state(const review_state&) = delete;
    review_state& operator=(const review_state&) = delete;

    // The change procedure.
    void settings_changed();
    // A key press; false when the key is not the view's (the event is skipped).
    bool key_down(int key_code);
    // Paint: the calibration hooks after the image is drawn (or the reset without an image).
    void run_calibration_hooks();

    // The pose of the frame shown; false without one.
    bool displayed_image(pose_handle& pose) const;
    // World centimetres to (pixel x, pixel y, centimetres off the plane); false without a pose.
    bool world_to_frame(const point3* points, point3* out, int count) const;
    bool frame_to_world(double x, double y, point3& out) const;

    // Resampler origin at the current scroll position.
    void update_origin();
    // Holes mode: RF or masked data, whose zero pixels carry no data.
    static bool holes_mode();

    view_frame frame;
    std::int32_t image_size = 0;
    image_handle shown_image;
    std::uint64_t shown_time = 0;
    pose_handle shown_pose;
    pointer_projection pointer;
    std::int32_t pointer_status = 3;
    std::vector<std::uint8_t> bscan_buffer;
    bool have_image = false;
    float origin_x = 0.0f, origin_y = 0.0f;
    int review_display_mode = review_recorded;
    review_gestures gestures;

private:
    struct pass_result {
        bool redraw = false;
        bool viewport = false;
    };
    void first_reactions(pass_result& pass);
    void choose_display_mode();
    void take_frame(pass_result& pass);
    void take_live_record(pass_result& pass);
    bool take_live_image(const vid_stat_t& record);
    void project_pointer(const pose_handle& pointer_pose, std::int32_t status);
    void decide_motor_sweep(pass_result& pass);
    void convert_live_rf();
    void take_recorded_frame(pass_result& pass);
    void apply_image_size(int width, int height, std::int32_t bytes);
    void zoom_and_other_repaints(pass_result& pass);
    void find_location(pass_result& pass);
    void repaint_capped();
    void fill_bscan(const image_handle& frame_image, bool force_bscan);
    bool change_frame(long frame);
    void leave_capture_events();

    review_window_port& port;
    review_image_drawing* drawing = nullptr;
    pmf_functor<review_state>* listener = nullptr;
    bool joined_video = false, joined_paired = false;
    std::vector<base_res_t*> watched;
};
