// The outline view's mouse: the button overrides, the wheel, turning, panning and zooming by
// drag, window points to world points and contour selection by OpenGL picking.
#include "outline/outline_canvas.h"

#include "app/main_frame.h"
#include "outline/model_moves.h"
#include "outline/mouse_zoom.h"
#include "outline/object_lookup.h"
#include "outline/selection_hits.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "views/tool_selection.h"

#include <wx/dcclient.h>
#include <wx/log.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

// The tool to restore when a button override ends (previous tool + 1), -1 without one.
int saved_tool = -1;

// Without a main frame the result is -1, the same value that means "no override" in saved_tool, so
// a failed switch leaves nothing to restore.
int select_tool(long n)
{
    return main_frame_ptr ? main_frame_ptr->select_tool(static_cast<int>(n)) : -1;
}

// Counted in GLuint entries, not in hits. A hit takes three entries plus one per name, so a
// contour with its frame, object and contour names uses 6 and the buffer holds 10000 of them.
constexpr std::size_t selection_buffer_size = 60000;

contour_object* objects_list()
{
    return res->object->read();
}

using outline_lookup::entry_of;

long selectable_objects()
{
    return outline_lookup::objects_in_use();
}

} // namespace

void outline_canvas::OnMouse(wxMouseEvent& event)
{
    const bool pressed = event.ButtonDown();
    // Leaving the window counts as a release, so a drag or an override does not stay active when
    // the button comes up elsewhere.
    const bool released = event.ButtonUp() || event.Leaving();
    // The tool is put back before the release is passed on. out_buttonrelease_event therefore
    // picks its branch by the drag in progress and not by the current tool.
    if (released && saved_tool != -1) {
        select_tool(saved_tool);
        saved_tool = -1;
    }
    // The override has to be selected before the press is handled below, as the handler reads the
    // tool again. While one is active a second button does not replace saved_tool, or the original
    // tool would be lost.
    if (pressed && saved_tool == -1) {
        if (event.RightDown())
            saved_tool = select_tool(res->mouse_right_override->read());
        else if (event.MiddleDown())
            saved_tool = select_tool(res->mouse_middle_override->read());
    }
    if (event.Entering() && FindFocus() != this)
        SetFocus();
    if (pressed)
        out_buttonpress_event(event);
    if (released)
        out_buttonrelease_event(event);
    if (event.Dragging())
        out_motion_event(event);
    if (event.GetEventType() == wxEVT_MOUSEWHEEL && event.GetWheelRotation() != 0)
        wheel_turned(event);
}

// A scroll range of 1 or less counts as nothing to scroll. One scrollable direction is enough
// here; pan_by_drag tests each direction again by itself.
bool outline_canvas::can_scroll() const
{
    return GetScrollRange(wxHORIZONTAL) > 1 || GetScrollRange(wxVERTICAL) > 1;
}

// Turns a press into one drag state, chosen by the tool, the button and the modifier keys. The
// editing tools return early because the editor gets the position in press and keeps track of its
// own gesture.
void outline_canvas::out_buttonpress_event(const wxMouseEvent& event)
{
    const long tool = res->tool->read();
    const edit_press press{event.GetX(), event.GetY(),
                           event.ControlDown() || event.ShiftDown() || event.AltDown() || event.MetaDown()};
    switch (tool) {
    case tool_drag:
        // Control turns the drag towards the model on the fitting page alone; elsewhere it is
        // ignored and the view turns as usual.
        if (event.ControlDown() && res->current_task_page->read() == fit_model_task_page)
            moving_model = true;
        else if (event.LeftDown() || event.MiddleDown() || (event.RightDown() && can_scroll()))
            rotating = true;
        else
            return;
        break;
    case tool_drag_zoom:
        if (event.ShiftDown())
            changing_angle = true;
        else {
            zooming = true;
            // Zoom drags are computed from the zoom at the press, so this value must stay fixed
            // until the release.
            drag_start_zoom = zoom_factor;
        }
        break;
    case tool_mark: editor.mark_press(press); return;
    case tool_draw: editor.draw_press(press); return;
    case tool_measure: editor.measure_press(press); return;
    case tool_erase: editor.erase_press(press); return;
    default: return;
    }
    // Turning, panning and moving the model advance this position with each motion. Zoom and angle
    // drags leave it at the place of the press, which finish_zoom_drag needs to recognise a plain
    // click.
    mouse_x = event.GetX();
    mouse_y = event.GetY();
}

