// The mouse of the centre and corner views: tool overrides, drag and wheel zoom with zoom to
// fit, panning, tilting through a thick reslice's slice stack, landmarks placed, dragged and
// erased on the plane, and calipers.
#include "views/reslice_canvas.h"

#include "app/main_frame.h"
#include "reslice/reslice_info.h"
#include "resources/resource_record.h"
#include "views/calipers.h"
#include "views/reslice_mouse_rules.h"
#include "views/reslice_overlay_geometry.h"
#include "views/reslice_view_hooks.h"
#include "views/review_landmark_tools.h"
#include "views/review_page_values.h"
#include "views/tool_selection.h"

#include <cmath>
#include <cstdlib>

namespace {

// While this task page is open and a spine part is picked, mark_press stores a spine landmark
// instead of a plain 3D one.
constexpr long spine_task_page = 13;

// start_tool_override keeps the result as the tool to go back to. Without a main frame it is -1,
// which means that no override is active.
int select_tool(long tool)
{
    return main_frame_ptr ? main_frame_ptr->select_tool(static_cast<int>(tool)) : -1;
}

// Leaving the window counts as a release, because a button let go outside might not be reported
// here and the drag would then never end.
bool ends_gesture(const wxMouseEvent& event)
{
    return event.ButtonUp() || event.Leaving();
}

} // namespace

// Dispatches by the drag flags before looking at the tool, so a gesture is finished by the handler
// that began it even if the tool has changed meanwhile. press_tool is reached only when no drag
// flag is set, and it sets at most one, so the drags exclude each other.
void reslice_canvas::OnMouse(wxMouseEvent& event)
{
    if (!shown)
        return;
    // The drag flags are untouched by this, so the same release still reaches the drag handler
    // below.
    if (ends_gesture(event))
        end_tool_override(event);
    // Comes before press_tool, which reads the current tool and has to find the override. A second
    // button pressed during an override starts no other, or the tool to restore would be lost.
    if (event.ButtonDown() && override_restore_tool == -1)
        start_tool_override(event);
    // Takes the keyboard focus so that the arrow keys act on the view under the pointer.
    if (event.Entering() && !HasFocus())
        SetFocus();
    const auto [x, y] = image_point_at(event.GetX(), event.GetY());
    if (zoom_drag)
        drag_zoom_event(event);
    else if (landmark_drag)
        landmark_drag_event(event, x, y);
    else if (scroll_drag)
        pan_event(event);
    else if (tilt_drag)
        tilt_event(event);
    else if (event.ButtonDown())
        press_tool(event);
    else if (!event.ButtonUp() && event.GetWheelRotation() != 0)
        wheel_zoom_event(event);
}

bool reslice_canvas::end_tool_override(const wxMouseEvent&)
{
    if (override_restore_tool == -1)
        return false;
    select_tool(override_restore_tool);
    override_restore_tool = -1;
    return true;
}

// A setting of 0 means that the button has no override. The left button has none at all.
void reslice_canvas::start_tool_override(const wxMouseEvent& event)
{
    if (event.MiddleDown() && res->mouse_middle_override->read() != 0)
        override_restore_tool = select_tool(res->mouse_middle_override->read());
    else if (event.RightDown() && res->mouse_right_override->read() != 0)
        override_restore_tool = select_tool(res->mouse_right_override->read());
}

void reslice_canvas::press_tool(const wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    const auto [image_x, image_y] = image_point_at(x, y);
    switch (res->tool->read()) {
    // With the drag tool the right button pans, and other buttons tilt, provided there is a slice
    // stack to tilt through.
    case tool_drag:
        press_window_point[0] = x;
        press_window_point[1] = y;
        if (event.RightDown()) {
            scroll_drag = true;
        } else if (tilt_stack_entry() != -1) {
            // For a tilt this holds the window point of the press, not a scroll. tilt_event moves
            // press_window_point along as it goes but measures the slice from this fixed point.
            press_scroll[0] = x;
            press_scroll[1] = y;
            tilt_drag = true;
        }
        break;
    case tool_mark:
        if (marks_allowed())
            mark_press(image_x, image_y);
        break;
    case tool_measure:
        place_calipers(image_x, image_y);
        break;
    case tool_erase:
        if (marks_allowed())
            erase_press(image_x, image_y);
        break;
    // Scroll and zoom are stored as they were at the press, since each move works out the zoom
    // afresh from them and rounding errors do not add up.
    case tool_drag_zoom:
        press_window_point[0] = x;
        press_window_point[1] = y;
        press_scroll[0] = view.scroll_x;
        press_scroll[1] = view.scroll_y;
        press_zoom = role.zoom_resource->read();
        zoom_drag = true;
        break;
    default: break;
    }
}

