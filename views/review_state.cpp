/*
 * Keeps what the review view shows in step with the program's resources. One listener is attached
 * to a list of watched resources and, in live modes, to a capture event; each notice runs
 * settings_changed, which picks the display mode, takes a recorded or live frame, applies zoom and
 * scroll, and asks the window port for a repaint. The steps share a pass_result that gathers
 * whether to redraw or update the viewport. Keys mostly write resources and so come back through
 * the same path. Painting calls the calibration hooks, and the mapping functions convert between
 * world centimetres and image pixels through the frame's pose and the probe calibration.
 */
#include "views/review_state.h"

#include "acquisition/vid_stat.h"
#include "calibration/review_calibration_hooks.h"
#include "positions/paired_frame_access.h"
#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "segmentation/contour_object.h"
#include "strain/rf_review_services.h"
#include "thickness/thickness_measure.h"

#include <wx/defs.h>

#include <algorithm>
#include <cmath>

double concavity_threshold = 10.0;
std::uint64_t last_live_repaint = 0;
std::int32_t best_sweep_frame = -1;
float best_sweep_snr = 0.0f;

namespace {

// The pointer_status value that means no pointer position is projected; it matches the member's
// initial value in the header.
constexpr std::int32_t no_pointer = 3;
constexpr long pointer_calibration_page = 5;
constexpr long pointcal_pointer_source = 5;  // the pointer of the point-calibration page

bool any_changed(std::initializer_list<const base_res_t*> resources)
{
    return std::any_of(resources.begin(), resources.end(), [](const base_res_t* r) { return r->has_changed(); });
}

// A resource whose change alone must update the view has to be in this list, because
// settings_changed runs only on notices from it and from the joined capture event. The two capture
// events are left out since choose_display_mode joins and leaves them.
std::vector<base_res_t*> review_watch_list()
{
    std::vector<base_res_t*> list = {
        res->buf_width, res->buf_height, res->buf_frames, res->review_zoom, res->background, res->im,
        res->buf_current_frame, res->toggle_live, res->calib_active, res->calib_defining_scaleline,
        res->calib_scale_points, res->calib_defining_roi, res->rf_redraw, res->dicom_redraw, res->masked_data, res->rf_dual_display,
        res->rf_display, res->tool, res->fiducial, res->landmark, res->redisplay_rfscope_overlay,
        res->redisplay_thickness, res->dividing_planes, res->object_flag, res->cont, res->current_task_page,
        res->current_visual_page, res->position_source, res->pos_rec, res->corrected_pos, res->corrected_pressure,
        res->xtrans, res->ytrans, res->ztrans, res->azimuth, res->elevation, res->roll, res->xscale, res->yscale,
        res->bscan_opacity, res->buf_rf, res->calipers, res->invert_bscan, res->see_draw, res->see_mark,
        res->see_ssm, res->glut_font, res->curve_flag};
    for (int i = 0; i < surface_resource_count; ++i)
        list.push_back(res->surface(i));
    for (base_res_t* r : std::initializer_list<base_res_t*>{res->redisplay_review_window, res->finding_location,
                                                            res->cmap_changed, res->display_pixels,
                                                            res->display_cog, res->display_frame})
        list.push_back(r);
    return list;
}

// Takes image-plane centimetres into the coordinates of the position sensor; the frame's pose then
// takes those to the world.
mtx probe_calibration()
{
    return mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(), res->azimuth->read(),
                         res->elevation->read(), res->roll->read());
}

mtx inverse_probe_calibration()
{
    return mtx_inverse_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(), res->azimuth->read(),
                                 res->elevation->read(), res->roll->read());
}

// World point to the frame's plane: image-plane centimetres and the distance off the plane.
point3 to_plane(const point3& world, const pose_t& pose)
{
    // Undoes frame_to_world in reverse order: the inverse pose first, then the inverse
    // calibration. Swapping the two gives a different point. The resulting z is the distance off
    // the image plane.
    return mtx_transform_point(inverse_probe_calibration(), mtx_transform_point(mtx_inverse_from_pose_f(pose), world));
}

std::uint64_t now()
{
    std::uint64_t ticks = 0;
    program_clock->hundred_ns_time(ticks);
    return ticks;
}