// Passes the motion to the drag that is under way, view drags before the editor's. The first three
// cases work on the step since the last event; motion without an active drag does nothing.
void outline_canvas::out_motion_event(const wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    if (rotating) {
        // The buttons are read anew on each motion, so pressing the right button during a turn
        // changes it into a pan. The middle button alone turns about the viewing axis.
        if (event.RightIsDown())
            pan_by_drag(x - mouse_x, y - mouse_y);
        else
            turn_by_drag(x - mouse_x, y - mouse_y, event.MiddleIsDown() && !event.LeftIsDown());
        mouse_x = x;
        mouse_y = y;
    } else if (moving_model) {
        move_model(x - mouse_x, y - mouse_y, event);
        mouse_x = x;
        mouse_y = y;
    } else if (zooming) {
        // The tool is checked on each step, so nothing more is written once another tool has been
        // chosen during the drag.
        if (res->tool->read() == tool_drag_zoom)
            res->outline_zoom->write(drag_zoom(drag_start_zoom, mouse_x, x));
    } else if (changing_angle) {
        if (res->tool->read() == tool_drag_zoom)
            res->outline_view_angle->write(drag_view_angle(view_angle, mouse_x, x));
    } else if (editor.selecting()) {
        editor.selection_step(x, y);
    } else if (editor.dragging_landmark()) {
        editor.landmark_drag_step(x, y);
    } else if (editor.drawing_curve()) {
        editor.curve_vertex_drag_step(x, y);
    }
}

void outline_canvas::out_buttonrelease_event(const wxMouseEvent& event)
{
    if (rotating) {
        rotating = false;
    } else if (moving_model) {
        moving_model = false;
    } else if (zooming) {
        finish_zoom_drag(event);
    } else if (changing_angle) {
        changing_angle = false;
    } else if (editor.selecting()) {
        // The editor is told false when the pointer left the window, which separates a real
        // release from an interrupted selection.
        editor.selection_end(!event.Leaving());
    } else if (editor.dragging_landmark()) {
        editor.landmark_drop();
    } else if (editor.drawing_curve()) {
        editor.curve_vertex_drop();
    }
}

// The fitted model turns about its own centre in screen axes, or slides across the screen.
void outline_canvas::move_model(int dx, int dy, const wxMouseEvent& event)
{
    const shape_model_access& model = installed_shape_model_access();
    mtx registration;
    point3 centroid;
    // The access functions may be unset and the read may fail; in either case the drag does
    // nothing. registration and centroid are filled by the last of these tests, so its position
    // matters.
    if (!model.read || !model.set_scaled_registration || !model.read(registration, centroid))
        return;
    const model_drag_button button = event.LeftIsDown()     ? model_drag_button::left
                                     : event.MiddleIsDown() ? model_drag_button::middle
                                                            : model_drag_button::right;
    const mtx step = model_drag_step(dx, dy, button, res->xscale->read(), zoom_factor);
    // A drag changes the registration and passes a factor of 1.0. scale_model does the reverse: it
    // hands back the registration as read and varies the factor.
    model.set_scaled_registration(moved_registration(registration, centroid, camera, step), 1.0);
}

void outline_canvas::scale_model(const wxMouseEvent& event)
{
    const shape_model_access& model = installed_shape_model_access();
    mtx registration;
    point3 centroid;
    if (model.read && model.set_scaled_registration && model.read(registration, centroid))
        model.set_scaled_registration(registration,
                                      model_wheel_factor(event.GetWheelRotation(), event.GetWheelDelta()));
}

// A click without motion fits the scene; the zoom then goes to the views whose zoom is locked.
void outline_canvas::finish_zoom_drag(const wxMouseEvent& event)
{
    if (res->tool->read() == tool_drag_zoom) {
        if (std::abs(event.GetX() - mouse_x) + std::abs(event.GetY() - mouse_y) == 0) {
            // The old size must be taken before fit replaces it, because the zoom below divides by
            // it. With a client area of 800 by 600, a scale of 0.5 and a size of 100 the quotients
            // are 4 and 3, and the smaller one is written.
            const double previous_size = fitted.size;
            fitted = extent.fit(1.0);
            cog = fitted.cog;
            const wxSize client = GetClientSize();
            const double xscale = res->xscale->read();
            res->outline_zoom->write(std::min(client.x * xscale / previous_size, client.y * xscale / previous_size));
        }
        // Runs after a drag as well as after a click. The other views get the zoom here once, at
        // the end, and not on each step of the motion.
        copy_locked_zoom(res->outline_zoom->read());
    }
    zooming = false;
    update_scrollbars(client_width, client_height);
}

void outline_canvas::copy_locked_zoom(double zoom)
{
    if (!res->lock_zoom->read())
        return;
    res->centre_zoom->write(zoom);
    res->corner_zoom->write(zoom);
    res->review_zoom->write(zoom);
}

