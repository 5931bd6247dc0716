/*
 * Keeps one reslice view's plane, buffers and calibration in step with the shared resources.
 * Resource changes arrive through settings_changed, while the setters and plane operations are
 * called directly; both mark the image invalid, call build_reslice and raise the view's redisplay
 * flag. Placement combines frame poses with the calibration to choose a normal, centre and up
 * point, and may resize the buffers. The plane itself lives in the shared description, so the
 * queries derive their axes from it on every call.
 */
#include "reslice/reslice_internals.h"

#include "reslice/build_rules.h"
#include "reslice/image_correlation.h"
#include "reslice/multi_sweeps.h"
#include "reslice/pixel_rules.h"
#include "reslice/reslice_size.h"
#include "reslice/span_sampler.h"
#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "views/globcmap.h"

#include <wx/log.h>

#include <cmath>
#include <limits>

namespace {

// Handed to late_bound_delete so that reslice_info, which knows the engine only by a forward
// declaration, can have it deleted where the type is complete.
void destroy_engine(reslice_internals* engine)
{
    delete engine;
}

// The 21 resources whose changes the engine follows.
std::vector<base_res_t*> watched_resources()
{
    // The constructor and destructor both walk this list, so every procedure added is also
    // removed. Being listed only gets settings_changed called; what a change invalidates is
    // decided there.
    return {res->toggle_live, res->buf_frames,   res->dividing_planes, res->rf_redraw, res->dicom_redraw,
            res->masked_data, res->corrected_pos, res->corrected_pressure, res->cmap_changed, res->buf_width,
            res->buf_height,  res->dynamic_update, res->xtrans,     res->ytrans,    res->ztrans,
            res->azimuth,     res->elevation,    res->roll,        res->yscale,    res->xscale,
            res->pos_rec};
}

// The entry indexes the table unchecked and must lie in 0 to 4.
flag_res_t* redisplay_flag(int entry)
{
    flag_res_t* flags[reslice_view_count] = {res->redisplay_reslice0, res->redisplay_reslice1, res->redisplay_reslice2,
                                             res->redisplay_reslice3, res->redisplay_reslice4};
    return flags[entry];
}

// Rows 0 to 2 give axis directions and row 3 the translation, which is how place_isocentre gets a
// centre from it.
point3 row_of(const mtx& M, int row)
{
    return {M.m[row][0], M.m[row][1], M.m[row][2]};
}

// v without its component along the unit vector n, made unit.
point3 perpendicular_unit(const point3& v, const point3& n)
{
    // With v = (1, 0, 1) and n = (0, 0, 1) the dot product is 1, which leaves (1, 0, 0). The
    // subtraction is right only if n has unit length.
    return point3_unit(point3_sub(v, point3_scale(point3_dot(v, n), n)));
}

} // namespace

// Attaches to one record of the shared array, which must outlive the engine. Calibration and
// buffers come before placement, because place_plane measures frames with the scales and may
// replace the buffers.
reslice_internals::reslice_internals(int entry, int width, int height)
    : entry_(entry), description_(&res->reslice->read()[entry])
{
    // Installed before the record gets its owner, so a record with an engine attached always has a
    // way to destroy it.
    late_bound_delete<reslice_internals>::install(destroy_engine);
    change_procedure_ = std::make_unique<pmf_functor<reslice_internals>>(this, &reslice_internals::settings_changed);
    description_->owner = this;
    // Unless both sizes are positive, the record keeps the size it already had.
    if (width > 0 && height > 0) {
        description_->width = width;
        description_->height = height;
    }
    for (base_res_t* resource : watched_resources())
        resource->add_proc(change_procedure_.get());
    dynamic_update_ = res->dynamic_update->read();
    copy_calibration();
    new_buffers(description_->width, description_->height);
    // A record placed earlier keeps its plane, so a new engine on the same view shows the same
    // reslice again.
    if (res->buf_frames->read() > 0 && res->pos_rec->read() && !description_->placed)
        place_plane();
    build_reslice();
    raise_redisplay();
}

reslice_internals::~reslice_internals()
{
    // The procedure holds a pointer to this engine, so it must leave every resource before it is
    // destroyed.
    for (base_res_t* resource : watched_resources())
        resource->remove_proc(change_procedure_.get());
    change_procedure_.reset();
    free_buffers();
    // Without this the record's destructor would destroy the engine a second time.
    description_->owner = nullptr;
}

