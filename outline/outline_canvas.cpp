/*
 * Keeps a 3D view in step with shared resources, the scene's extent, the scroll bars and the
 * camera. Resource changes arrive at settings_changed(), which compares them with the view's own
 * copies, raises need-flags, refits the camera when asked and requests at most one repaint through
 * request_redraw(). Recorded data and live capture take separate branches there. Scrolling, keys
 * and dialogs change the camera directly and refresh. update_scrollbars() ties window size, scene
 * size and zoom together, and set_projection() turns the result into GL matrices. Painting and
 * picture saving both go through render().
 */
#include "outline/outline_canvas.h"

#include "app/gl_attributes.h"
#include "app/main_frame.h"
#include "outline/model_moves.h"
#include "outline/mouse_zoom.h"
#include "outline/outline_alerts.h"
#include "outline/outline_projection.h"
#include "outline/outline_scrolling.h"
#include "outline/tracker_volume.h"
#include "acquisition/vid_stat.h"
#include "positions/pos_stat.h"
#include "positions/vidpos_stat.h"
#include "reslice/reslice_info.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "surfaces/surface_interp.h"
#include "views/background_colour.h"
#include "views/review_canvas.h"
#include "views/review_state.h"
#include "views/tool_selection.h"
#include "views/view_picture_file.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <cmath>

wxBEGIN_EVENT_TABLE(outline_canvas, wxGLCanvas)
    EVT_PAINT(outline_canvas::OnPaint)
    EVT_SIZE(outline_canvas::OnSize)
    EVT_ERASE_BACKGROUND(outline_canvas::OnEraseBackground)
    EVT_KEY_DOWN(outline_canvas::OnKeyDown)
    EVT_SCROLLWIN(outline_canvas::OnScrollWin)
    EVT_MOUSE_EVENTS(outline_canvas::OnMouse)
wxEND_EVENT_TABLE()

namespace {

// Resources that call settings_changed() for the whole life of the view. A resource tested with
// has_changed() in the reactions below has to be listed here, or its change is not noticed until
// another one fires. The two capture events are left out because follow_live_capture() adds and
// removes them as following starts and stops.
std::vector<base_res_t*> outline_watch_list()
{
    std::vector<base_res_t*> list{
        res->buf_frames,   res->pos_rec,       res->buf_current_frame, res->buf_width,       res->buf_height,
        res->xscale,       res->yscale,        res->xtrans,            res->ytrans,          res->ztrans,
        res->azimuth,      res->elevation,     res->roll,              res->background,      res->outline_zoom,
        res->outline_view_angle, res->display_frame, res->display_cog, res->outline_clear,   res->outline_all,
        res->lock_zoom,    res->cmap_changed,  res->finding_location,  res->reslice_opacity, res->corrected_pos,
        res->corrected_pressure, res->redisplay_reslice0, res->redisplay_reslice1, res->redisplay_reslice2,
        res->redisplay_reslice3, res->redisplay_reslice4, res->toggle_live, res->position_source, res->flapping,
        res->pointer_source, res->rf_redraw,   res->dicom_redraw,      res->masked_data,     res->object_flag,
        res->cont,         res->fiducial,      res->landmark,          res->dividing_planes, res->alert_colour,
        res->see_draw,     res->see_mark,      res->see_ssm,           res->current_visual_page,
        res->redisplay_thickness, res->display_pixels, res->spine_disp_landmark_names, res->glut_font,
        res->curve_flag};
    // Surfaces are numbered resources rather than named ones, so they are appended by index.
    for (int i = 0; i < surface_resource_count; ++i)
        list.push_back(res->surface(i));
    return list;
}

bool any_changed(std::initializer_list<const base_res_t*> resources)
{
    return std::any_of(resources.begin(), resources.end(), [](const base_res_t* r) { return r->has_changed(); });
}

// Recorded frames count as shown only when there is at least one and positions were recorded with
// them; without positions there is no pose to draw them at.
bool recorded_frames_shown()
{
    return res->buf_frames->read() > 0 && res->pos_rec->read();
}

// Maps a reslice view's index to its own redisplay resource. The index must lie in 0 to 4, the
// extent of the table.
flag_res_t* redisplay_reslice(int i)
{
    flag_res_t* const flags[] = {res->redisplay_reslice0, res->redisplay_reslice1, res->redisplay_reslice2,
                                 res->redisplay_reslice3, res->redisplay_reslice4};
    return flags[i];
}

// Live following needs four things at once: the live toggle, a non-empty list of video sources, a
// position source or flapping, and position recording. A null source list counts as empty.
bool live_following_wanted()
{
    const std::vector<vid_card_list_t>* sources = res->vid_card_list->read();
    return res->toggle_live->read() && sources && !sources->empty() &&
           (res->position_source->read() != sensor_none || res->flapping->read()) && res->pos_rec->read();
}

// The world point of pixel (x, y) of the frame the review view shows; `fallback` without one.
point3 review_frame_to_world(double x, double y, const point3& fallback)
{
    point3 found = fallback;
    if (main_frame_ptr)
        if (const auto* review = dynamic_cast<const review_canvas*>(main_frame_ptr->review_window))
            review->frame_to_world(x, y, found);
    return found;
}

// A null list and an empty one both mean that there are no landmarks.
bool landmarks_present()
{
    const landmarks* list = res->landmarks->read();
    return list && !list->entries.empty();
}

} // namespace