bool image_sources_listed()
{
    const auto* list = res->vid_card_list->read();
    return list && !list->empty();
}

} // namespace

review_state::review_state(review_window_port& window, review_image_drawing* image_drawing)
    : frame(window, {res->review_zoom, true}, static_cast<int>(res->buf_width->read()),
            static_cast<int>(res->buf_height->read())),
      port(window), drawing(image_drawing)
{
    image_size = static_cast<std::int32_t>(res->buf_width->read() * res->buf_height->read());
    if (image_size > 0)
        bscan_buffer.assign(image_size, 0);
    // One functor serves every watched resource and both capture events, so a pass has to ask the
    // resources which of them changed.
    listener = new pmf_functor<review_state>(this, &review_state::settings_changed);
    watched = review_watch_list();
    for (base_res_t* r : watched)
        r->add_proc(listener);
}

review_state::~review_state()
{
    // The resource record may already be gone at shutdown. While it exists, the listener must be
    // taken off every resource before it is deleted, or a later notice would call a freed object.
    if (res) {
        leave_capture_events();
        for (base_res_t* r : watched)
            r->remove_proc(listener);
    }
    delete listener;
}

void review_state::leave_capture_events()
{
    // The flags record which event was joined, so calling this again, or in recorded mode, removes
    // nothing.
    if (joined_video)
        res->video_capture_event->remove_proc(listener);
    if (joined_paired)
        res->live_pos_capture_event->remove_proc(listener);
    joined_video = joined_paired = false;
}

bool review_state::holes_mode()
{
    return res->buf_rf->read() || res->masked_data->read() > 0;
}

void review_state::update_origin()
{
    // Scroll is counted in zoomed pixels, the origin in image pixels: a scroll of 100 at zoom 2
    // starts at image pixel 50.
    origin_x = static_cast<float>(frame.scroll_x / frame.zoom_x);
    origin_y = static_cast<float>(frame.scroll_y / frame.zoom_y);
}

// The order matters: the mode is chosen before take_frame branches on it, zooming follows because
// a new frame can change the image size, and the viewport is updated before the repaint is
// requested. A live record assigns pass.redraw afresh, so a step that must force a repaint
// whatever the record says belongs after take_frame.
void review_state::settings_changed()
{
    pass_result pass;
    first_reactions(pass);
    // Without listed image sources the mode is left as it is, so the view never joins a capture
    // event.
    if (any_changed({res->toggle_live, res->position_source, res->pos_rec}) && image_sources_listed())
        choose_display_mode();
    take_frame(pass);
    // A thickness measurement belongs to the frames it was made on, so a change in their number
    // clears it.
    if (res->buf_frames->has_changed())
        if (thickness* measurement = res->thickness->read())
            clear_thickness_measurement(*measurement);
    zoom_and_other_repaints(pass);
    if (pass.viewport)
        frame.update_viewport(frame.client_width, frame.client_height);
    if (pass.redraw)
        repaint_capped();
}

void review_state::first_reactions(pass_result& pass)
{
    if (res->calib_active->has_changed()) {
        calib_internals* active = res->calib_active->read();
        // The hook is optional and the active calibration may be null; both are tested before the
        // drawing is handed over.
        if (active && installed_review_calibration_hooks().set_review_window)
            installed_review_calibration_hooks().set_review_window(active, drawing);
        pass.redraw = true;
    }
    // The scale line's ends are drawn as they are placed, so that the user sees each click take.
    if (any_changed({res->calib_defining_scaleline, res->calib_scale_points, res->calib_defining_roi,
                     res->redisplay_review_window, res->tool, res->see_draw, res->see_mark, res->see_ssm,
                     res->calipers}))
        pass.redraw = true;
    if (res->cmap_changed->has_changed()) {
        // The maps are only marked as stale here; no map is rebuilt in this pass.
        frame.pixel_maps_pending = true;
        pass.redraw = true;
    }
    if (res->background->has_changed()) {
        port.set_background_colour(background_colour());
        pass.redraw = true;
    }
}