// --- Calibration and buffers --------------------------------------------------------------

void reslice_internals::copy_calibration()
{
    y_scale_ = res->yscale->read();
    x_scale_ = res->xscale->read();
    const double x = res->xtrans->read(), y = res->ytrans->read(), z = res->ztrans->read();
    const double a = res->azimuth->read(), e = res->elevation->read(), r = res->roll->read();
    calibration_ = mtx_from_pose(x, y, z, a, e, r);
    calibration_inverse_ = mtx_inverse_from_pose(x, y, z, a, e, r);
    // Entries made with the previous calibration no longer hold.
    for (frame_build& frame : frames_)
        frame.made = false;
}

// Finiteness is tested apart from the sign because infinity also passes the test for greater than
// zero. A zero x scale would make world_to_pixel divide by zero.
bool reslice_internals::calibration_usable() const
{
    return std::isfinite(x_scale_) && std::isfinite(y_scale_) && x_scale_ > 0 && y_scale_ > 0 &&
           mtx_is_finite(calibration_) && mtx_is_finite(calibration_inverse_);
}

// Frees the old buffers first, so old and new never occupy memory together. The price is that a
// refusal or failure leaves no buffers at all, and image() then gives null. The description's size
// isn't written here: callers store it only when this returns true.
bool reslice_internals::new_buffers(std::int64_t width, std::int64_t height)
{
    free_buffers();
    if (!reslice_size_allowed(width, height, description_->interpolate)) {
        wxLogError("A reslice of %lld x %lld pixels is beyond what can be shown (at most %lld pixels a side "
                   "and %lld MB of buffers).",
                   static_cast<long long>(width), static_cast<long long>(height),
                   static_cast<long long>(max_reslice_side), static_cast<long long>(max_reslice_buffer_bytes >> 20));
        return false;
    }
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    // Set ahead of each allocation, so the handler logs the message that belongs to the one that
    // failed.
    const char* failure = nullptr;
    try {
        failure = "Failed to allocate frame buffer for reslice window.";
        image_.assign(pixels, 0);
        failure = "Failed to allocate temporary frame buffer for reslice window.";
        work_image_.assign(pixels, 0);
        // Room for 20 slices at one byte a pixel, matching the bound in slice_image; at 512 x 512
        // that is 5242880 bytes.
        slice_stack_.assign(20 * pixels, 0);
        // Interpolation needs a second image and a pair of depths per pixel, the other mode a
        // single depth, so a change of mode has to come back through here.
        if (description_->interpolate) {
            failure = "Failed to allocate frame buffer for reslice window.";
            behind_image_.assign(pixels, 0);
            failure = "Failed to allocate depth buffer for reslice window.";
            depths_.assign(pixels, depth_pair{});
        } else {
            failure = "Failed to allocate depth buffer for reslice window.";
            depth_.assign(pixels, no_sample_in_front);
        }
    } catch (const std::bad_alloc&) {
        wxLogError("%s", failure);
        free_buffers();
        return false;
    }
    buffers_ready_ = true;
    return true;
}

void reslice_internals::free_buffers()
{
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    for (auto* bytes : {&image_, &work_image_, &slice_stack_, &behind_image_})
        std::vector<std::uint8_t>().swap(*bytes);
    std::vector<float>().swap(depth_);
    std::vector<depth_pair>().swap(depths_);
    // The flags fall with the memory, so image() and slice_image() can't hand out pointers into
    // empty vectors.
    buffers_ready_ = false;
    image_valid_ = false;
    stack_valid_ = false;
}

void reslice_internals::raise_redisplay() const
{
    redisplay_flag(entry_)->write();
}

// Stores a setting and rebuilds only if it differs, so repeating a value costs neither a build nor
// a redraw.
template <typename T>
void reslice_internals::change_and_rebuild(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    rebuild_and_raise();
}

// The image is marked invalid before the build so the old picture can't pass for the new one. The
// flag is raised whatever the build achieved, so the view also redraws when its image is gone.
void reslice_internals::rebuild_and_raise()
{
    image_valid_ = false;
    build_reslice();
    raise_redisplay();
}

// --- Change procedure ---------------------------------------------------------------------