// Copies the current settings, registers the listener and then runs one change pass by hand,
// because data loaded before the view existed sends no further notice. The listener must exist
// before the add_proc() loop, and the stored frame size and calibration are spoiled before the
// pass so that it treats them as changed.
outline_canvas::outline_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                               const wxString& name)
    : wxGLCanvas(parent, id, gl_attributes, pos, size, style, name)
{
    context = std::make_unique<wxGLContext>(this);
    // Starts from the identity matrix: in a 4 by 4 array the diagonal falls on indices 0, 5, 10
    // and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        camera[i] = i % 5 == 0 ? 1.0 : 0.0;
    zoom_factor = bounded_zoom(res->outline_zoom->read());
    view_angle = res->outline_view_angle->read();
    listener = new pmf_functor<outline_canvas>(this, &outline_canvas::settings_changed);
    // The list is kept so that the destructor unregisters from exactly the resources registered
    // here.
    watched = outline_watch_list();
    for (base_res_t* r : watched)
        r->add_proc(listener);
    // Plane vectors are worked out now because settings_changed() recomputes them only when a
    // redisplay resource reports a change.
    for (int i = 0; i < reslice_view_count; ++i) {
        need_reslice_texture[i] = true;
        update_reslice_geometry(i);
    }
    sensor_volume = res->sensor_volume->read();
    install_editing_hooks();
    const rgb8 colour = background_colour();
    SetBackgroundColour(wxColour(colour.red, colour.green, colour.blue));
    // The first pass takes the data set and calibration that exist already.
    frame_width = frame_height = -1;
    // NaN is unequal to every number, so react_to_camera_settings() sees a moved calibration and
    // builds the matrix. The width of -1 likewise makes react_to_recorded_data() take the data set
    // without a change notice.
    calibration.x = std::nanf("");
    settings_changed();
}

// The listener is unregistered everywhere before it is deleted, since a resource that still held
// it would call freed memory. The capture events hold it only while the matching following flag is
// set. With the resources already gone there is nothing to unregister from.
outline_canvas::~outline_canvas()
{
    if (res) {
        for (base_res_t* r : watched)
            r->remove_proc(listener);
        if (live_following)
            res->live_pos_capture_event->remove_proc(listener);
        if (pointer_following)
            res->pointer_capture_event->remove_proc(listener);
    }
    delete listener;
}

// Runs on a change of any watched resource or capture event. The order matters: the following
// flags are settled first because they choose the branch, that branch may assign redraw outright
// and so must precede the reactions that add to it, and the calibration must be current before
// either refit uses calibration_matrix.
void outline_canvas::settings_changed()
{
    bool changed = false;
    bool redraw = false;
    bool rescroll = false;
    if (any_changed({res->toggle_live, res->position_source, res->pos_rec, res->pointer_source, res->flapping}))
        follow_live_capture(changed);
    if (live_following || pointer_following) {
        take_capture_events(changed);
        // In live mode a new sample, a start or stop of following, or a changed alert colour asks
        // for a redraw; the recorded frames are not examined at all.
        redraw = changed || res->alert_colour->has_changed();
    } else {
        react_to_recorded_data(redraw);
    }
    react_to_camera_settings(redraw, rescroll);
    react_to_scene_events(redraw);
    // Moves the centre of the view to the location found in the review view. When no world point
    // can be had the old centre is passed as the fallback and stays.
    if (res->finding_location->has_changed()) {
        cog = review_frame_to_world(res->find_location_x->read(), res->find_location_y->read(), cog);
        rescroll = redraw = true;
    }
    // need_refit is cleared only after the call, because follow_live_extent() reads it to decide
    // whether to start a new extent and fit regardless of what is in view.
    if (live_following && !live_pose.is_null()) {
        follow_live_extent(*live_pose.pose(), true);
        need_refit = false;
    }
    if (pointer_following && pointer_status != pos_not_seen && !pointer_pose.is_null()) {
        follow_live_extent(*pointer_pose.pose(), false);
        need_refit = false;
    }
    // Reached with the flag still set only when no live or pointer pose took the refit above, so
    // the recorded frames and landmarks decide the camera.
    if (need_refit) {
        refit_recorded_scene();
        need_refit = false;
    }
    // The bars are brought up to date before the redraw request, since the layout may change the
    // zoom and the scroll position that the next paint uses.
    if (rescroll)
        update_scrollbars(client_width, client_height);
    if (redraw)
        request_redraw();
}