void review_state::choose_display_mode()
{
    const bool live = res->toggle_live->read();
    // Paired display needs all three: live on, positions being recorded, and a position source
    // other than the default value. Live without the other two shows images alone.
    if (live && res->pos_rec->read() && res->position_source->read() != sensor_t{}) {
        review_display_mode = review_live_paired;
        // The other event is left before the new one is joined, so that a frame is not taken
        // through both.
        if (joined_video)
            res->video_capture_event->remove_proc(listener);
        joined_video = false;
        res->live_pos_capture_event->add_proc(listener);
        joined_paired = true;
        // A status from an earlier session must not survive; the next paired record with a pointer
        // pose sets it again.
        pointer_status = no_pointer;
    } else if (live) {
        review_display_mode = review_live;
        if (joined_paired)
            res->live_pos_capture_event->remove_proc(listener);
        joined_paired = false;
        res->video_capture_event->add_proc(listener);
        joined_video = true;
    } else {
        review_display_mode = review_recorded;
        leave_capture_events();
    }
}

void review_state::take_frame(pass_result& pass)
{
    if (review_display_mode == review_recorded) {
        take_recorded_frame(pass);
        return;
    }
    // Each live mode listens to its own event; reading the other would show a frame without its
    // pose, or none.
    const base_res_t* event = review_display_mode == review_live ? static_cast<base_res_t*>(res->video_capture_event)
                                                                 : res->live_pos_capture_event;
    if (event->was_written()) {
        take_live_record(pass);
    } else if (res->toggle_live->has_changed()) {
        // Live was just switched and no record has arrived yet: the recorded image must not pass
        // for a live one, so the view goes blank.
        have_image = false;
        pass.redraw = true;
    }
}

void review_state::take_live_record(pass_result& pass)
{
    // Stays null when no paired reader is installed, and the pass then ends below with the shown
    // image untouched.
    const vid_stat_t* record = nullptr;
    if (review_display_mode == review_live) {
        record = res->video_capture_event->read();
    } else if (const paired_frame_reader& reader = installed_paired_frame_reader()) {
        const paired_frame paired = reader(res->live_pos_capture_event->read());
        record = paired.frame;
        // The pose is stored before project_pointer runs, which needs it to place the pointer
        // relative to the image plane.
        shown_pose = paired.probe_pose;
        shown_time = paired.time;
        if (paired.pointer_pose)
            project_pointer(paired.pointer_pose, paired.pointer_status);
    }
    if (!record)
        return;
    // A record too small for its size would be read beyond its end: it is not shown.
    if (!take_live_image(*record)) {
        pass.redraw = false;
        return;
    }
    // An invalid record is still stored but does not ask for a repaint. The motor sweep decision
    // comes next because it can overrule this and replace shown_image.
    pass.redraw = record->valid;
    decide_motor_sweep(pass);
    if (res->buf_rf->read()) {
        const image_handle& rf_frame = shown_image;
        // RF data must hold exactly samples times vectors values for the current settings.
        // Otherwise the record is not converted or drawn, and have_image keeps its earlier value.
        if (rf_frame.rf_size() != res->rf_samples->read() * res->rf_vectors->read()) {
            pass.redraw = false;
            return;
        }
        convert_live_rf();
    }
    have_image = image_size > 0;
}

bool review_state::take_live_image(const vid_stat_t& record)
{
    // The product is formed in 64 bits so that large sizes cannot overflow. A 640 by 480 record
    // needs at least 307200 bytes.
    if (!record.frame || record.width < 1 || record.height < 1 ||
        static_cast<long long>(record.size) < static_cast<long long>(record.width) * record.height)
        return false;
    shown_image = record.frame;
    if (record.width != frame.image_width || record.height != frame.image_height) {
        // The old scroll position may lie outside an image of another size, so it goes back to
        // zero before the new size is applied.
        frame.scroll_x = frame.scroll_y = 0;
        apply_image_size(record.width, record.height, record.size);
    }
    return true;
}