// Shift is tested first and wins over Control. The view angle and the model's scale belong to this
// view alone, so just the last branch reaches copy_locked_zoom.
void outline_canvas::wheel_turned(const wxMouseEvent& event)
{
    const int rotation = event.GetWheelRotation();
    const double scroll_zoom = static_cast<double>(res->scroll_zoom->read());
    if (event.ShiftDown()) {
        res->outline_view_angle->write(wheel_view_angle(view_angle, scroll_zoom, rotation, event.GetWheelDelta()));
        return;
    }
    if (event.ControlDown() && res->current_task_page->read() == fit_model_task_page) {
        scale_model(event);
        return;
    }
    const double zoom = wheel_zoom(res->outline_zoom->read(), scroll_zoom, rotation, event.GetWheelDelta());
    res->outline_zoom->write(zoom);
    copy_locked_zoom(zoom);
}

// One degree per pixel about the axis across the motion, or about the viewing axis, about cog.
void outline_canvas::turn_by_drag(int dx, int dy, bool about_view_axis)
{
    const drag_turn turn = left_drag_turn(dx, dy);
    // Motion to the right and motion downwards both count as positive about the viewing axis: dx =
    // 3 and dy = -1 turn by 2 degrees, while 5 and -5 cancel out and end below.
    const double degrees = about_view_axis ? dx + dy : turn.degrees;
    if (degrees == 0)
        return;
    SetCurrent(*context);
    glMatrixMode(GL_MODELVIEW);
    // The modelview stack serves as a calculator here. Push and pop keep the current matrix as it
    // was, and the product is read back before the pop.
    glPushMatrix();
    glLoadIdentity();
    // Moves cog, which lies at -camera_distance on the viewing axis, to the origin for the
    // rotation and back again afterwards. The camera is multiplied last, so the rotation acts in
    // screen axes and not in those of the model.
    glTranslated(0, 0, -camera_distance);
    if (about_view_axis)
        glRotated(degrees, 0, 0, 1);
    else
        glRotated(degrees, turn.axis_x, turn.axis_y, 0);
    glTranslated(0, 0, camera_distance);
    glMultMatrixd(camera);
    GLdouble turned[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, turned);
    glPopMatrix();
    // The first and third rows of the result are the new right and front directions. Normalising
    // them keeps rounding errors from building up over many small steps, and build_modelview has
    // to follow to bring the camera in line with them.
    view.right = point3_unit({turned[0], turned[4], turned[8]});
    view.front = point3_unit({turned[2], turned[6], turned[10]});
    build_modelview();
    Refresh(true);
}

// The right button pans a view that can scroll, through the scroll handler.
void outline_canvas::pan_by_drag(int dx, int dy)
{
    const std::pair<int, int> steps[] = {{wxHORIZONTAL, dx}, {wxVERTICAL, dy}};
    for (auto [orientation, step] : steps) {
        if (GetScrollRange(orientation) <= 1)
            continue;
        // The step is subtracted so that the content follows the hand: dragging 5 pixels to the
        // right takes a scroll position of 40 to 35.
        const int p = static_cast<int>(std::lround(static_cast<double>(GetScrollPos(orientation)) - step));
        if (p == 0)
            continue;
        wxScrollWinEvent scroll(wxEVT_SCROLLWIN_THUMBTRACK, p, orientation);
        OnScrollWin(scroll);
    }
}

// Turns a window pixel into a world point and returns false, with out untouched, when that fails.
// The depth is a window depth from 0 to 1, or -1 to use what is drawn under the pixel.
bool outline_canvas::click_to_world(point3& out, int x, int y, double depth)
{
    wxClientDC dc(this);
    if (!dc.IsOk()) {
        wxLogDebug("DC not OK in outline_canvas motion");
        return false;
    }
    SetCurrent(*context);
    GLint viewport[4] = {0, 0, client_width, client_height};
    // OpenGL counts rows from the bottom: in a window 400 high, y = 0 becomes row 399.
    const int row = client_height - y - 1;
    if (depth == -1.0) {
        GLfloat read = 0;
        glReadBuffer(GL_BACK);
        glReadPixels(x, row, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &read);
        // A cleared depth buffer normally reads 1, so the pixel shows background and there is no
        // surface point to return.
        if (read <= 0 || read >= 1)
            return false;
        depth = read;
    }
    GLdouble wx = 0, wy = 0, wz = 0;
    if (gluUnProject(x, row, depth, camera, projection, viewport, &wx, &wy, &wz) != GL_TRUE)
        return false;
    // The camera matrix is relative to cog, so cog has to be added to get world coordinates.
    out = {wx + cog.x, wy + cog.y, wz + cog.z};
    return true;
}