void reslice_internals::settings_changed()
{
    // This and the following tests mostly just mark the image invalid, so several changes arriving
    // together share the one build at the end.
    if (res->buf_width->has_changed() || res->buf_height->has_changed())
        image_valid_ = false;
    // copy_calibration reads all eight values, so the first one found changed is enough. This has
    // to precede the placement further down, which uses the new scales and calibration.
    for (base_res_t* r : {static_cast<base_res_t*>(res->xtrans), static_cast<base_res_t*>(res->ytrans),
                          static_cast<base_res_t*>(res->ztrans), static_cast<base_res_t*>(res->azimuth),
                          static_cast<base_res_t*>(res->elevation), static_cast<base_res_t*>(res->roll),
                          static_cast<base_res_t*>(res->xscale), static_cast<base_res_t*>(res->yscale)})
        if (r->has_changed()) {
            copy_calibration();
            image_valid_ = false;
            break;
        }
    if (res->dynamic_update->has_changed()) {
        dynamic_update_ = res->dynamic_update->read();
        if (dynamic_update_) {
            // The colour map chooses the factors from the engines' sizes; without one, none.
            pixel_subsampling_ = slice_subsampling_ = 1;
            if (global_cmap != nullptr)
                global_cmap->get_reslice_subsampling(pixel_subsampling_, slice_subsampling_);
            // Keeps both factors in 1 to 16, so a zero from the colour map becomes 1.
            pixel_subsampling_ = std::clamp(pixel_subsampling_, 1, 16);
            slice_subsampling_ = std::clamp(slice_subsampling_, 1, 16);
        } else {
            // An image built with coarse factors must be redone at full detail. The slice factor
            // matters only to a thick reslice: factors 1 and 3 with zero thickness keep the image.
            // The tests must run before the factors are reset.
            if (pixel_subsampling_ != 1)
                image_valid_ = false;
            if (slice_subsampling_ != 1 && description_->thickness > 0)
                image_valid_ = false;
            pixel_subsampling_ = 1;
            slice_subsampling_ = 1;
        }
    }
    // Unlike the constructor, this places the plane even if it was placed before, since the
    // earlier position belonged to other frames. With no frames or positions the old plane stays.
    if (res->pos_rec->has_changed() || res->buf_frames->has_changed()) {
        image_valid_ = false;
        if (res->pos_rec->read() && res->buf_frames->read() > 0)
            place_plane();
    }
    for (base_res_t* r : {static_cast<base_res_t*>(res->dividing_planes), static_cast<base_res_t*>(res->rf_redraw),
                          static_cast<base_res_t*>(res->dicom_redraw), static_cast<base_res_t*>(res->corrected_pos),
                          static_cast<base_res_t*>(res->corrected_pressure),
                          static_cast<base_res_t*>(res->masked_data)})
        if (r->has_changed())
            image_valid_ = false;
    // While live, an invalid image is left unbuilt. Switching live off is itself a watched change,
    // so it brings control back here and the postponed build is done then.
    const bool live = res->toggle_live->read();
    if (!image_valid_ && !live) {
        build_reslice();
        raise_redisplay();
    }
    // Leaving live mode needs a redraw even when the image stayed valid and nothing was rebuilt.
    if (res->toggle_live->has_changed() && !live)
        raise_redisplay();
}

// --- Setters ------------------------------------------------------------------------------

void reslice_internals::set_width(std::int64_t width)
{
    // After a refused size the same value must bring the buffers back.
    if (width == description_->width && buffers_ready_)
        return;
    // The width is recorded only once buffers of that size exist, so the description keeps the
    // last accepted size after a refusal. The rebuild still follows, because the old buffers are
    // gone by then.
    if (new_buffers(width, description_->height))
        description_->width = static_cast<std::int32_t>(width);
    rebuild_and_raise();
}

void reslice_internals::set_height(std::int64_t height)
{
    if (height == description_->height && buffers_ready_)
        return;
    if (new_buffers(description_->width, height))
        description_->height = static_cast<std::int32_t>(height);
    rebuild_and_raise();
}

void reslice_internals::set_thickness(double thickness)
{
    change_and_rebuild(description_->thickness, thickness);
}

void reslice_internals::set_frame_thickness(double frame_thickness)
{
    change_and_rebuild(description_->frame_thickness, frame_thickness);
}

void reslice_internals::set_compounding(int compounding)
{
    if (compounding == description_->compounding)
        return;
    description_->compounding = compounding;
    // Compounding affects only a thick reslice, so a thin one keeps its image and is merely
    // redrawn.
    if (description_->thickness > 0) {
        image_valid_ = false;
        build_reslice();
    }
    raise_redisplay();
}