void review_state::project_pointer(const pose_handle& pointer_pose, std::int32_t status)
{
    // Without a probe pose there is no image plane to project on, so the pointer counts as absent
    // even if its own status was good.
    if (status == no_pointer || !shown_pose) {
        pointer_status = no_pointer;
        return;
    }
    const bool pointcal = res->pointer_source->read() == static_cast<sensor_t>(pointcal_pointer_source);
    // The tip's offset from the pointer's sensor comes from the point-calibration settings for
    // that pointer source, and from the ordinary pointer settings otherwise.
    const point3 offset = pointcal ? point3{res->pointcal_xtrans->read(), res->pointcal_ytrans->read(),
                                            res->pointcal_ztrans->read()}
                                   : point3{res->pointer_xtrans->read(), res->pointer_ytrans->read(),
                                            res->pointer_ztrans->read()};
    pointer.tip = mtx_transform_point(mtx_from_pose_f(*pointer_pose.pose()), offset);
    const point3 in_plane = to_plane(pointer.tip, *shown_pose.pose());
    // The scales are centimetres per pixel: 3 cm at a scale of 0.02 is pixel 150. The distance is
    // divided by the x scale as well, so it can be compared with image lengths.
    pointer.pixel_x = in_plane.x / res->xscale->read();
    pointer.pixel_y = in_plane.y / res->yscale->read();
    pointer.distance = in_plane.z / res->xscale->read();
    pointer_status = status;
}

void review_state::decide_motor_sweep(pass_result& pass)
{
    // Frames are held back only while a motor-driven recording runs with the strain display; in
    // all other cases the record's own validity stands.
    if (!(res->flapping->read() && res->pos_rec->read() && res->recording_now->read() && res->rf_display->read() == 3))
        return;
    const long steps = res->flap_steps->read();
    const long volumes = res->flap_volumes->read();
    // The number of frames already stored, which is also the index the next stored frame will get.
    const long n = static_cast<long>(frame_buffer->images.size());
    // Without steps (or volumes) there is no sweep to judge: every frame shows.
    if (steps <= 0)
        return;
    if (res->flap_mode->read() >= 2) {
        // Shows one frame per sweep, the middle one: with 10 steps those are n = 5, 15, 25 and so
        // on.
        pass.redraw = n % steps == steps / 2;
        return;
    }
    if (res->flap_mode->read() != 1 || volumes <= 0)
        return;
    const long sweep = steps * volumes;
    // Position within a group of volumes frames. With 4 steps and 5 volumes a sweep is 20 frames,
    // so n = 27 is 7 into the sweep and at place 2.
    const long place = (n % sweep) % volumes;
    const auto& services = installed_rf_review_services();
    // A missing service or missing RF data gives 0, which can never beat the best value because
    // the comparison is strict.
    const float snr = services.strain_snr && shown_image.rf() ? services.strain_snr(shown_image.rf(), true) : 0.0f;
    // The first place of a group restarts the search and is not itself a candidate.
    if (place == 0) {
        best_sweep_frame = -1;
        best_sweep_snr = 0.0f;
    } else if (snr > best_sweep_snr) {
        best_sweep_frame = static_cast<std::int32_t>(n);
        best_sweep_snr = snr;
    }
    // Nothing is shown while a group is being gathered; the last place brings up the best frame
    // found.
    pass.redraw = false;
    if (!(n % sweep > 0 && place == volumes - 1))
        return;
    const long best = best_sweep_frame;
    // The best index must already be stored: n itself is not in the buffer yet. A best frame at
    // the last place is excluded too, and then the group shows nothing new.
    if (best >= 0 && best < n && (best % sweep) % volumes != volumes - 1) {
        shown_image = frame_buffer->imagecp(best);
        const bool previous_exists = best - 1 >= 0 && best - 1 < n;
        // The B-scan is made from the frame before the best one, or from the best frame itself if
        // there is none before it.
        fill_bscan(previous_exists ? frame_buffer->imagecp(best - 1) : shown_image, false);
        pass.redraw = true;
    }
}

void review_state::fill_bscan(const image_handle& frame_image, bool force_bscan)
{
    const auto& services = installed_rf_review_services();
    // When any of these is missing the B-scan buffer keeps its previous contents; it is not
    // cleared.
    if (!services.filter_rf || !frame_image.rf() || bscan_buffer.empty())
        return;
    services.filter_rf(frame_image.rf(), frame_image.rf_size(), bscan_buffer.data(),
                       static_cast<std::int32_t>(bscan_buffer.size()), force_bscan);
}