// Live redraws are limited to RES_DISPLAY_RATE per second; every redraw is painted at the view's
// next paint event.
void outline_canvas::request_redraw()
{
    // A display rate of 0 switches the limit off, and recorded data is not limited at all.
    if ((live_following || pointer_following) && res->display_rate->read() != 0) {
        std::uint64_t now = 0;
        program_clock->hundred_ns_time(now);
        // A refused redraw is dropped, not queued. The need-flags stay raised, so a later paint
        // still does the work they ask for.
        if (!live_redraws.allow(now, res->display_rate->read()))
            return;
    }
    Refresh(true);
}

// Acts only on a change between wanted and following, so the listener is added once per start and
// removed once per stop, which the destructor relies on. It sets changed but does not clear it.
void outline_canvas::follow_live_capture(bool& changed)
{
    const bool live_wanted = live_following_wanted();
    if (live_wanted && !live_following) {
        res->live_pos_capture_event->add_proc(listener);
        need_refit = true;
        // Nothing counts as content until take_capture_events() receives a valid live frame of
        // non-zero size.
        content = false;
        live_following = changed = true;
    } else if (!live_wanted && live_following) {
        res->live_pos_capture_event->remove_proc(listener);
        live_following = false;
        changed = true;
    }
    // The pointer has a weaker condition than live frames: it needs the live toggle and a pointer
    // source, but neither video nor position recording.
    const bool pointer_wanted = res->toggle_live->read() && res->pointer_source->read() != sensor_none;
    if (pointer_wanted && !pointer_following) {
        res->pointer_capture_event->add_proc(listener);
        need_refit = content = pointer_following = changed = true;
        // Starts as not seen, so settings_changed() does not fit the camera to a pose left from
        // earlier following.
        pointer_status = pos_not_seen;
    } else if (!pointer_wanted && pointer_following) {
        res->pointer_capture_event->remove_proc(listener);
        pointer_following = false;
        changed = true;
    }
}

// Live frames are drawn without texture: the newest frame changes too often to map.
void outline_canvas::take_capture_events(bool& changed)
{
    // The event may carry no pair, or a pair without a frame; in both cases the previous image and
    // pose stay in use.
    if (live_following && res->live_pos_capture_event->has_changed())
        if (const vidpos_stat_t* pair = res->live_pos_capture_event->read(); pair && pair->frame) {
            live_image = pair->frame->frame;
            live_pose = pair->probe_pose;
            // The outline is drawn to the frame's size, so a new size needs a new outline list.
            if (pair->frame->width != frame_width || pair->frame->height != frame_height) {
                frame_width = pair->frame->width;
                frame_height = pair->frame->height;
                need_outline_list = true;
            }
            // Only a valid frame with a real size counts as content. The texture flags are both
            // cleared, so that a texture made earlier from a recorded frame is not taken for the
            // live one.
            if (frame_width > 0 && frame_height > 0 && pair->frame->valid) {
                content = changed = true;
                need_bscan_texture = bscan_texture_valid = false;
            }
        }
    if (pointer_following && res->pointer_capture_event->has_changed())
        if (const pos_stat_t* reading = res->pointer_capture_event->read()) {
            // Seen readings replace the pose each time. Losing sight asks for one redraw and keeps
            // the last pose; further unseen readings then change nothing, so a pointer out of view
            // does not cause steady repaints.
            if (reading->status != pos_not_seen) {
                pointer_pose = reading->pose;
                pointer_status = reading->status;
                changed = content = true;
            } else if (pointer_status != pos_not_seen) {
                pointer_status = pos_not_seen;
                changed = content = true;
            }
        }
}