// The reverse of window_point for mouse positions, which already count y from the top and need no
// flip. With origin (100, 50) and zoom 2, window position (100, 60) is image point (150, 80). The
// origin is that of the last render.
std::pair<double, double> reslice_canvas::image_point_at(int x, int y) const
{
    return {x / view.zoom_x + origin_x, y / view.zoom_x + origin_y};
}

// The test for an entry matters beyond the tool itself: picked_landmark uses entry as an index
// without checking it.
bool reslice_canvas::marks_allowed() const
{
    return res->see_mark->read() != 0 && !panorama && entry != no_shown_entry;
}

// Returns the first landmark in list order that is close enough, not the nearest one, or -1. The
// radius is given in window pixels and divided by the zoom, so it feels the same at each zoom: 10
// at zoom 2 is 5 image pixels. The z of the converted point is tested against the slab around the
// plane, and landmarks that belong to a frame are passed over.
long reslice_canvas::picked_landmark(double x, double y) const
{
    const landmarks* list = res->landmarks->read();
    if (!list)
        return -1;
    const double radius = static_cast<double>(res->mouse_sensitivity->read()) / view.zoom_x;
    const double slab = landmark_tolerance(res->reslice->read()[entry].thickness, res->xscale->read());
    for (std::size_t i = 0; i < list->entries.size(); ++i) {
        const landmark& mark = list->entries[i];
        if (mark.type == landmark_in_frame)
            continue;
        const point3 world{mark.position[0], mark.position[1], mark.position[2]};
        point3 pixel;
        if (!to_pixels(&world, &pixel, 1))
            return -1;
        if (std::fabs(pixel.z) < slab && std::hypot(pixel.x - x, pixel.y - y) < radius)
            return static_cast<long>(i);
    }
    return -1;
}

// Snapping comes before the conversion so that the world point is that of the snapped position.
// The frame may be set even when the result is false, so callers use it only on success.
bool reslice_canvas::plane_point(double x, double y, point3& world, int& frame) const
{
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    frame = -1;
    if (res->snap_landmarks->read() && hooks.snap_to_frame)
        frame = hooks.snap_to_frame(entry, x, y);
    return hooks.pixel_to_world && hooks.pixel_to_world(entry, x, y, 0.0, world);
}

// A press on an existing landmark starts a drag and adds nothing; elsewhere it places a new one.
// The record is copied along with its index so that a later change to the list can be noticed.
void reslice_canvas::mark_press(double x, double y)
{
    landmarks* list = res->landmarks->read();
    if (!list)
        return;
    if (const long hit = picked_landmark(x, y); hit >= 0) {
        landmark_drag = true;
        dragged_landmark = static_cast<std::size_t>(hit);
        dragged_record = list->entries[dragged_landmark];
        landmark_drag_point[0] = x;
        landmark_drag_point[1] = y;
        return;
    }
    point3 world;
    int frame = -1;
    if (!plane_point(x, y, world, frame))
        return;
    const landmarks::point position{world.x, world.y, world.z};
    if (res->current_task_page->read() == spine_task_page && page_values.spine_pick_part >= 0)
        list->set_spine_landmark(position, page_values.spine_pick_part, page_values.spine_pick_vertebra);
    else
        list->add_landmark(position, landmark_3d);
    // A landmark snapped to a frame line also makes that frame the current one; both changes are
    // committed together below.
    if (frame >= 0)
        res->buf_current_frame->write(frame);
    res->landmark->write();
    base_res_t::make_pending_writes_happen();
}

void reslice_canvas::erase_press(double x, double y)
{
    landmarks* list = res->landmarks->read();
    const long hit = picked_landmark(x, y);
    if (!list || hit < 0)
        return;
    // Copied before the erase, because the announcement needs the record after it has left the
    // list.
    const landmark removed = list->entries[static_cast<std::size_t>(hit)];
    list->entries.erase(list->entries.begin() + hit);
    announce_landmark_change(removed);
    base_res_t::make_pending_writes_happen();
}

// The index alone is not enough. If landmark 3 is being dragged and landmark 1 is removed, place 3
// holds what was number 4; the comparison with the record as pressed fails and the result is null.
landmark* reslice_canvas::dragged_record_in_list() const
{
    landmarks* list = res->landmarks->read();
    if (!landmark_drag || !list || dragged_landmark >= list->entries.size())
        return nullptr;
    landmark& mark = list->entries[dragged_landmark];
    return same_landmark(mark, dragged_record) ? &mark : nullptr;
}