void review_state::convert_live_rf()
{
    // The B-scan is converted only when it can be seen: beside the RF picture, or through it at an
    // opacity below 1, and only for rf_display values above 1.
    if ((res->rf_dual_display->read() || res->bscan_opacity->read() < 1.0) && res->rf_display->read() > 1)
        fill_bscan(shown_image, true);
}

void review_state::apply_image_size(int width, int height, std::int32_t bytes)
{
    image_size = bytes;
    // A negative byte count would become an enormous size, hence the clamp. The buffer is zeroed
    // on each change, so no picture of the old size remains.
    bscan_buffer.assign(std::max(0, bytes), 0);
    frame.set_image_size(width, height);
}

void review_state::take_recorded_frame(pass_result& pass)
{
    const int width = static_cast<int>(res->buf_width->read());
    const int height = static_cast<int>(res->buf_height->read());
    // The size is brought up to date before the early return below, so that a resized buffer is
    // noticed even if none of the listed resources changed. A zero dimension gives an image size
    // of 0.
    if (width != frame.image_width || height != frame.image_height)
        apply_image_size(width, height, width > 0 && height > 0 ? width * height : 0);
    // Only these resources can alter the recorded picture or its pose; other notices leave the
    // shown frame alone and skip the conversion.
    if (!any_changed({res->im, res->buf_current_frame, res->buf_frames, res->toggle_live, res->masked_data,
                      res->rf_redraw, res->dicom_redraw, res->corrected_pos, res->corrected_pressure,
                      res->rf_dual_display, res->bscan_opacity, res->rf_display, res->buf_rf}))
        return;
    pass.redraw = true;
    if (res->buf_frames->read() == 0) {
        have_image = false;
        return;
    }
    const long current = res->buf_current_frame->read();
    // An index outside the buffer keeps the last frame and pose instead of reading past the end.
    if (current >= 0 && current < static_cast<long>(frame_buffer->images.size())) {
        shown_image = frame_buffer->imagecp(static_cast<std::int32_t>(current));
        if (res->pos_rec->read())
            shown_pose = frame_buffer->positioncp(static_cast<std::int32_t>(current));
    }
    // The size test covers an empty buffer, the pointer test a frame without an 8-bit picture.
    have_image = image_size > 0 && width > 0 && height > 0 && shown_image.image() != nullptr;
    if (res->buf_rf->read() && (res->rf_dual_display->read() || res->bscan_opacity->read() < 1.0) &&
        res->rf_display->read() > 1)
        fill_bscan(shown_image, true);
}

void review_state::zoom_and_other_repaints(pass_result& pass)
{
    const bool layout_changed = res->rf_dual_display->has_changed() || res->rf_display->has_changed();
    // A notice with the zoom already in force needs no work, but a layout change does even at the
    // same zoom.
    if ((res->review_zoom->has_changed() || res->buf_rf->has_changed() || layout_changed) &&
        (res->review_zoom->read() != frame.zoom_x || layout_changed)) {
        res->alert_string->write(wxString::Format("Review zoom factor %.2lf", res->review_zoom->read()));
        frame.apply_zoom_change();
        pass.redraw = true;
    }
    if (any_changed({res->xtrans, res->ytrans, res->ztrans, res->azimuth, res->elevation, res->roll, res->xscale,
                     res->yscale}))
        pass.redraw = true;
    if (res->invert_bscan->has_changed()) {
        pass.redraw = true;
        // Only an image taller than the window scrolls vertically, so only then does inversion
        // call for a viewport update.
        if (frame.zoomed_height > frame.client_height)
            pass.viewport = true;
    }
    bool surface_changed = false;
    for (int i = 0; i < surface_resource_count && !surface_changed; ++i)
        surface_changed = res->surface(i)->has_changed();
    if (surface_changed ||
        any_changed({res->redisplay_thickness, res->redisplay_rfscope_overlay, res->display_frame, res->display_cog,
                     res->display_pixels, res->fiducial, res->landmark, res->object_flag, res->cont,
                     res->dividing_planes, res->glut_font, res->current_task_page, res->current_visual_page,
                     res->curve_flag}))
        pass.redraw = true;
    // Comes last so that the centring uses the zoomed size left by the steps above.
    if (res->finding_location->has_changed())
        find_location(pass);
}