// Brings the view in line with the recorded data set. outline_frames holds one flag per frame,
// telling whether its outline is shown, and is resized first because the later steps index or fill
// it. Frames gain a mark as they become current, so stepping through a recording leaves a trail of
// outlines.
void outline_canvas::react_to_recorded_data(bool& redraw)
{
    bool changed = false;
    const long frames = res->buf_frames->read();
    const long current = res->buf_current_frame->read();
    // Marks the current frame unless outlines are being cleared. The range test covers a current
    // index of -1 or one beyond a buffer that has just become shorter.
    const auto mark_current = [&] {
        if (!res->outline_clear->read() && current >= 0 && current < static_cast<long>(outline_frames.size()))
            outline_frames[current] = true;
    };
    // The negative width is the constructor's signal for the first pass.
    if (any_changed({res->buf_frames, res->pos_rec}) || frame_width < 0) {
        // Resizing keeps the marks of frames that remain and adds new ones unmarked; a negative
        // count is taken as 0, as its conversion to an unsigned size would be huge.
        outline_frames.resize(static_cast<std::size_t>(std::max(0L, frames)), false);
        if (recorded_frames_shown()) {
            need_refit = need_projection = content = need_bscan_texture = true;
            mark_current();
            if (res->outline_all->read())
                std::fill(outline_frames.begin(), outline_frames.end(), true);
        } else {
            // Without frames to show, landmarks alone still give the view something to draw.
            need_bscan_texture = false;
            content = landmarks_present();
        }
        changed = true;
    }
    if (any_changed({res->buf_current_frame, res->rf_redraw, res->dicom_redraw, res->corrected_pos,
                     res->corrected_pressure, res->masked_data}) &&
        recorded_frames_shown()) {
        mark_current();
        need_bscan_texture = changed = true;
    }
    // Values are compared here instead of change notices, because live capture may have left its
    // own frame size in these members.
    if (res->buf_width->read() != frame_width || res->buf_height->read() != frame_height) {
        frame_width = res->buf_width->read();
        frame_height = res->buf_height->read();
        need_refit = need_outline_list = need_projection = true;
    }
    redraw = redraw || changed || any_changed({res->display_cog, res->display_frame, res->reslice_opacity});
    for (int i = 0; i < reslice_view_count; ++i)
        if (redisplay_reslice(i)->has_changed()) {
            // The plane's vectors depend on its description, so they are recomputed together with
            // the request for a new texture.
            update_reslice_geometry(i);
            need_reslice_texture[i] = redraw = true;
        }
    for (int i = 0; i < surface_resource_count; ++i)
        if (res->surface(i)->has_changed()) {
            editor.surface_replaced();
            // Only an existing surface needs rebuilding; a removed one is marked as having no
            // work, though the redraw still happens so that it disappears.
            surface_dirty[i] = res->surface(i)->read() != nullptr;
            redraw = true;
        }
    if (res->display_pixels->has_changed()) {
        need_reslice_texture.fill(true);
        need_bscan_texture = redraw = true;
    }
    if (recorded_frames_shown()) {
        // mark_current() does nothing while outline_clear is set. With three frames and frame 1
        // current, setting the flag leaves no marks, and resetting it leaves frame 1 alone marked.
        if (res->outline_clear->has_changed()) {
            std::fill(outline_frames.begin(), outline_frames.end(), false);
            mark_current();
            redraw = true;
        }
        // Only switching this on has an effect here; switching it off leaves the marks as they
        // are.
        if (res->outline_all->has_changed() && res->outline_all->read()) {
            std::fill(outline_frames.begin(), outline_frames.end(), true);
            redraw = true;
        }
    }
}

// Handles changes that matter in live and recorded mode alike. It only adds to redraw, so a
// request made earlier in the pass survives.
void outline_canvas::react_to_scene_events(bool& redraw)
{
    // Textures and pixel maps hold colours already passed through the colour map, so a new map
    // makes all of them out of date.
    if (res->cmap_changed->has_changed()) {
        need_reslice_texture.fill(true);
        need_pixel_maps = need_bscan_texture = redraw = true;
    }
    if (any_changed({res->fiducial, res->landmark})) {
        if (landmarks_present())
            content = true;
        // A changed fiducial refits the camera; a change to landmark alone only renews the
        // projection.
        if (res->fiducial->has_changed())
            need_refit = true;
        need_projection = redraw = true;
    }
    if (res->object_flag->has_changed()) {
        // Of the surfaces, only those with thickness or a compound depth are rebuilt on an object
        // change. The bound is the smaller of the current object count and the number of records.
        for (int i = 0; i < std::min<long>(res->current_max_objects->read(), object_record_count); ++i)
            if (const surface_interp* surface = res->surface(i)->read())
                if (surface->has_thickness() || surface->compound_depth != 0)
                    surface_dirty[i] = true;
        redraw = true;
    }
    if (any_changed({res->dividing_planes, res->spine_disp_landmark_names, res->curve_flag, res->glut_font, res->cont,
                     res->current_visual_page, res->see_draw, res->see_mark, res->see_ssm, res->redisplay_thickness}))
        redraw = true;
}