void reslice_canvas::landmark_drag_event(const wxMouseEvent& event, double x, double y)
{
    // The list changed under the drag and the record is gone: the drag ends without a move.
    if (!dragged_record_in_list()) {
        landmark_drag = false;
        Refresh(false);
        return;
    }
    if (ends_gesture(event)) {
        end_landmark_drag(x, y);
        return;
    }
    if (!event.Dragging())
        return;
    // During the drag only the drag point moves; the record in the list keeps its old position
    // until the release.
    landmark_drag_point[0] = x;
    landmark_drag_point[1] = y;
    Refresh(false);
}

void reslice_canvas::end_landmark_drag(double x, double y)
{
    // Has to be looked up before the flag is cleared, since dragged_record_in_list returns null
    // when no drag is on.
    landmark* mark = dragged_record_in_list();
    landmark_drag = false;
    point3 world;
    int frame = -1;
    // Without a record or a world point the landmark stays where it was, and the repaint removes
    // the drag's trace.
    if (!mark || !plane_point(x, y, world, frame)) {
        Refresh(false);
        return;
    }
    mark->position = {world.x, world.y, world.z};
    if (frame >= 0)
        res->buf_current_frame->write(frame);
    announce_landmark_change(*mark);
    base_res_t::make_pending_writes_happen();
}

// The first press sets the first point, the second completes the pair, and a third starts a new
// pair. Calipers that belong to another view are replaced by a new first point here.
void reslice_canvas::place_calipers(double x, double y)
{
    calipers_t calipers = res->calipers->read();
    if (calipers.view == role.caliper_view && calipers.first_set && !calipers.second_set) {
        calipers.second_x = x;
        calipers.second_y = y;
        calipers.second_set = true;
    } else {
        calipers.first_x = x;
        calipers.first_y = y;
        calipers.first_set = true;
        calipers.second_set = false;
        calipers.view = role.caliper_view;
    }
    res->calipers->write(calipers);
    base_res_t::make_pending_writes_happen();
}

// The scroll is set before the zoom is written, because the commit runs settings_changed, which
// refits the viewport with the scroll it finds.
void reslice_canvas::zoom_about_press(double zoom, int x, int y)
{
    view.scroll_x = zoom_scroll(press_scroll[0], press_window_point[0], zoom, press_zoom, x, view.zoomed_width,
                                view.client_width);
    view.scroll_y = zoom_scroll(press_scroll[1], press_window_point[1], zoom, press_zoom, y, view.zoomed_height,
                                view.client_height);
    role.zoom_resource->write(zoom);
    base_res_t::make_pending_writes_happen();
}

// Each copy is committed before the next is written, in the order the role gives. All three
// pointers must be set, as none is tested.
void reslice_canvas::copy_locked_zoom(double_res_t* const (&copies)[3])
{
    if (!res->lock_zoom->read())
        return;
    const double zoom = role.zoom_resource->read();
    for (double_res_t* copy : copies) {
        copy->write(zoom);
        base_res_t::make_pending_writes_happen();
    }
}

// Only the horizontal distance from the press chooses the zoom; y serves just to keep the pressed
// point under the pointer. The other views follow once, at the end of the drag.
void reslice_canvas::drag_zoom_event(const wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    if (event.Dragging()) {
        const double zoom = view_drag_zoom(press_zoom, press_window_point[0], x);
        if (zoom != role.zoom_resource->read())
            zoom_about_press(zoom, x, y);
        return;
    }
    if (!ends_gesture(event))
        return;
    // Ending exactly where the press was counts as a click and fits the image to the window, even
    // if the pointer moved in between.
    if (x == press_window_point[0] && y == press_window_point[1]) {
        role.zoom_resource->write(fit_zoom(view.client_width, view.client_height, view.image_width, view.image_height));
        base_res_t::make_pending_writes_happen();
    }
    copy_locked_zoom(role.drag_lock_copies);
    zoom_drag = false;
}

// Treats the present pointer position, scroll and zoom as a press, so that zoom_about_press keeps
// the point under the pointer in place. The drag fields are free for this, as no wheel event gets
// here during a drag.
void reslice_canvas::wheel_zoom_event(const wxMouseEvent& event)
{
    press_window_point[0] = event.GetX();
    press_window_point[1] = event.GetY();
    press_scroll[0] = view.scroll_x;
    press_scroll[1] = view.scroll_y;
    press_zoom = role.zoom_resource->read();
    const std::optional<double> zoom =
        view_wheel_zoom(press_zoom, res->scroll_zoom->read(), event.GetWheelRotation(), event.GetWheelDelta());
    if (!zoom)
        return;
    zoom_about_press(*zoom, event.GetX(), event.GetY());
    copy_locked_zoom(role.wheel_lock_copies);
}

