/*
 * Routes each mouse event of the review view to the gesture it belongs to. The window position
 * becomes an image point, is placed on one of the two images of a dual display, and then goes to
 * the calibration modes, to the gesture already running, or, for a press, to the current tool,
 * which may start a new one. Gestures are flags in the shared review state, with the values at the
 * press kept beside them as the baseline for later steps. Results go out as resource writes,
 * repaint requests and hook calls.
 */
#include "views/review_mouse.h"

#include "calibration/review_calibration_hooks.h"
#include "resources/resource_record.h"
#include "resources/dynabuf.h"
#include "files/dicom_services.h"
#include "strain/probe_definition.h"
#include "thickness/thickness_measure.h"
#include "views/review_readouts.h"
#include "views/review_state.h"
#include "views/rf_image_geometry.h"

#include <algorithm>
#include <cmath>

#include <wx/log.h>

// The tool to return to once a middle or right button override ends; -1 while no override is
// active.
int override_restore_tool = -1;

namespace {

constexpr long thickness_task_page = 10;
constexpr long strain_display = 3;
constexpr int minimum_crop = 10;  // a smaller live crop resets to the whole video

bool ends_gesture(const mouse_input& event)
{
    return event.kind == mouse_event_kind::release || event.kind == mouse_event_kind::leave;
}

bool is_drag(const mouse_input& event)
{
    return event.kind == mouse_event_kind::motion && event.button_held;
}

// The outer max matters when the image is smaller than the window: zoomed 300 in a client of 500
// gives a limit of -200, which becomes 0. With 800 in 600, a wanted 250 is cut to 200.
int clamped_scroll(double wanted, int zoomed, int client)
{
    return std::max(0, std::min(static_cast<int>(wanted), zoomed - client));
}

} // namespace

// Called when a drag zoom ends and after each wheel turn, not during the drag steps, so the other
// three zooms follow only the finished value.
void copy_locked_zoom()
{
    if (!res->lock_zoom->read())
        return;
    const double zoom = res->review_zoom->read();
    res->centre_zoom->write(zoom);
    res->corner_zoom->write(zoom);
    res->outline_zoom->write(zoom);
}