// Half-width, half-height and slab vectors of reslice plane i, from its description.
void outline_canvas::update_reslice_geometry(int i)
{
    // Without a description the vectors keep their previous values.
    const reslice_info* planes = res->reslice->read();
    if (!planes)
        return;
    const reslice_info& plane = planes[i];
    const point3 normal{plane.normal[0], plane.normal[1], plane.normal[2]};
    // Up runs from the plane's centre to its up point and is made unit length, so only the
    // direction of that point matters.
    const point3 up = point3_unit(point3_sub({plane.up_point[0], plane.up_point[1], plane.up_point[2]},
                                             {plane.centre[0], plane.centre[1], plane.centre[2]}));
    const point3 right = cross_product(up, normal);
    const double pixel = res->xscale->read();
    // A plane 400 pixels wide at 0.01 per pixel gives a right vector of length 2, half its width,
    // so centre plus and minus it reach the edges. The thickness below is used whole and is not
    // scaled by the pixel size.
    reslice_right[i] = point3_scale(plane.width * pixel / 2.0, right);
    reslice_up[i] = point3_scale(plane.height * pixel / 2.0, up);
    reslice_normal[i] = point3_scale(plane.thickness, normal);
}

// Takes over scales, calibration, background, zoom and perspective. The stored copies decide
// whether a value really differs, so a resource rewritten with the same calibration or zoom costs
// no refit.
void outline_canvas::react_to_camera_settings(bool& redraw, bool& rescroll)
{
    if (any_changed({res->xscale, res->yscale})) {
        need_outline_list = true;
        redraw = true;
    }
    // Narrowed to float before comparing, because the stored calibration is float: a double such
    // as 0.1 would differ from its own stored copy on every pass.
    const pose_t now{static_cast<float>(res->xtrans->read()),    static_cast<float>(res->ytrans->read()),
                     static_cast<float>(res->ztrans->read()),    static_cast<float>(res->azimuth->read()),
                     static_cast<float>(res->elevation->read()), static_cast<float>(res->roll->read())};
    const bool calibration_moved = !(now.x == calibration.x && now.y == calibration.y && now.z == calibration.z &&
                                     now.azimuth == calibration.azimuth && now.elevation == calibration.elevation &&
                                     now.roll == calibration.roll);
    // Calibration and scale place every image corner in the world, so a change to either
    // invalidates the display lists, the fit and the projection together.
    if (calibration_moved || res->xscale->read() != x_scale || res->yscale->read() != y_scale) {
        calibration = now;
        x_scale = res->xscale->read();
        y_scale = res->yscale->read();
        calibration_matrix = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                           res->azimuth->read(), res->elevation->read(), res->roll->read());
        need_calibration_list = need_outline_list = need_refit = need_projection = true;
        redraw = true;
    }
    if (res->background->has_changed()) {
        const rgb8 colour = background_colour();
        SetBackgroundColour(wxColour(colour.red, colour.green, colour.blue));
        redraw = true;
    }
    const double wanted_zoom = bounded_zoom(res->outline_zoom->read());
    // Comparing with the zoom in use keeps a write of that same zoom, such as the one
    // update_scrollbars() makes, from raising another alert and another layout.
    if (res->outline_zoom->has_changed() && wanted_zoom != zoom_factor) {
        res->alert_string->write(zoom_alert_text(res->outline_zoom->read()));
        zoom_factor = wanted_zoom;
        need_projection = rescroll = redraw = true;
    }
    if (res->outline_view_angle->has_changed() && res->outline_view_angle->read() != view_angle) {
        view_angle = res->outline_view_angle->read();
        res->alert_string->write(view_angle_alert_text(view_angle));
        need_projection = redraw = true;
    }
}

// Rebuilds the extent from nothing: the corners of each recorded frame that has a pose, then the
// landmarks that are not of the in-frame type. The centre of the view moves to the fitted centre,
// so one set by hand or by the arrow keys is replaced.
void outline_canvas::refit_recorded_scene()
{
    extent.reset();
    const long frames = res->buf_frames->read();
    // The frame count and the pose list can differ in length, so the loop below stops at the
    // shorter one; without a frame buffer it does not run.
    const long poses = frame_buffer ? static_cast<long>(frame_buffer->positions.size()) : 0;
    for (long i = 0; i < std::min(frames, poses); ++i)
        if (const pose_t* pose = frame_buffer->positions[i].pose())
            extent.add_image_corners(mtx_multiply(mtx_from_pose_f(*pose), calibration_matrix),
                                     frame_width * x_scale, frame_height * y_scale);
    if (const landmarks* list = res->landmarks->read())
        for (const landmark& mark : list->entries)
            if (mark.type != landmark_in_frame)
                extent.add_point({mark.position[0], mark.position[1], mark.position[2]});
    fitted = extent.fit(1.0);
    cog = fitted.cog;
    update_scrollbars(client_width, client_height);
}