// Resolves a key to its contour and checks each index against the current data, so a key that
// outlived its object or contour gives null. The pointer leads into the entry's vector and is
// valid until that vector changes.
contour* outline_canvas::find_selected(const selected_contour& key) const
{
    contour_object* objects = objects_list();
    if (!objects || key.object < 0 || key.object >= selectable_objects())
        return nullptr;
    frame_contours* entry = entry_of(objects[key.object], key.frame);
    if (!entry || key.index < 0 || key.index >= static_cast<std::int32_t>(entry->contours.size()))
        return nullptr;
    return &entry->contours[key.index];
}

// Draws the contours in OpenGL's selection mode and adds those hit to the editor's selection.
// Without a second corner it tests a small square around the point. The result is true just when
// something new was added.
bool outline_canvas::select_object(int x, int y, int x2, int y2)
{
    wxClientDC dc(this);
    if (!dc.IsOk()) {
        wxLogDebug("DC not OK in outline_canvas motion");
        return false;
    }
    contour_object* objects = objects_list();
    if (!objects || !frame_buffer)
        return false;
    SetCurrent(*context);
    std::vector<GLuint> buffer(selection_buffer_size);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    GLint viewport[4] = {0, 0, client_width, client_height};
    const double e = static_cast<double>(res->mouse_sensitivity->read());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (x2 == -1 || y2 == -1)
        gluPickMatrix(x, client_height - y - 1, e, e, viewport);
    else
        gluPickMatrix((x + x2) / 2.0, client_height - (y + y2) / 2 - 1, std::abs(x - x2) + e, std::abs(y - y2) + e,
                      viewport);
    glMultMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadMatrixd(camera);
    glPushMatrix();
    glTranslated(-cog.x, -cog.y, -cog.z);
    const double sx = res->xscale->read(), sy = res->yscale->read();
    const long stored = std::min<long>(res->buf_frames->read(), static_cast<long>(frame_buffer->positions.size()));
    for (long f = 0; f < stored; ++f) {
        const pose_t* pose = frame_buffer->positions[f].pose();
        if (!pose)
            continue;
        // Frames are named from 1, so that 0 remains for hits outside a frame; the loop over the
        // hits skips 0 and subtracts 1 again. The pushed 0 that follows is a slot which the next
        // glLoadName overwrites.
        glLoadName(static_cast<GLuint>(f + 1));
        glPushName(0);
        glPushMatrix();
        apply_pose(*pose);
        glCallList(calibration_list);
        // With see_draw at 0 the loop never starts, so hidden contours cannot be picked. Objects
        // that have a surface are passed over as well.
        for (long k = 0; res->see_draw->read() != 0 && k < selectable_objects(); ++k) {
            if (res->surface(static_cast<int>(k))->read())
                continue;
            glLoadName(static_cast<GLuint>(k));
            glPushName(0);
            if (frame_contours* entry = entry_of(objects[k], f))
                for (std::size_t m = 0; m < entry->contours.size(); ++m) {
                    contour& outline = entry->contours[m];
                    const selected_contour key{static_cast<std::int32_t>(k), static_cast<std::int32_t>(f),
                                               static_cast<std::int32_t>(m)};
                    if (outline.points.empty() || std::find(editor.selection().begin(), editor.selection().end(), key) != editor.selection().end())
                        continue;
                    // The concavities of each candidate are dropped here and measured again below
                    // just for the contours that get chosen.
                    outline.concavity.clear();
                    glLoadName(static_cast<GLuint>(m));
                    glBegin(outline.closed ? GL_LINE_LOOP : GL_LINE_STRIP);
                    for (const point2& p : outline.points)
                        glVertex2d(p.x * sx, p.y * sy);
                    glEnd();
                }
            glPopName();
        }
        glPopName();
        glPopMatrix();
    }
    glPopMatrix();
    // Leaving selection mode yields the number of hits, or -1 if the buffer overflowed. The
    // projection still holds the pick matrix at this point, so set_projection must follow before
    // anything is drawn.
    const int hits = glRenderMode(GL_RENDER);
    set_projection();
    bool added = false;
    for (const contour_hit& hit : read_contour_hits(buffer.data(), buffer.size(), hits)) {
        const selected_contour key{static_cast<std::int32_t>(hit.object), static_cast<std::int32_t>(hit.frame) - 1,
                                   static_cast<std::int32_t>(hit.contour)};
        // The selection is searched again for each hit because it grows inside this loop; a
        // contour reported twice is thus added once.
        if (hit.frame == 0 || key.frame >= res->buf_frames->read() ||
            std::find(editor.selection().begin(), editor.selection().end(), key) != editor.selection().end())
            continue;
        if (contour* chosen = find_selected(key)) {
            editor.selection().push_back(key);
            chosen->measure_concavities();
            added = true;
        }
    }
    return added;
}
