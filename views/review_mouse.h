#pragma once
// The review view's mouse handler without a window: every mouse event of the view, as plain
// input, turned into navigation (pan, drag zoom, wheel zoom, zoom to fit) and the tools'
// gestures on the view's state. The canvas converts its toolkit events and passes them here.
#include "views/review_gestures.h"
#include "views/review_landmark_tools.h"

#include <array>
#include <functional>

class review_state;
class review_window_port;

enum class mouse_event_kind { press, release, motion, leave, enter, wheel };
enum mouse_button { no_button = 0, left_button = 1, middle_button = 2, right_button = 3 };

struct mouse_input {
    mouse_event_kind kind = mouse_event_kind::motion;
    int button = no_button;       // the button pressed or released
    bool button_held = false;     // motion with a button down: a drag
    bool other_button_held = false;  // a release that leaves another button down
    int window_x = 0, window_y = 0;  // window pixels from the top left
    int wheel_rotation = 0, wheel_delta = 0;
};

// The tool to reselect when a mouse-button override ends (1-based, as select_tool returned
// it), or -1 when no override is active. One for the program.
extern int override_restore_tool;

// What the handler asks of the window and the main frame.
struct review_mouse_hooks {
    // Selects tool n (1-based; 0 none); returns the previous tool's number, or -1 when nothing
    // was selected (none, a disabled or the selected tool).
    std::function<int(int)> select_tool;
    // Makes the view's context current, drawing to the front buffer; false when the window
    // cannot be drawn in.
    std::function<bool()> begin_front_drawing;
    // Makes image pixel (x, y) the image origin, moving the capture crop and calibration.
    std::function<void(int, int)> move_image_origin;
};

// The contour tools' share of the dispatch: drawing and editing, selection, and the presses
// that start them. Each receives the event, its image point and whether it counts as leaving.
struct review_contour_hooks {
    using event_hook = std::function<void(const mouse_input&, const image_point&, bool leave)>;
    event_hook drawing_event;    // while drawing or dragging a vertex
    event_hook selection_event;  // while gathering contours
    event_hook draw_press;       // a Draw tool press
    event_hook mask_press;       // a Select press on recorded data: a mask contour
    event_hook erase_press;      // an Erase press that no landmark or target point took
};

class review_mouse {
public:
    review_mouse(review_state& state, review_window_port& port);

    review_mouse_hooks hooks;
    review_contour_hooks contour_hooks;

    void handle(const mouse_input& event);

    // The image point of a window position (y downwards in the image).
    image_point image_point_of(int window_x, int window_y) const;
    // The pick tolerance and movement threshold in image pixels.
    double sensitivity_radius() const;

private:
    // The window row as the zoom gestures count it: mirrored when the B-scan is inverted.
    int zoom_row(int window_y) const;
    void apply_overrides(const mouse_input& event);
    // Brings a point on the second image of the dual RF display onto the first; true when the
    // pointer crossed from one image to the other (which counts as leaving).
    bool place_on_dual_image(const mouse_input& event, image_point& point);
    void calibration_region_click(const mouse_input& event);
    void scale_line_click(const mouse_input& event);
    void update_movement(const mouse_input& event, const image_point& point);
    void press_tool(const mouse_input& event, const image_point& point, bool leave);
    void drag_tool_press(const mouse_input& event, const image_point& point);
    void window_level_step(const mouse_input& event, const image_point& point);
    void end_window_level(const image_point& point);
    void write_hounsfield_readout(const image_point& point);
    void select_press(const mouse_input& event, const image_point& point, bool leave);
    void erase_press(const mouse_input& event, const image_point& point, bool leave);
    void end_region();
    void apply_live_crop();
    void apply_rf_region();
    void thickness_step(const image_point& point);
    void pan_step(const mouse_input& event);
    void start_zoom(const mouse_input& event);
    void drag_zoom_step(const mouse_input& event);
    void end_drag_zoom(const mouse_input& event);
    void wheel_zoom(const mouse_input& event);
    // Scroll positions keeping the image point under the press fixed at zoom z, then the zoom.
    void zoom_about_press(double zoom, int window_x, int window_row);
    void zoom_to_fit();
    void place_calipers(const image_point& point);

    review_state& state;
    review_window_port& port;
    review_landmark_tools landmark_tools;
};

// When the zooms are locked, the other views take the review zoom.
void copy_locked_zoom();

// The thickness probe's unit direction from its anchor towards an image point: a drag shorter
// than `tilt_length` image pixels tilts out of the image plane, a longer one lies in it; a
// drag of no length gives the zero vector.
std::array<double, 3> thickness_direction(const image_point& anchor, const image_point& point, double tilt_length);