// While recording the extent grows over the sweep; otherwise it holds the newest sample. The
// camera is refitted, with the tracker's volume and origin in view, once the sample leaves it.
void outline_canvas::follow_live_extent(const pose_t& pose, bool whole_frame)
{
    // Outside recording each sample starts a new extent, so only the newest position must stay in
    // view.
    if (need_refit || !res->recording_now->read())
        extent.reset();
    if (whole_frame)
        extent.add_image_corners(mtx_multiply(mtx_from_pose_f(pose), calibration_matrix), frame_width * x_scale,
                                 frame_height * y_scale);
    else
        extent.add_point({pose.x, pose.y, pose.z});
    // While the sample stays within the last fit the camera holds still; refitting on each sample
    // would make the picture drift with the probe.
    if (!need_refit && extent.contained_in(fitted))
        return;
    if (sensor_volume)
        for (const point3& p : tracker_volume_outline(*sensor_volume).extent_points)
            extent.add_point(p);
    extent.add_point({0, 0, 0});
    fitted = extent.fit(sensor_volume && sensor_volume->kind != 0 ? 1.0 : 1.5);
    cog = fitted.cog;
    need_projection = true;
    update_scrollbars(client_width, client_height);
}

// Chooses the zoom that fits the scene, lays out the bars and stores the scroll position for the
// projection. It sizes by the outer window, which does not change when bars appear or vanish, so
// the bars cannot alter the zoom that decides whether they are needed.
void outline_canvas::update_scrollbars(int w, int h)
{
    // The SetSize() calls at the end can raise size events that lead back here.
    if (scrollbars_busy)
        return;
    const wxSize outer = GetSize();
    const double xscale = res->xscale->read();
    // A landmark being dragged keeps the camera where the user aims.
    if (!editor.dragging_landmark() && !res->lock_zoom->read()) {
        // An automatic zoom happens only when the window or scene size changed, so a zoom chosen
        // by the user survives other calls. The remembered sizes start at -1 and so differ on the
        // first call.
        if (outer.x != remembered_width || outer.y != remembered_height || fitted.size != remembered_scene_size) {
            remembered_width = outer.x;
            remembered_height = outer.y;
            remembered_scene_size = fitted.size;
            // The scene is fitted to the shorter side. A 600 by 400 window at 0.01 per pixel with
            // a scene of size 8 gives 400 * 0.01 / 8 = 0.5: the scene's 800 pixels shrink to 400.
            zoom_factor = bounded_zoom(std::min(outer.x, outer.y) * xscale / fitted.size);
            fitted = extent.fit(1.0);
            cog = fitted.cog;
            res->outline_zoom->write(zoom_factor);
        }
    } else {
        // Sizes are still recorded while the zoom is held, so that releasing the lock or dropping
        // the landmark does not itself cause an automatic zoom.
        remembered_width = outer.x;
        remembered_height = outer.y;
        remembered_scene_size = fitted.size;
    }
    Refresh(true);
    const wxSize client = GetClientSize();
    if (w != client.x || h != client.y) {
        client_width = client.x;
        client_height = client.y;
        need_projection = true;
    }
    const scroll_bar_layout bars = lay_out_scroll_bars({zoom_factor, fitted.size, xscale, outer.x, outer.y,
                                                        client_width, client_height, scroll_fraction_x,
                                                        scroll_fraction_y});
    show_scroll_bar(wxHORIZONTAL, bars.horizontal, bars.horizontal_position, client_width, bars.scene_pixels,
                    scroll_x, scroll_fraction_x);
    show_scroll_bar(wxVERTICAL, bars.vertical, bars.vertical_position, client_height, bars.scene_pixels, scroll_y,
                    scroll_fraction_y);
    if (bars.horizontal != had_horizontal || bars.vertical != had_vertical) {
        // The bars change the client area only once the window is laid out again.
        scrollbars_busy = true;
        // One pixel wider and back is a real change of size, where setting the present size could
        // be ignored.
        SetSize(outer.x + 1, outer.y);
        Refresh(true);
        SetSize(outer);
        scrollbars_busy = false;
        had_horizontal = bars.horizontal;
        had_vertical = bars.vertical;
    }
}

// Shows or hides one bar and reports the position back through scroll and fraction, which are the
// members for that direction. A range of 0 hides the bar; the scroll is then 0 and the fraction
// returns to the middle, so a bar that comes back later starts centred.
void outline_canvas::show_scroll_bar(int orientation, bool needed, int position, int thumb, int range, int& scroll,
                                     double& fraction)
{
    if (needed) {
        SetScrollbar(orientation, position, thumb, range);
        scroll = position;
    } else {
        SetScrollbar(orientation, 0, 0, 0);
        scroll = 0;
        if (!zooming)  // a zoom drag keeps its place when the bars come back
            fraction = 0.5;
    }
}