// Gives a unit vector from the anchor towards the point. A drag shorter than tilt_length is filled
// up to that length out of the image plane: a drag of (3, 0) with a tilt length of 5 makes (3, 0,
// 4) and so (0.6, 0, 0.8). Longer drags stay in the plane.
std::array<double, 3> thickness_direction(const image_point& anchor, const image_point& point, double tilt_length)
{
    std::array<double, 3> v{point.x - anchor.x, point.y - anchor.y, 0.0};
    const double d = std::hypot(v[0], v[1]);
    if (d < tilt_length)
        v[2] = std::sqrt(tilt_length * tilt_length - d * d);
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Reached with length 0 only when the drag and the tilt length are both 0; dividing would give
    // NaN.
    if (length == 0.0)
        return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

review_mouse::review_mouse(review_state& state, review_window_port& port)
    : state(state), port(port), landmark_tools(state, port)
{
}

// Converts the sensitivity from window to image pixels, so the tolerance looks the same at each
// zoom: 5 at zoom 2 is 2.5 image pixels.
double review_mouse::sensitivity_radius() const
{
    return res->mouse_sensitivity->read() / state.frame.zoom_x;
}

int review_mouse::zoom_row(int window_y) const
{
    if (!res->invert_bscan->read())
        return window_y;
    const view_frame& frame = state.frame;
    // The smaller height is used because the image may not fill the window: with a client height
    // of 600 and a zoomed height of 400, row 0 becomes 399 and row 399 becomes 0.
    return std::min(frame.client_height, frame.zoomed_height) - window_y - 1;
}

image_point review_mouse::image_point_of(int window_x, int window_y) const
{
    // The origin has to be current before it is added. At zoom 2 with origin 10, window column 120
    // is image column 70.
    state.update_origin();
    const view_frame& frame = state.frame;
    return {window_x / frame.zoom_x + state.origin_x, zoom_row(window_y) / frame.zoom_y + state.origin_y};
}

// The steps before the dispatch depend on each other: tool overrides, image point, dual placement,
// then movement. After them at most one branch handles the event, and a running gesture is always
// asked before a new one can start.
void review_mouse::handle(const mouse_input& event)
{
    if (!state.have_image)
        return;
    // Comes before anything reads the tool, so that a press already works with the override tool.
    // A release restores the old tool before the gesture ends, which is possible because the
    // branches below go by the gesture flags, not by the tool.
    apply_overrides(event);
    image_point point = image_point_of(event.window_x, event.window_y);
    // May shift and clamp the point; a crossing into the other image counts as leaving the view
    // for most gestures.
    const bool crossed = place_on_dual_image(event, point);
    const bool leave = event.kind == mouse_event_kind::leave || crossed;
    const bool ends = event.kind == mouse_event_kind::release || leave;
    update_movement(event, point);
    // While a calibration mode is on it takes all events, and only a release acts, so no tool can
    // start underneath it.
    if (res->calib_defining_roi->read()) {
        if (event.kind == mouse_event_kind::release)
            calibration_region_click(event);
        return;
    }
    if (res->calib_defining_scaleline->read()) {
        if (event.kind == mouse_event_kind::release)
            scale_line_click(event);
        return;
    }
    review_gestures& g = state.gestures;
    if (g.dicom_window_drag) {
        if (ends)
            end_window_level(point);
        else if (is_drag(event))
            window_level_step(event, point);
        return;
    }
    if (g.scroll_drag) {
        if (ends)
            g.scroll_drag = false;
        else if (is_drag(event))
            pan_step(event);
        return;
    }
    if (g.zoom_drag) {
        // Crossing between the dual images does not end a zoom: only a real release or leave.
        if (ends_gesture(event))
            end_drag_zoom(event);
        else if (is_drag(event))
            drag_zoom_step(event);
        return;
    }
    if (g.region_select) {
        if (ends) {
            // The region ends with the corner of the last drag step; the position of the release
            // itself is not used.
            end_region();
            g.second_image = false;
        } else if (is_drag(event)) {
            g.region_corner_b = point;
            if (res->rf_display->read() == strain_display)
                if (const std::optional<rf_image_geometry> geometry = rf_image_geometry::current())
                    g.region_corner_b = geometry->to_rf(point);
        }
        return;
    }
    if (g.thickness_drag) {
        if (ends)
            g.thickness_drag = false;
        else if (is_drag(event))
            thickness_step(point);
        return;
    }
    // The contour code receives each event whole, moves without a button included, and decides
    // itself when the gesture ends.
    if (g.drawing || g.vertex_drag) {
        if (contour_hooks.drawing_event)
            contour_hooks.drawing_event(event, point, leave);
        return;
    }
    if (g.contour_selecting) {
        if (contour_hooks.selection_event)
            contour_hooks.selection_event(event, point, leave);
        return;
    }
    if (g.landmark_drag) {
        if (ends) {
            landmark_tools.end_drag(point);
        } else if (is_drag(event)) {
            landmark_tools.drag_step(point);
            port.request_repaint();
        }
        return;
    }
    if (g.target_selecting) {
        if (ends)
            landmark_tools.end_gathering();
        else if (is_drag(event))
            landmark_tools.gather_step(point, sensitivity_radius());
        return;
    }
    // A flag added to any_running without a branch of its own above stops here, so that no press
    // or wheel turn starts on top of that gesture.
    if (g.any_running())
        return;
    if (event.kind == mouse_event_kind::press || event.kind == mouse_event_kind::release) {
        // A press that falls outside the image it is assigned to starts nothing. With a tool that
        // does not place or erase things, this covers the whole second image.
        if (event.kind == mouse_event_kind::press && !leave)
            press_tool(event, point, leave);
        return;
    }
    if (event.kind == mouse_event_kind::wheel && event.wheel_rotation != 0)
        wheel_zoom(event);
}

// Moves a point of the second image into the coordinates of the first and returns true when it has
// left the image where the gesture belongs. With two images of width 640 side by side, a draw
// press at column 700 becomes 60 on the second image; dragging back to 630 gives -10, which is
// clamped to -0.5 and reported as a crossing.
bool review_mouse::place_on_dual_image(const mouse_input& event, image_point& point)
{
    if (!view_frame::dual_display() || state.bscan_buffer.empty())
        return false;
    review_gestures& g = state.gestures;
    const bool across = state.frame.side_by_side;
    double& coordinate = across ? point.x : point.y;
    const double size = across ? state.frame.image_width : state.frame.image_height;
    const tool_selection_t tool = res->tool->read();
    const bool placing_tool = tool == tool_mark || tool == tool_draw || tool == tool_erase;
    // Only an idle press may choose the image anew. A click-by-click polygon therefore stays on
    // the image where it began, even between its clicks.
    const bool idle = !g.any_running() && !g.click_polygon && !res->calib_defining_roi->read() &&
                      !res->calib_defining_scaleline->read();
    if (event.kind == mouse_event_kind::press && placing_tool && idle) {
        g.second_image = coordinate >= size;
        if (g.second_image)
            coordinate -= size;
    } else if (g.second_image) {
        coordinate -= size;
    }
    // Pixel centres lie on whole numbers, so -0.5 and size - 0.5 are the outer edges of the image.
    if (g.second_image && coordinate < -0.5) {
        coordinate = -0.5;
        return true;
    }
    if (!g.second_image && coordinate > size - 0.5) {
        coordinate = size - 0.5;
        return true;
    }
    return false;
}

void review_mouse::apply_overrides(const mouse_input& event)
{
    if (!hooks.select_tool)
        return;
    if (ends_gesture(event) && override_restore_tool != -1) {
        hooks.select_tool(override_restore_tool);
        override_restore_tool = -1;
    }
    // A second button pressed during an override is ignored here; otherwise the override tool
    // would be remembered as the one to restore.
    if (event.kind != mouse_event_kind::press || override_restore_tool != -1)
        return;
    if (event.button == middle_button)
        override_restore_tool = hooks.select_tool(static_cast<int>(res->mouse_middle_override->read()));
    else if (event.button == right_button)
        override_restore_tool = hooks.select_tool(static_cast<int>(res->mouse_right_override->read()));
}

void review_mouse::calibration_region_click(const mouse_input& event)
{
    calib_internals* calibration = res->calib_active->read();
    const auto& add_roi_point = installed_review_calibration_hooks().add_roi_point;
    if (!calibration || !add_roi_point)
        return;
    // A missing hook counts as ready, but a hook that returns false stops the click before any
    // point is added.
    if (hooks.begin_front_drawing && !hooks.begin_front_drawing()) {
        wxLogDebug("DC not OK in review_canvas mouse");
        return;
    }
    const view_frame& frame = state.frame;
    const int x = static_cast<int>(event.window_x / frame.zoom_x + state.origin_x);
    // Rows are flipped for the calibration code: in an image of height 480, row 0 becomes 479.
    const int y = static_cast<int>(frame.image_height - 1 - (state.origin_y + zoom_row(event.window_y) / frame.zoom_y));
    // A true result means that the region is complete, so the mode is switched off; until then
    // further clicks keep adding points.
    if (add_roi_point(calibration, x, y, event.button)) {
        res->calib_defining_roi->write(false);
        port.request_repaint();
    }
}

void review_mouse::scale_line_click(const mouse_input& event)
{
    const view_frame& frame = state.frame;
    const double x = event.window_x / frame.zoom_x + state.origin_x;
    const double y = frame.image_height - 1 - (state.origin_y + zoom_row(event.window_y) / frame.zoom_y);
    // Read back first because each click sets one end only: the left button the first, any other
    // button the second.
    scale_point_pos_t ends = res->calib_scale_points->read();
    if (event.button == left_button) {
        ends.x1 = x;
        ends.y1 = y;
    } else {
        ends.x2 = x;
        ends.y2 = y;
    }
    res->calib_scale_points->write(ends);
}

// Once set, moved stays true until the next press or window entry, even if the mouse returns to
// where it started. gather_step depends on it, so this runs before the gestures are dispatched.
void review_mouse::update_movement(const mouse_input& event, const image_point& point)
{
    review_gestures& g = state.gestures;
    if (event.kind == mouse_event_kind::press || event.kind == mouse_event_kind::enter) {
        g.press_point = point;
        g.moved = false;
        return;
    }
    if (g.moved || !is_drag(event))
        return;
    g.moved = std::hypot(point.x - g.press_point.x, point.y - g.press_point.y) > sensitivity_radius();
}

void review_mouse::press_tool(const mouse_input& event, const image_point& point, bool leave)
{
    switch (res->tool->read()) {
    case tool_drag:
        drag_tool_press(event, point);
        break;
    case tool_select:
        select_press(event, point, leave);
        break;
    case tool_mark:
        landmark_tools.mark_press(point, sensitivity_radius());
        break;
    case tool_draw:
        if (contour_hooks.draw_press)
            contour_hooks.draw_press(event, point, leave);
        break;
    case tool_measure:
        // On the thickness page the press only sets the anchor and the drag steps measure; on
        // other pages the calipers are placed at once.
        if (res->current_task_page->read() != thickness_task_page) {
            place_calipers(point);
        } else {
            state.gestures.thickness_anchor = point;
            state.gestures.thickness_drag = true;
        }
        break;
    case tool_erase:
        erase_press(event, point, leave);
        break;
    case tool_drag_zoom:
        start_zoom(event);
        state.gestures.zoom_drag = true;
        break;
    default:
        break;
    }
}

// Landmarks and target points have the first claim; the contours get the press only when those
// decline it.
void review_mouse::erase_press(const mouse_input& event, const image_point& point, bool leave)
{
    if (!landmark_tools.erase_press(point, sensitivity_radius()) && contour_hooks.erase_press)
        contour_hooks.erase_press(event, point, leave);
}

// The right button pans. Other buttons start a window/level drag on 16-bit data, and on other data
// they only show the value under the mouse, with no gesture left running.
void review_mouse::drag_tool_press(const mouse_input& event, const image_point& point)
{
    review_gestures& g = state.gestures;
    g.press_window_x = event.window_x;
    g.press_window_y = event.window_y;
    if (event.button == right_button) {
        g.scroll_drag = true;
        return;
    }
    // The buffer and its list are tested before front(), which must not be called on an empty
    // list.
    const bool data16 = res->buf_dicom->read() && frame_buffer && !frame_buffer->images.empty() &&
                        frame_buffer->images.front().data16();
    if (data16) {
        g.press_window_width = res->dicom_win_width->read();
        g.press_window_centre = res->dicom_win_centre->read();
        g.dicom_window_drag = true;
        return;
    }
    const std::optional<wxString> text =
        pixel_readout(state.shown_image, state.frame.image_width, state.frame.image_height, point);
    if (text)
        res->alert_string->write(*text);
}

void review_mouse::write_hounsfield_readout(const image_point& point)
{
    const std::optional<wxString> text =
        hounsfield_readout(state.shown_image, state.frame.image_width, state.frame.image_height, point);
    if (text)
        res->alert_string->write(*text);
}

void review_mouse::window_level_step(const mouse_input& event, const image_point& point)
{
    const review_gestures& g = state.gestures;
    // Both values are worked out from those at the press, not from the last step, so rounding
    // cannot build up. Each window pixel counts 4: moving 10 to the right raises the centre by 40,
    // and 10 down raises the width by 40.
    res->dicom_win_centre->write_no_changeprocs((event.window_x - g.press_window_x) * 4.0 + g.press_window_centre);
    // A width of 0 or less would divide by zero in the display derivation.
    res->dicom_win_width->write_no_changeprocs(
        std::max(1.0, (event.window_y - g.press_window_y) * 4.0 + g.press_window_width));
    // Committed before the read-out, so that it shows the window just set.
    base_res_t::make_pending_writes_happen();
    write_hounsfield_readout(point);
    if (state.shown_image.data16())
        state.shown_image.image_derived_afresh();
    port.request_repaint();
}

void review_mouse::end_window_level(const image_point& point)
{
    state.gestures.dicom_window_drag = false;
    write_hounsfield_readout(point);
    // The steps wrote without change procedures and repainted only this view; the redraw is
    // signalled once, when the drag is over.
    res->dicom_redraw->write();
}

// The cases are tried in order: live video crop, RF region on the strain display, then masking of
// recorded 8-bit frames. The first two return, so a press never starts more than one of them.
void review_mouse::select_press(const mouse_input& event, const image_point& point, bool leave)
{
    review_gestures& g = state.gestures;
    const bool single_frame = res->frames_in_vol->read() == 1;
    const bool strain = res->rf_display->read() == strain_display;
    if (res->buf_frames->read() == 0 && single_frame && !strain && res->toggle_live->read()) {
        // Both corners start at the press, so a click without a drag gives an empty region, which
        // apply_live_crop turns into a reset to the whole video.
        g.region_corner_a = g.region_corner_b = point;
        g.region_select = true;
        return;
    }
    if (strain && single_frame && (res->buf_rf->read() || res->toggle_live->read())) {
        if (rf_probe.has_steering_angles())
            return;
        if (const std::optional<rf_image_geometry> geometry = rf_image_geometry::current()) {
            g.region_corner_a = g.region_corner_b = geometry->to_rf(point);
            g.region_select = true;
        }
        return;
    }
    const dicom_services* importer = installed_dicom_services();
    // DICOM data counts as 8-bit only if the importer says so; without an importer it does not.
    const bool eight_bit =
        !res->buf_dicom->read() || (importer && importer->last_sample_kind() == dicom_sample_kind::eight_bit);
    const bool mask = g.mask_mode || (res->buf_frames->read() >= 1 && !res->buf_rf->read() && eight_bit);
    if (mask && contour_hooks.mask_press) {
        // Set before the hook runs and kept afterwards, so later presses continue masking whatever
        // the buffer holds.
        g.mask_mode = true;
        contour_hooks.mask_press(event, point, leave);
    }
}

void review_mouse::end_region()
{
    if (res->rf_display->read() == strain_display)
        apply_rf_region();
    else
        apply_live_crop();
    state.gestures.region_select = false;
    port.request_repaint();
}

void review_mouse::apply_live_crop()
{
    const image_point a = state.gestures.region_corner_a, b = state.gestures.region_corner_b;
    // The region is rounded outwards and then limited to the buffer: corners at 10.4 and 99.2 give
    // columns 10 to 100, a width of 91.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y))));
    const int x1 = std::min(static_cast<int>(std::ceil(std::max(a.x, b.x))), static_cast<int>(res->buf_width->read()) - 1);
    const int y1 = std::min(static_cast<int>(std::ceil(std::max(a.y, b.y))), static_cast<int>(res->buf_height->read()) - 1);
    int origin_x = 0, origin_y = 0;
    // The test is on the difference of the corners, so columns 20 to 29 reset the crop, while 20
    // to 30 keep it with 11 columns.
    if (y1 - y0 < minimum_crop || x1 - x0 < minimum_crop) {
        res->buf_width->write_no_changeprocs(res->max_video_width->read());
        res->buf_height->write_no_changeprocs(res->max_video_height->read());
    } else {
        res->buf_width->write_no_changeprocs(x1 - x0 + 1);
        res->buf_height->write_no_changeprocs(y1 - y0 + 1);
        // The corners are relative to the picture now shown, which may already be a crop, so its
        // own offset is added: 10 inside a crop that starts at 50 becomes 60.
        origin_x = x0 + static_cast<int>(res->vid_xpos->read());
        origin_y = y0 + static_cast<int>(res->vid_ypos->read());
    }
    if (hooks.move_image_origin)
        hooks.move_image_origin(origin_x, origin_y);
    else
        base_res_t::make_pending_writes_happen();
}

// Turns the dragged corners into a vector and sample selection. The sample range is widened to
// whole pairs where needed, then limited to the data, and regions too small to be meant are
// replaced by zeros.
void review_mouse::apply_rf_region()
{
    const image_point a = state.gestures.region_corner_a, b = state.gestures.region_corner_b;
    const long x0 = static_cast<long>(std::floor(std::min(a.x, b.x)));
    const long x1 = static_cast<long>(std::ceil(std::max(a.x, b.x)));
    const long y0 = static_cast<long>(std::floor(std::min(a.y, b.y)));
    const long y1 = static_cast<long>(std::ceil(std::max(a.y, b.y)));
    const long samples = res->rf_samples->read(), vectors = res->rf_vectors->read();
    long s0 = std::max(0L, y0), s1 = y1;
    const probe_rate_block* block = rf_probe.rate_block(static_cast<int>(res->rf_freq->read()));
    if (block && block->filter_length == 0) {
        // Without a filter the samples are taken in pairs.
        s0 -= s0 % 2;
        // Makes the last index odd, so that with an even start the count is even: samples 41 to
        // 100 become 40 to 103, which is 64 samples. The limit below must come afterwards, since
        // this can run past the data.
        s1 = s1 - s1 % 2 + 3;
    }
    s1 = std::min(s1, samples - 1);
    const long c1 = std::min(x1, vectors - 1), c0 = std::max(0L, x0);
    // The region must span more than a tenth in both directions: with 2000 samples the difference
    // has to exceed 200. A plain click fails this and writes zeros.
    const bool large = (s1 - s0) * 10 > samples && (c1 - c0) * 10 > vectors;
    res->rf_select_vector->write_no_changeprocs(large ? c0 : 0);
    res->rf_select_vectors->write_no_changeprocs(large ? c1 - c0 + 1 : 0);
    res->rf_select_sample->write_no_changeprocs(large ? s0 : 0);
    // Only this last write runs the change procedures, so they find all four values already set.
    res->rf_select_samples->write(large ? s1 - s0 + 1 : 0);
}

void review_mouse::thickness_step(const image_point& point)
{
    const image_point anchor = state.gestures.thickness_anchor;
    thickness_request request;
    request.frame = static_cast<int>(res->buf_current_frame->read());
    request.point = {anchor.x, anchor.y, 0.0};
    // A third of the line length, in pixels: 3.0 at a scale of 0.02 gives 50, so drags under 50
    // pixels tilt the line out of the image plane.
    double tilt_length = res->thickness_line->read() / res->xscale->read() / 3.0;
    if (!std::isfinite(tilt_length))  // a pixel size of 0 would make every direction NaN
        tilt_length = 0.0;
    request.direction = thickness_direction(anchor, point, tilt_length);
    request.in_frame = res->thickness_in_frame->read();
    request.inner_layer = res->thickness_inner_layer->read();
    request.outer_layer = res->thickness_outer_layer->read();
    thickness* measurement = res->thickness->read();
    if (!measurement)
        return;
    measure_thickness(*measurement, request);
    // An invalid measurement is not announced, so the display is redrawn only for a usable result.
    if (measurement->valid)
        res->redisplay_thickness->write();
}

void review_mouse::pan_step(const mouse_input& event)
{
    review_gestures& g = state.gestures;
    const view_frame& frame = state.frame;
    struct axis {
        scroll_orientation orientation;
        int window;
        // A reference into the gestures, so that the assignment at the end of the loop moves the
        // stored baseline and not a copy.
        int& press;
        double zoom;
    };
    for (axis a : {axis{scroll_orientation::horizontal, event.window_x, g.press_window_x, frame.zoom_x},
                   axis{scroll_orientation::vertical, event.window_y, g.press_window_y, frame.zoom_y}}) {
        const scroll_bar_state bar = port.scroll_bar(a.orientation);
        if (bar.range <= 1)
            continue;
        double d = a.window - a.press;
        // Above zoom 1 the mouse movement is divided by the zoom before it is applied to the bar:
        // 3 window pixels at zoom 4 give 0.75, rounded to 1.
        if (a.zoom > 1.0)
            d = std::round(d / a.zoom);
        // The baseline is left alone here, so movements too small to scroll add up until they make
        // a whole step.
        if (d == 0.0)
            continue;
        // Subtracted so that the image follows the mouse; the last position is the range less the
        // thumb.
        const int position = std::clamp(bar.position - static_cast<int>(d), 0, std::max(0, bar.range - bar.thumb));
        state.frame.scroll(a.orientation, scroll_event_kind::thumb_track, position);
        a.press = a.window;
    }
}

void review_mouse::start_zoom(const mouse_input& event)
{
    review_gestures& g = state.gestures;
    g.press_window_x = event.window_x;
    // Stored through zoom_row, and the later steps convert their rows likewise, so both agree when
    // the image is inverted.
    g.press_window_y = zoom_row(event.window_y);
    g.press_scroll_x = state.frame.scroll_x;
    g.press_scroll_y = state.frame.scroll_y;
    g.press_zoom = res->review_zoom->read();
}

// Scales the position of the press within the zoomed image and moves it under the given window
// position, as far as the clamping allows. With scroll 100, a press at 200 and twice the zoom, it
// becomes 600, so the scroll is 400 for a mouse still at 200.
void review_mouse::zoom_about_press(double zoom, int window_x, int window_row)
{
    const review_gestures& g = state.gestures;
    view_frame& frame = state.frame;
    // Written as a negated test so that a NaN zoom is turned away together with 0 and negative
    // ones.
    if (!(g.press_zoom > 0.0))
        return;
    const double factor = zoom / g.press_zoom;
    frame.scroll_x = clamped_scroll((g.press_scroll_x + g.press_window_x) * factor - window_x, frame.zoomed_width,
                                    frame.client_width);
    frame.scroll_y = clamped_scroll((g.press_scroll_y + g.press_window_y) * factor - window_row,
                                    frame.zoomed_height, frame.client_height);
    res->review_zoom->write(zoom);
}

// Only horizontal movement counts. Dragging 100 pixels right doubles the zoom at the press and 100
// left halves it; the divisor is at least 1, so the zoom stays positive.
void review_mouse::drag_zoom_step(const mouse_input& event)
{
    const review_gestures& g = state.gestures;
    const double d = (g.press_window_x - event.window_x) / 100.0;
    const double zoom = d < 0.0 ? (1.0 - d) * g.press_zoom : g.press_zoom / (1.0 + d);
    if (zoom != res->review_zoom->read())
        zoom_about_press(zoom, event.window_x, zoom_row(event.window_y));
}

void review_mouse::end_drag_zoom(const mouse_input& event)
{
    const review_gestures& g = state.gestures;
    // A release exactly where the press was counts as a click and fits the image. This comes
    // before the locked zooms are copied, so that they receive the fitted value.
    if (event.window_x == g.press_window_x && zoom_row(event.window_y) == g.press_window_y)
        zoom_to_fit();
    copy_locked_zoom();
    state.gestures.zoom_drag = false;
}

// Takes the smaller of the two ratios so that the whole image fits: 800 by 600 for a 400 by 400
// image of aspect 1 gives 2 and 1.5, hence 1.5.
void review_mouse::zoom_to_fit()
{
    view_frame& frame = state.frame;
    const double cw = frame.client_width, ch = frame.client_height;
    const double width = frame.image_width, height = frame.image_height * frame.aspect();
    const double zx = cw / width, zy = ch / height;
    double zoom = zx > zy ? zy : zx;
    // The pair goes side by side when the window is relatively wider than the image, otherwise one
    // above the other. In the example the doubled width allows only 800 / 800, so the zoom is 1.
    // The layout chosen here also decides which axis place_on_dual_image splits.
    if (view_frame::dual_display()) {
        frame.side_by_side = zx > zy;
        zoom = frame.side_by_side ? std::min(zy, cw / (2.0 * width)) : std::min(zx, ch / (2.0 * height));
    }
    res->review_zoom->write(zoom);
}

void review_mouse::wheel_zoom(const mouse_input& event)
{
    // A zero delta or an extreme ratio would divide by zero or flip the zoom's sign.
    if (event.wheel_delta == 0)
        return;
    // Each wheel turn takes a fresh baseline at the mouse, and no gesture flag is set, so nothing
    // has to be ended.
    start_zoom(event);
    const double r = std::clamp(static_cast<double>(event.wheel_rotation) * res->scroll_zoom->read() /
                                    (static_cast<double>(event.wheel_delta) * 100.0),
                                -0.9, 0.9);
    const double press_zoom = state.gestures.press_zoom;
    // The two directions are inverses: with r at 0.1 one turn divides by 0.9, and the opposite
    // turn multiplies by 0.9 and returns to the same zoom. The lower bound keeps repeated turns
    // from reaching 0.
    const double zoom = std::max(1e-4, event.wheel_rotation < 0 ? (1.0 + r) * press_zoom : press_zoom / (1.0 - r));
    zoom_about_press(zoom, event.window_x, zoom_row(event.window_y));
    copy_locked_zoom();
}

void review_mouse::place_calipers(const image_point& point)
{
    calipers_t calipers = res->calipers->read();
    // Presses alternate between the two points. A press with both set, or with calipers belonging
    // to another view, begins a new pair and drops the old second point.
    if (calipers.view == 0 && calipers.first_set && !calipers.second_set) {
        calipers.second_x = point.x;
        calipers.second_y = point.y;
        calipers.second_set = true;
    } else {
        calipers.first_x = point.x;
        calipers.first_y = point.y;
        calipers.first_set = true;
        calipers.second_set = false;
        calipers.view = 0;
    }
    res->calipers->write(calipers);
}