// Stores the four values together, so there is one build and none from a half-changed plane. With
// raise false the caller takes on the redraw.
void reslice_internals::set_plane(const std::array<double, 3>& normal, double plane_constant,
                                  const std::array<double, 3>& centre, const std::array<double, 3>& up_point,
                                  bool raise)
{
    reslice_info& d = *description_;
    if (normal == d.normal && plane_constant == d.plane_constant && centre == d.centre && up_point == d.up_point)
        return;
    d.normal = normal;
    d.plane_constant = plane_constant;
    d.centre = centre;
    d.up_point = up_point;
    image_valid_ = false;
    build_reslice();
    if (raise)
        raise_redisplay();
}

void reslice_internals::set_up_point(const std::array<double, 3>& up_point)
{
    change_and_rebuild(description_->up_point, up_point);
}

// The plane constant stays as it is, so the new centre must lie in the current plane for n.x + d =
// 0 to hold there.
void reslice_internals::set_centre(const std::array<double, 3>& centre)
{
    change_and_rebuild(description_->centre, centre);
}

// The constant is taken from the caller, not derived, and must match the new normal.
void reslice_internals::set_normal(const std::array<double, 3>& normal, double plane_constant)
{
    if (normal == description_->normal && plane_constant == description_->plane_constant)
        return;
    description_->normal = normal;
    description_->plane_constant = plane_constant;
    rebuild_and_raise();
}

void reslice_internals::set_use_correction(bool use)
{
    change_and_rebuild(use_correction_, use);
}

void reslice_internals::set_crop_surface(int object)
{
    change_and_rebuild(description_->crop_surface, object);
}

void reslice_internals::set_interpolate(bool interpolate)
{
    if (interpolate == description_->interpolate)
        return;
    // Stored before the buffers are made, because new_buffers reads it to decide which ones to
    // allocate.
    description_->interpolate = interpolate;
    new_buffers(description_->width, description_->height);
    rebuild_and_raise();
}

// Turning this off only marks the stack invalid: its memory and the image remain. Turning it on
// builds at once if rebuild is set; otherwise the slices wait for a later build. Neither raises
// the redisplay flag.
void reslice_internals::set_keep_slices(bool keep, bool rebuild)
{
    if (keep == description_->keep_slices)
        return;
    description_->keep_slices = keep;
    if (!keep) {
        stack_valid_ = false;
    } else if (rebuild) {
        image_valid_ = false;
        build_reslice();
    }
}

// --- Plane operations ---------------------------------------------------------------------

void reslice_internals::reset_plane()
{
    // Cleared first so that it shows whether place_plane succeeded; when that gives up early, no
    // build is made on the stale plane.
    description_->placed = false;
    image_valid_ = false;
    place_plane();
    if (description_->placed)
        build_reslice();
    raise_redisplay();
}

void reslice_internals::refresh()
{
    image_valid_ = false;
    if (description_->placed)
        build_reslice();
    raise_redisplay();
}

// Gives the transform from a frame's own plane, in scaled units, to the world. False means the
// frame has no usable pose, and callers skip it; T may already have been overwritten when the
// product isn't finite.
bool reslice_internals::frame_transform(int frame, mtx& T, bool corrected) const
{
    if (frame < 0 || frame >= static_cast<int>(frame_buffer->positions.size()))
        return false;
    pose_handle pose = frame_buffer->positions[frame];
    // The corrected pose needs the caller's request, the engine's setting and an existing
    // correlation result. Lacking one of these, the recorded pose is used.
    if (corrected && use_correction_) {
        if (const image_correlation* job = res->correlation->read())
            pose = job->corrected_pose(frame);
    }
    if (!pose)
        return false;
    T = mtx_multiply(mtx_from_pose_f(*pose.pose()), calibration_);
    return mtx_is_finite(T);
}

// Picks the placement by view: entries 0 to 2 follow the current frame, 3 the isocentre and the
// rest a sweep. It can return without placing anything, and then leaves the placed flag as it was.
void reslice_internals::place_plane()
{
    const int frames = static_cast<int>(res->buf_frames->read());
    const long current = res->buf_current_frame->read();
    // Applies to every view, including those whose placement doesn't use the current frame.
    if (current < 0 || current >= frames)
        return;
    if (entry_ <= 2) {
        mtx T;
        if (!frame_transform(static_cast<int>(current), T))
            return;
        place_through_current_frame(T);
    } else if (entry_ == 3) {
        place_isocentre();
    } else {
        place_along_sweep();
        // place_along_mean_axes has already finished the placement, and if no sweep was chosen
        // there is nothing to finish.
        return;
    }
    finish_placement();
}