// Computes the view volume from zoom, window, scroll and scene size and loads it into GL, so it
// needs the GL context to be current. camera_distance must be stored before build_modelview(),
// which puts it into the camera matrix.
void outline_canvas::set_projection()
{
    const outline_frustum f = compute_outline_frustum({zoom_factor, res->xscale->read(), client_width, client_height,
                                                       scroll_x, scroll_y, fitted.size, view_angle});
    glViewport(0, 0, client_width, client_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (f.perspective)
        glFrustum(f.left, f.right, f.bottom, f.top, f.near_plane, f.far_plane);
    else
        glOrtho(f.left, f.right, f.bottom, f.top, f.near_plane, f.far_plane);
    // Reading the matrix back keeps a copy of exactly what GL built, whichever of the two
    // projections was chosen.
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    camera_distance = f.eye_distance;
    build_modelview();
}

// Writes the view vectors as the rows of a column-ordered matrix, hence the steps of 4 between x,
// y and z. With right (1,0,0) and front (0,0,1), up becomes (0,1,0) and the rotation is the
// identity. This is plain arithmetic that needs no GL context, and cog is not part of the matrix.
void outline_canvas::build_modelview()
{
    const point3 up = cross_product(view.front, view.right);
    const point3 rows[3] = {view.right, up, view.front};
    for (int row = 0; row < 3; ++row) {
        camera[row] = rows[row].x;
        camera[4 + row] = rows[row].y;
        camera[8 + row] = rows[row].z;
    }
    camera[12] = camera[13] = 0;
    // GL looks along negative z, so this moves the scene in front of the eye.
    camera[14] = -camera_distance;
    camera[3] = camera[7] = camera[11] = 0;
    camera[15] = 1;
}

// Both vectors are scaled to unit length but not made perpendicular, so callers should pass
// directions at right angles. Neither may be zero, as it has no direction.
void outline_canvas::set_viewpoint(const point3& front, const point3& right)
{
    view = {point3_unit(right), point3_unit(front)};
    build_modelview();
    Refresh(false);
}

void outline_canvas::OnSize(wxSizeEvent& event)
{
    // Lets the default size handling run as well.
    event.Skip();
    const wxSize client = GetClientSize();
    update_scrollbars(client.x, client.y);
}

// Left empty so that the background is not erased before a paint, which would show as flicker.
void outline_canvas::OnEraseBackground(wxEraseEvent&) {}

// Translates the toolkit's scroll event into a step, computes the new position and stores it both
// in pixels and as a fraction. The fraction must be set before update_scrollbars(), because the
// layout works from it and writes the final pixel position back.
void outline_canvas::OnScrollWin(wxScrollWinEvent& event)
{
    static const std::pair<wxEventType, scroll_step> steps[] = {
        {wxEVT_SCROLLWIN_THUMBTRACK, scroll_step::thumb_track}, {wxEVT_SCROLLWIN_THUMBRELEASE, scroll_step::thumb_release},
        {wxEVT_SCROLLWIN_BOTTOM, scroll_step::bottom},          {wxEVT_SCROLLWIN_TOP, scroll_step::top},
        {wxEVT_SCROLLWIN_PAGEDOWN, scroll_step::page_down},     {wxEVT_SCROLLWIN_PAGEUP, scroll_step::page_up},
        {wxEVT_SCROLLWIN_LINEDOWN, scroll_step::line_down},     {wxEVT_SCROLLWIN_LINEUP, scroll_step::line_up}};
    const auto found = std::find_if(std::begin(steps), std::end(steps),
                                    [&](const auto& s) { return s.first == event.GetEventType(); });
    // Scroll events that are not in the table change nothing.
    if (found == std::end(steps))
        return;
    const int orientation = event.GetOrientation();
    const int range = GetScrollRange(orientation);
    const int p = scrolled_position(found->second, GetScrollPos(orientation), range, GetScrollThumb(orientation),
                                    event.GetPosition());
    if (orientation == wxHORIZONTAL) {
        scroll_x = p;
        scroll_fraction_x = scroll_fraction(p, range, client_width);
    } else {
        scroll_y = p;
        scroll_fraction_y = scroll_fraction(p, range, client_height);
    }
    update_scrollbars(client_width, client_height);
    need_projection = true;
    Refresh(true);
}

// Keys that write a resource need no refresh of their own, as settings_changed() hears of the
// write. Wireframe and the concavity threshold are not watched resources, so those keys refresh
// directly.
void outline_canvas::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // Letters work in either case. Codes from 128 up, which include the arrow keys, are not
    // characters and bypass toupper().
    switch (key < 128 ? std::toupper(key) : key) {
    case WXK_SPACE: res->display_frame->write(!res->display_frame->read()); break;
    case 'G': res->display_cog->write(!res->display_cog->read()); break;
    case 'P': res->display_pixels->write(!res->display_pixels->read()); break;
    case 'L':
        wireframe = !wireframe;
        Refresh(false);
        break;
    case 'X':
        // X and Z are inverse steps: from 1, X gives 1.5 and Z brings it back to 1.
        concavity_threshold *= 1.5;
        Refresh(false);
        break;
    case 'Z':
        concavity_threshold /= 1.5;
        Refresh(false);
        break;
    case 'C': centre_dialog(); break;
    case 'R':
        // Reflection applies only on the model fitting page, and only when a reflect function has
        // been installed; calling an empty one would throw.
        if (res->current_task_page->read() == fit_model_task_page && installed_shape_model_access().reflect)
            installed_shape_model_access().reflect();
        break;
    case 'V': view_vectors_dialog(); break;
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN: arrow_key_pressed(key, event); break;
    // Unused keys are passed on so that other handlers can receive them.
    default: event.Skip();
    }
}