void reslice_canvas::pan_event(const wxMouseEvent& event)
{
    if (ends_gesture(event)) {
        scroll_drag = false;
        return;
    }
    if (!event.Dragging())
        return;
    const int position[2] = {event.GetX(), event.GetY()};
    const scroll_orientation axes[2] = {scroll_orientation::horizontal, scroll_orientation::vertical};
    for (int axis = 0; axis < 2; ++axis) {
        const scroll_bar_state bar = scroll_bar(axes[axis]);
        // A range of 1 or less means that there is nothing to scroll on this axis.
        if (bar.range <= 1)
            continue;
        int d = position[axis] - press_window_point[axis];
        // Above zoom 1 the pan is slowed by the zoom: at zoom 4, 10 pixels give 2.5, rounded to 3.
        // One pixel gives 0 and leaves the press point alone, so small moves add up until they
        // count.
        if (view.zoom_x > 1.0)
            d = static_cast<int>(std::lround(d / view.zoom_x));
        if (d == 0)
            continue;
        // Kept between 0 and range - thumb. With range 500, thumb 200 and position 290, a d of -30
        // asks for 320 and gets 300.
        const int target = std::max(0, std::min(bar.position - d, bar.range - bar.thumb));
        view.scroll(axes[axis], scroll_event_kind::thumb_track, target);
        press_window_point[axis] = position[axis];
    }
}

void reslice_canvas::tilt_event(const wxMouseEvent& event)
{
    if (ends_gesture(event)) {
        // Read before the reset below, so that a press without any tilt causes no repaint. Ending
        // the gesture brings back the flat image.
        const bool was_tilted = tilt_slice != -1;
        tilt_drag = tilt_vertical = tilt_horizontal = false;
        tilt_slice = -1;
        tilt_angle = 0.0;
        if (was_tilted)
            Refresh(false);
        return;
    }
    if (!event.Dragging())
        return;
    const int x = event.GetX(), y = event.GetY();
    const int dx = x - press_window_point[0], dy = y - press_window_point[1];
    // The direction is decided again after each 10 pixels of movement, measured from a point that
    // moves along. A move of (4, 12) tilts vertically; a tie such as (10, 10) counts as
    // horizontal.
    if (std::abs(dx) >= 10 || std::abs(dy) >= 10) {
        tilt_vertical = std::abs(dy) > std::abs(dx);
        tilt_horizontal = !tilt_vertical;
        press_window_point[0] = x;
        press_window_point[1] = y;
    }
    if (!tilt_vertical && !tilt_horizontal)
        return;
    // The slice depends on the distance from the original press: pressed at x = 200 and now at
    // 230, the offset is -30. A repaint follows only if that gives another slice.
    const tilt_choice choice = tilt_for(tilt_horizontal, tilt_horizontal ? press_scroll[0] - x : press_scroll[1] - y);
    if (choice.slice == tilt_slice)
        return;
    tilt_slice = choice.slice;
    tilt_angle = choice.angle;
    Refresh(false);
}

// Returns the first of the role's tilt entries that has an owner and an image for slice 0; entries
// of -1 are passed over.
int reslice_canvas::tilt_stack_entry() const
{
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    if (!hooks.image)
        return -1;
    for (int e : role.tilt_entries)
        if (e >= 0 && res->reslice->read()[e].owner && hooks.image(e, 0))
            return e;
    return -1;
}

const std::uint8_t* reslice_canvas::shown_reslice_image() const
{
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    if (!hooks.image)
        return nullptr;
    // Only the role's tilt entries are asked for a slice. Others pass -1, the value tilt_slice
    // itself has while nothing is tilted.
    const bool tilts = entry == role.tilt_entries[0] || entry == role.tilt_entries[1];
    return hooks.image(entry, tilts ? tilt_slice : -1);
}

// Shrinks the tilted axis about the image centre by the cosine of the angle, in radians. With
// width 400 and a cosine of 0.5, x = 300 moves to 0.5 * 100 + 200 = 250, while the centre at 200
// stays.
std::pair<double, double> reslice_canvas::tilted(double x, double y) const
{
    if (tilt_slice == -1)
        return {x, y};
    const double c = std::cos(tilt_angle);
    if (tilt_horizontal)
        x = c * (x - view.image_width / 2.0) + view.image_width / 2.0;
    if (tilt_vertical)
        y = c * (y - view.image_height / 2.0) + view.image_height / 2.0;
    return {x, y};
}