// The found location comes to the centre of the window.
void review_state::find_location(pass_result& pass)
{
    // At least 1, since both sizes are divisors below and are zero for an empty buffer.
    const long buffer_width = std::max<long>(1, res->buf_width->read());
    const long buffer_height = std::max<long>(1, res->buf_height->read());
    // An axis that fits the window has nothing to scroll. The test also keeps the clamp's upper
    // bound above its lower one.
    if (frame.zoomed_width > frame.client_width) {
        const long at = static_cast<long>(frame.image_width * frame.zoom_x * res->find_location_x->read());
        // Example: image and buffer 640 wide, zoom 2, location 480, window 800. The location falls
        // at zoomed pixel 960, less 400 is 560, and the clamp brings it to 1280 - 800 = 480.
        frame.scroll_x = static_cast<int>(std::clamp<long>(at / buffer_width - frame.client_width / 2, 0,
                                                            frame.zoomed_width - frame.client_width));
    }
    if (frame.zoomed_height > frame.client_height) {
        const long at = static_cast<long>(frame.image_height * frame.zoom_y * res->find_location_y->read());
        frame.scroll_y = static_cast<int>(std::clamp<long>(at / buffer_height - frame.client_height / 2, 0,
                                                            frame.zoomed_height - frame.client_height));
    }
    pass.viewport = true;
    pass.redraw = true;
}

void review_state::repaint_capped()
{
    const long rate = res->display_rate->read();
    // Recorded frames are never held back. A rate of 0 or less means no cap, and also keeps the
    // division below from dividing by zero.
    if (review_display_mode != review_recorded && rate > 0) {
        const std::uint64_t time = now();
        // At a rate of 25 the gap is 400000 ticks, or 40 ms. A repaint that comes sooner is
        // dropped, not postponed; the next pass that wants one draws the newest state.
        if (time <= last_live_repaint + static_cast<std::uint64_t>(10'000'000 / rate))
            return;
        last_live_repaint = time;
    }
    port.request_repaint();
}

bool review_state::change_frame(long frame_index)
{
    // Writing the watched resource is enough: its notice runs settings_changed, which loads the
    // frame. The result is always true so that key_down can return it directly.
    res->buf_current_frame->write(frame_index);
    return true;
}

bool review_state::key_down(int key_code)
{
    const long current = res->buf_current_frame->read();
    const long frames = res->buf_frames->read();
    switch (key_code) {
    case WXK_SPACE: res->display_frame->write(!res->display_frame->read()); return true;
    case 'C':
    case 'c': res->display_cog->write(!res->display_cog->read()); return true;
    case 'P':
    case 'p': res->display_pixels->write(!res->display_pixels->read()); return true;
    case 'L':
    case 'l':
        if (res->rf_display->read() == 3) {
            // The flag is up only for the duration of this write, so just the work done inside it
            // sees the request for raw output.
            strain_raw_output = true;
            res->rf_redraw->write();
            strain_raw_output = false;
        }
        return true;
    case 'X':
    case 'x':
        // The limit is a plain variable without listeners, so the repaint is asked for directly.
        // One press takes 10 to 15, and Z divides by the same factor to go back.
        concavity_threshold *= 1.5;
        port.request_repaint();
        return true;
    case 'Z':
    case 'z':
        concavity_threshold /= 1.5;
        port.request_repaint();
        return true;
    case WXK_LEFT:
        if (current >= 1)
            change_frame(current - 1);
        return true;
    case WXK_RIGHT:
        if (current < frames - 1)
            change_frame(current + 1);
        return true;
    case WXK_UP:
    case WXK_DOWN: {
        const contour_object* objects = res->object->read();
        const long index = res->current_object->read();
        // Guards the object array's index range. The key still counts as handled, so it is not
        // passed on.
        if (!objects || index < 0 || index >= 201)
            return true;
        const std::vector<frame_contours>& groups = objects[index].frames;
        // Jumps between frames that hold contours of the current object. With groups at frames 3,
        // 8 and 12 and frame 8 shown, Up goes to 12 and Down to 3. The first match is taken, so it
        // is the nearest only if the groups are in ascending frame order.
        if (key_code == WXK_UP) {
            for (const frame_contours& group : groups)
                if (group.frame > current && group.frame < frames)
                    return change_frame(group.frame);
        } else {
            for (auto group = groups.rbegin(); group != groups.rend(); ++group)
                if (group->frame < current && group->frame >= 0)
                    return change_frame(group->frame);
        }
        return true;
    }
    // Keys not handled here return false so that the canvas can let the event through.
    default: return false;
    }
}