// Must follow the last change of normal or centre, as the constant comes from both: n = (0, 0, 1)
// and centre (5, 5, 30) give -30, so that n.x + d = 0 at the centre.
void reslice_internals::finish_placement()
{
    reslice_info& d = *description_;
    d.plane_constant = -point3_dot(to_point3(d.normal), to_point3(d.centre));
    image_valid_ = false;
    d.placed = true;
}

// Builds a plane through the middle of the frame and perpendicular to it, from the transformed
// centre, edge midpoints and a point one unit off the frame.
void reslice_internals::place_through_current_frame(const mtx& T)
{
    const double W = res->buf_width->read() * x_scale_;
    const double H = res->buf_height->read() * y_scale_;
    const point3 C = mtx_transform_point(T, {W / 2, H / 2, 0});
    const point3 B = mtx_transform_point(T, {W / 2, H / 2, -1});
    const point3 top = mtx_transform_point(T, {W / 2, 0, 0});
    const point3 right = mtx_transform_point(T, {W, H / 2, 0});
    reslice_info& d = *description_;
    d.centre = to_array(C);
    const long frame_width = res->buf_width->read();
    const long frame_height = res->buf_height->read();
    // The normal runs down the frame and the up direction towards its right edge. This view keeps
    // its present size.
    if (entry_ == 0) {
        d.normal = to_array(point3_unit(point3_sub(C, top)));
        d.up_point = to_array(right);
        return;
    }
    // Up now leads out of the frame, through B. Entry 1 looks across the frame, so its image width
    // runs along the frame's height; entry 2 looks down it and takes the frame's width.
    d.normal = to_array(point3_unit(point3_sub(C, entry_ == 1 ? right : top)));
    d.up_point = to_array(B);
    const long new_width = entry_ == 1 ? frame_height : frame_width;
    if (new_buffers(new_width, frame_height)) {
        d.width = static_cast<std::int32_t>(new_width);
        d.height = static_cast<std::int32_t>(frame_height);
    }
}

// Fits the image to the frames' extent. The normal, centre and up point must already be set, since
// the extent is measured in pixels of the present description.
void reslice_internals::centre_on_extent(int first, int last, const point3& up, double width_factor,
                                         double height_factor, double add)
{
    point3 max, min;
    frames_extent(first, last, max, min);
    reslice_info& d = *description_;
    // Converted while the old centre and size still stand, because the extent was measured against
    // them. The z midpoint also moves the plane to the middle of the frames along its normal.
    const point3 centre = pixel_to_world((max.x + min.x) / 2, (max.y + min.y) / 2, (max.z + min.z) / 2);
    d.centre = to_array(centre);
    d.up_point = to_array(point3_add(centre, up));
    // An extent of 400 pixels with factor 1.05 and add 3 asks for 423.
    const std::int64_t width = size_from_extent((max.x - min.x) * width_factor + add);
    const std::int64_t height = size_from_extent((max.y - min.y) * height_factor + add);
    if (new_buffers(width, height)) {
        d.width = static_cast<std::int32_t>(width);
        d.height = static_cast<std::int32_t>(height);
    }
}

void reslice_internals::place_isocentre()
{
    const mtx M = mtx_from_pose(res->isocentre_xtrans->read(), res->isocentre_ytrans->read(),
                                res->isocentre_ztrans->read(), res->isocentre_azimuth->read(),
                                res->isocentre_elevation->read(), res->isocentre_roll->read());
    const mtx I = mtx_rigid_inverse(M);
    reslice_info& d = *description_;
    // Up and normal are both negated, so for a right-handed rotation their cross product, the
    // right axis, still runs along row 0.
    const point3 up = point3_scale(-1, row_of(I, 1));
    d.normal = to_array(point3_scale(-1, row_of(I, 2)));
    d.centre = to_array(row_of(I, 3));
    d.up_point = to_array(point3_add(row_of(I, 3), up));
    d.plane_constant = -point3_dot(to_point3(d.normal), to_point3(d.centre));
    // The isocentre fixes the orientation and a reference point only; this call then moves the
    // centre to the middle of the frames.
    centre_on_extent(0, static_cast<int>(res->buf_frames->read()) - 1, up, 1.05, 1.05, 3);
}