void outline_canvas::arrow_key_pressed(int key_code, const wxKeyEvent& event)
{
    const arrow_key key = key_code == WXK_LEFT    ? arrow_key::left
                          : key_code == WXK_RIGHT ? arrow_key::right
                          : key_code == WXK_UP    ? arrow_key::up
                                                  : arrow_key::down;
    // Control wins when both modifiers are held.
    const arrow_modifier modifier = event.ControlDown() ? arrow_modifier::ctrl
                                    : event.ShiftDown() ? arrow_modifier::shift
                                                        : arrow_modifier::none;
    // The step is the mean pixel size times the movement setting: scales 0.01 and 0.02 with a
    // movement of 10 give 0.15.
    const double step = (res->xscale->read() + res->yscale->read()) * res->cursor_movement->read() * 0.5;
    const arrow_result out =
        apply_arrow_key(key, modifier, static_cast<double>(res->cursor_rotation->read()), step, view, cog);
    if (!out.changed)
        return;
    // The centre is stored first because set_viewpoint() asks for the repaint that uses it.
    cog = out.cog;
    set_viewpoint(out.view.front, out.view.right);
}

// Lets the user edit the centre as text. Cancelling, or text that gives no centre, leaves the
// present one unchanged.
void outline_canvas::centre_dialog()
{
    wxTextEntryDialog dialog(this, "Current centre of gravity (x y z).\nEdit if you want to change this.",
                             "Centre of gravity in 3D window", centre_text(cog), wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (const auto centre = parse_centre_text(dialog.GetValue(), cog)) {
        cog = *centre;
        Refresh(false);
    }
}

// Works like centre_dialog() for the two view vectors, but applies them through set_viewpoint(),
// so typed vectors need not have unit length.
void outline_canvas::view_vectors_dialog()
{
    wxTextEntryDialog dialog(this,
                             "Current view vectors - right (x y z) then front (x y z).\nEdit if you want to change "
                             "these.",
                             "Orientation in 3D window", view_vectors_text(view), wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (const auto vectors = parse_view_vectors_text(dialog.GetValue(), view))
        set_viewpoint(vectors->front, vectors->right);
}

void outline_canvas::OnPaint(wxPaintEvent&)
{
    // Must be created in each paint handler even though GL does the drawing: under Windows the
    // window otherwise stays marked as needing a paint and the event keeps coming.
    wxPaintDC dc(this);
    if (!dc.IsOk()) {
        wxLogDebug("DC not OK in outline_canvas");
        return;
    }
    render();
    glFlush();
    SwapBuffers();
}

void outline_canvas::dump_window(const wxString& file_name, wxBitmapType type)
{
    wxClientDC dc(this);
    if (!dc.IsOk()) {
        wxLogDebug("DC not OK in outline_canvas motion");
        return;
    }
    // The front buffer reads black after a swap under some drivers: draw again and read the back buffer.
    render();
    const int width = client_width;
    const int height = client_height;
    // Rows are padded to a multiple of 4 bytes, matching the pack alignment set below: a width of
    // 101 needs 303 bytes and takes 304. A mismatch would skew the picture or overrun the buffer.
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> read(static_cast<std::size_t>(stride) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, read.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The toolkit's image owns and frees this buffer; rows turn round to top first.
    auto* top_first = static_cast<unsigned char*>(malloc(static_cast<std::size_t>(width) * height * 3));
    // GL delivers the bottom row first. With a height of 3, output row 0 comes from row 2 of the
    // data. Only width * 3 bytes are copied, which drops the padding that wxImage does not expect.
    for (int row = 0; row < height; ++row)
        std::copy_n(read.data() + static_cast<std::size_t>(height - 1 - row) * stride, width * 3,
                    top_first + static_cast<std::size_t>(row) * width * 3);
    wxImage picture(width, height, top_first);
    // The handler for the type has to be registered before SaveFile() can write it. The image
    // already owns the pixels, so returning here does not leak them.
    if (!ensure_image_handler(type)) {
        wxLogError("The 3D window cannot be saved in this picture type: %s", file_name);
        return;
    }
    if (type == wxBITMAP_TYPE_JPEG)
        picture.SetOption(wxIMAGE_OPTION_QUALITY, 95);
    if (!picture.SaveFile(file_name, type))
        wxLogError("The 3D window could not be saved to %s", file_name);
}