void review_state::run_calibration_hooks()
{
    calib_internals* active = res->calib_active->read();
    const auto& hooks = installed_review_calibration_hooks();
    // Writes only when the flag is set, so a paint does not send out a change notice each time.
    auto reset = [](bool_res_t* flag) {
        if (flag->read())
            flag->write(false);
    };
    // Without an image neither a line nor a point can be detected, so both flags are withdrawn and
    // no hook runs.
    if (!have_image) {
        reset(res->calib_line_avail);
        reset(res->calib_point_avail);
        return;
    }
    const bool defining = res->calib_defining_scaleline->read() || res->calib_defining_roi->read();
    // Detection needs picture and pose together, at the buffer's current size; a live frame of
    // another size does not match the calibration's coordinates.
    const bool frame_ready = shown_image.image() && shown_pose && frame.image_width == res->buf_width->read() &&
                             frame.image_height == res->buf_height->read();
    const bool ready = active && !defining && frame_ready;
    if (res->current_task_page->read() == pointer_calibration_page) {
        // Point detection needs the tracked tip, which only the paired mode supplies.
        if (ready && review_display_mode == review_live_paired && pointer_status != no_pointer && hooks.detect_point)
            hooks.detect_point(active, shown_image, shown_pose, pointer.tip);
        else
            reset(res->calib_point_avail);
    } else {
        // Line detection works on live paired frames and also on recorded ones that were stored
        // with positions.
        const bool posed_mode = review_display_mode == review_live_paired ||
                                (review_display_mode == review_recorded && res->pos_rec->read());
        if (ready && posed_mode && hooks.detect_line)
            hooks.detect_line(active, shown_image, shown_pose, shown_time);
        else
            reset(res->calib_line_avail);
    }
    // The region is drawn even while it is being defined or when detection was not possible, as
    // long as there is an image.
    if (active && hooks.draw_roi)
        hooks.draw_roi(active, 2);
}

// Looks the pose up afresh from the buffer or the capture event instead of using shown_pose. Plain
// live mode has no positions and returns false.
bool review_state::displayed_image(pose_handle& pose) const
{
    switch (review_display_mode) {
    case review_recorded:
        if (!res->pos_rec->read() || res->buf_frames->read() == 0)
            return false;
        pose = frame_buffer->positioncp(static_cast<std::int32_t>(res->buf_current_frame->read()));
        return static_cast<bool>(pose);
    case review_live_paired: {
        if (!res->live_pos_capture_event->was_written() || !installed_paired_frame_reader())
            return false;
        pose = installed_paired_frame_reader()(res->live_pos_capture_event->read()).probe_pose;
        return static_cast<bool>(pose);
    }
    default: return false;
    }
}

bool review_state::world_to_frame(const point3* points, point3* out, int count) const
{
    pose_handle pose;
    if (!displayed_image(pose))
        return false;
    for (int i = 0; i < count; ++i) {
        const point3 in_plane = to_plane(points[i], *pose.pose());
        // x and y become pixels while z stays in centimetres: at a scale of 0.05, a point 2 cm
        // along x is pixel 40.
        out[i] = {in_plane.x / res->xscale->read(), in_plane.y / res->yscale->read(), in_plane.z};
    }
    return true;
}

bool review_state::frame_to_world(double x, double y, point3& out) const
{
    pose_handle pose;
    if (!displayed_image(pose))
        return false;
    // A pixel lies in the image plane, so z is 0. Calibration is applied before the pose, the
    // reverse of to_plane, so world_to_frame returns the same pixel for the same pose.
    const point3 in_plane{res->xscale->read() * x, res->yscale->read() * y, 0.0};
    out = mtx_transform_point(mtx_from_pose_f(*pose.pose()), mtx_transform_point(probe_calibration(), in_plane));
    return true;
}