void reslice_internals::place_along_sweep()
{
    const int frames = static_cast<int>(res->buf_frames->read());
    const multi_sweeps& partition = *res->sweeps->read();
    int first = 0;
    int last = frames - 1;
    // With fewer than two sweeps the whole recording is used.
    if (partition.count(frames) >= 2) {
        const int w = installed_reslice_services().pressure_sweep();
        // Sweeps are numbered from 1 here. A number out of range leaves the plane as it is.
        if (w < 1 || w > static_cast<int>(partition.sweeps.size()))
            return;
        last = partition.sweeps[w - 1].last_frame;
        // A sweep starts just after the previous one ends: with last frames 99 and 199, sweep 2
        // covers 100 to 199.
        first = w == 1 ? 0 : partition.sweeps[w - 2].last_frame + 1;
    }
    place_along_mean_axes(first, last, 0, 1.05, 1.1, 3);
}

// Averages the frames' axes by summing rows of their transforms and making the sum unit length.
// normal_row picks the frame axis that becomes the normal: 0 for a sweep, 2 for the minimum voxel
// fit.
void reslice_internals::place_along_mean_axes(int first, int last, int normal_row, double width_factor,
                                              double height_factor, double margin)
{
    point3 normal_sum, y_sum;
    for (int f = first; f <= last; ++f) {
        mtx T;
        if (!frame_transform(f, T))
            continue;
        normal_sum = point3_add(normal_sum, row_of(T, normal_row));
        y_sum = point3_add(y_sum, row_of(T, 1));
    }
    reslice_info& d = *description_;
    const point3 n = point3_unit(normal_sum);
    // The two averages needn't be at right angles, but the pixel conversions rely on perpendicular
    // axes.
    const point3 up = perpendicular_unit(y_sum, n);
    d.normal = to_array(n);
    // A provisional centre at the world origin, with up_point equal to the up direction, gives
    // centre_on_extent valid axes to measure with.
    d.centre = {};
    d.plane_constant = 0;
    d.up_point = to_array(up);
    centre_on_extent(first, last, up, width_factor, height_factor, margin);
    finish_placement();
}

// Lays the plane parallel to the average frame over the whole recording, with just 2 added to each
// side instead of a proportional margin.
void reslice_internals::locate_for_minimum_voxels()
{
    place_along_mean_axes(0, static_cast<int>(res->buf_frames->read()) - 1, 2, 1.0, 1.0, 2);
    build_reslice();
    raise_redisplay();
}

// --- Queries ------------------------------------------------------------------------------

plane_axes reslice_internals::axes() const
{
    return plane_axes_of(*description_, x_scale_);
}

// The pointer lasts only until the buffers are next freed or replaced, which a setter or a
// placement may do.
const std::uint8_t* reslice_internals::image() const
{
    return image_valid_ && buffers_ready_ ? image_.data() : nullptr;
}

const std::uint8_t* reslice_internals::slice_image(int k) const
{
    if (!stack_valid_ || !buffers_ready_ || k < 0 || k >= 20)
        return nullptr;
    // Slices lie end to end, so slice 2 of a 512 x 512 reslice starts at byte 524288.
    return slice_stack_.data() + std::size_t(k) * description_->width * description_->height;
}

point3 reslice_internals::pixel_to_world(double x, double y, double z) const
{
    // The leading :: reaches the free function, which the member of the same name hides.
    return ::pixel_to_world(axes(), x, y, z);
}

void reslice_internals::world_to_pixel(const point3* points, point3* out, std::size_t count) const
{
    // Taken once for the whole batch, since every call to axes() works them out again.
    const plane_axes a = axes();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = ::world_to_pixel(a, points[i]);
}

// Gives the bounds of the frames in pixel coordinates, z being the distance from the plane, and
// also stores the range of plane constants in the description. Corners are enough, because a flat
// rectangle reaches its extremes there.
void reslice_internals::frames_extent(int first, int last, point3& max, point3& min)
{
    const double W = res->buf_width->read() * x_scale_;
    const double H = res->buf_height->read() * y_scale_;
    const int frames = static_cast<int>(res->buf_frames->read());
    const plane_axes a = axes();
    max = {-1e10, -1e10, -1e10};
    min = {1e10, 1e10, 1e10};
    bool any = false;
    for (int f = std::max(first, 0); f <= last && f < frames; ++f) {
        mtx T;
        if (!frame_transform(f, T))
            continue;
        for (const point3& corner : {point3{0, 0, 0}, point3{0, H, 0}, point3{W, 0, 0}, point3{W, H, 0}}) {
            const point3 p = ::world_to_pixel(a, mtx_transform_point(T, corner));
            max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
            min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
            any = true;
        }
    }
    // Without a usable frame the starting values would survive as an enormous extent, so zeros are
    // returned.
    if (!any) {
        max = {};
        min = {};
    }
    const point3 n = to_point3(description_->normal);
    // The extents are kept as plane constants, which have the opposite sign to positions: with n =
    // (0, 0, 1) and frames from z = 10 to 30, the values are -10 and -30, and the swap puts them
    // in order.
    double low = -point3_dot(n, ::pixel_to_world(a, min.x, min.y, min.z));
    double high = -point3_dot(n, ::pixel_to_world(a, max.x, max.y, max.z));
    if (low > high)
        std::swap(low, high);
    description_->extent_min = low;
    description_->extent_max = high;
}

// Finds where a frame's outline crosses the plane, in pixel coordinates. out is meaningful only
// when this returns true.
bool reslice_internals::frame_intersection(int frame, std::array<point3, 2>& out) const
{
    if (!description_->placed || frame < 0 || frame >= res->buf_frames->read())
        return false;
    mtx T;
    // Asks for the corrected pose, unlike the placement code, so the line follows the correction
    // setting.
    if (!frame_transform(frame, T, true))
        return false;
    const double W = res->buf_width->read() * x_scale_;
    const double H = res->buf_height->read() * y_scale_;
    const plane_axes a = axes();
    // Listed in order round the frame, so that neighbouring entries are the ends of an edge.
    point3 corners[4] = {{0, 0, 0}, {0, H, 0}, {W, H, 0}, {W, 0, 0}};
    for (point3& c : corners)
        c = ::world_to_pixel(a, mtx_transform_point(T, c));
    int found = 0;
    for (int i = 0; i < 4; ++i) {
        const point3& c = corners[i];
        const point3& n = corners[(i + 1) % 4];
        // A corner exactly on the plane counts as the non-negative side, so it isn't found on both
        // of its edges. Past this test the two z values differ, and the division below can't be by
        // zero.
        if ((c.z < 0) == (n.z < 0))
            continue;
        // The fraction of the way from c to n: z values 2 and -6 give 0.25, and 0.25 x -6 + 0.75 x
        // 2 is 0.
        const double t = c.z / (c.z - n.z);
        if (found < 2)
            out[found] = {t * n.x + (1 - t) * c.x, t * n.y + (1 - t) * c.y, 0};
        ++found;
    }
    return found == 2;
}

// Moves the point to the nearest frame line and returns that frame, or returns -1 with the point
// unchanged. Only x and y are altered.
int reslice_internals::snap_to_frame(point3& point) const
{
    const int frames = static_cast<int>(res->buf_frames->read());
    int best = -1;
    double best_distance = std::numeric_limits<double>::infinity();
    point3 best_point;
    for (int f = 0; f < frames; ++f) {
        std::array<point3, 2> ends;
        if (!frame_intersection(f, ends))
            continue;
        const point3& A = ends[0];
        const point3 AB = point3_sub(ends[1], A);
        // Perpendicular projection onto the line A-B.
        double t = ((point.x - A.x) * AB.x + (point.y - A.y) * AB.y) / (AB.x * AB.x + AB.y * AB.y);
        // When both ends coincide the division is 0 / 0, and the first end is used.
        if (!std::isfinite(t))
            t = 0;
        // Keeps the candidate within the frame's outline: t = 1.3 becomes 1, the second end.
        t = std::clamp(t, 0.0, 1.0);
        const point3 candidate = {A.x + t * AB.x, A.y + t * AB.y, 0};
        const double dx = candidate.x - point.x, dy = candidate.y - point.y;
        const double distance = dx * dx + dy * dy;
        // Squared distances order the same way as true ones. The strict comparison gives a tie to
        // the lowest frame number.
        if (distance < best_distance) {
            best_distance = distance;
            best = f;
            best_point = candidate;
        }
    }
    if (best >= 0) {
        point.x = best_point.x;
        point.y = best_point.y;
    }
    return best;
}
