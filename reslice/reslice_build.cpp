// Building a reslice image from the recorded frames: each frame is a thin slab, and the
// reslice pixels inside the polygon where the plane cuts a slab take their values from that
// frame (the nearest one, or in accurate mode the nearest in front and behind, blended).
#include "reslice/reslice_internals.h"

#include "reslice/build_rules.h"
#include "reslice/column_walk.h"
#include "reslice/crossing_list.h"
#include "reslice/image_correlation.h"
#include "reslice/multi_sweeps.h"
#include "reslice/pixel_rules.h"
#include "reslice/polygon_scan.h"
#include "reslice/slice_combining.h"
#include "reslice/span_sampler.h"
#include "reslice/tilted_projection.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "views/globcmap.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The least half thickness of a slab, in world units. It keeps a frame without a usable neighbour
// from having no depth at all, so that the plane can still cut it.
constexpr double thinnest_slab = 0.00001;
// Leaves out the last surface resource, both as a chosen crop object and when cropping by all of
// them.
constexpr int crop_object_count = surface_resource_count - 1;

// What the build reads of the data's kind.
struct data_kind {
    bool zero_is_no_data = false;
    bool smooth = true;
    bool doppler = false;
    bool strain = false;
};

// RF and masked data take the value 0 as no data. Doppler and strain pixels are blended through
// globcmap_t rather than as plain grey values, so neither counts as smooth.
data_kind current_data_kind()
{
    data_kind kind;
    const bool rf = res->buf_rf->read();
    kind.zero_is_no_data = rf || res->masked_data->read() > 0;
    kind.doppler = res->buf_doppler->read();
    kind.strain = rf && res->rf_display->read() == 3;
    kind.smooth = !kind.doppler && !kind.strain;
    return kind;
}

point3 to_frame_pixels(const mtx& world_to_frame, const point3& p, double sx, double sy)
{
    // x and y become pixel numbers but z stays a distance in world units, which is what
    // half_thickness is compared with.
    const point3 q = mtx_transform_point(world_to_frame, p);
    return {q.x / sx, q.y / sy, q.z};
}

// Carries the two flags as a type, so that the generic lambda in rasterise can hand them on as
// template arguments.
template <bool Accurate, bool Smooth>
struct sampling_mode {
    static constexpr bool accurate = Accurate;
    static constexpr bool smooth = Smooth;
};

// Where the first sample lies within its pixel block.
double sample_offset(int sub)
{
    // With sub = 1 this is the pixel's centre, with sub = 2 the centre of the 2 x 2 block, and
    // with sub = 3 the centre of the block's first pixel.
    return sub % 2 == 1 ? 0.5 : 1.0;
}

// Whether a frame's slab (within h of its plane) may meet the reslice rectangle, whose point
// (s, t) lies at origin.z + s x_step.z + t y_step.z from the frame. The distance is affine in
// (s, t), so its extremes over the rectangle lie at its corners: most frames of a sweep lie
// wholly to one side and need no polygon. The margin leaves a slab that only touches the
// rectangle to the polygon clipping.
bool slab_may_reach(const point3& origin, const point3& x_step, const point3& y_step, double h,
                    const plane_vertex* rectangle)
{
    double low = 0, high = 0;
    for (int i = 0; i < 4; ++i) {
        const double z = origin.z + rectangle[i].s * x_step.z + rectangle[i].t * y_step.z;
        low = i == 0 ? z : std::min(low, z);
        high = i == 0 ? z : std::max(high, z);
    }
    const double reach = h * (1 + 1e-9) + 1e-12;
    // For h = 0.05, corner distances from 0.2 to 0.9 rule the frame out, while -0.3 to 0.9 keep it
    // although no corner lies within the slab.
    return low <= reach && high >= -reach;
}

// Clears `building` whatever way the build ends, and drops its progress window.
class build_scope {
public:
    // build_reslice tests the flag before it makes a scope, so a call arriving during a build
    // returns without clearing the flag of the build under way.
    build_scope(bool& building, std::unique_ptr<build_progress>& progress) : building_(building), progress_(progress)
    {
        building_ = true;
    }
    ~build_scope()
    {
        // The window goes while the flag is still set, so a build asked for during its closing is
        // refused.
        progress_.reset();
        building_ = false;
    }

private:
    bool& building_;
    std::unique_ptr<build_progress>& progress_;
};

} // namespace

// Draws the reslice as 2K + 1 parallel slices, or a single one when K is 0. Sweeps and frames are
// prepared first, then RF frames are converted, which may still drop some of them. For each slice
// the frames are drawn, blended in accurate mode, spread over the skipped pixels and, in a thick
// reslice, combined into image_.
void reslice_internals::build_reslice()
{
    if (!description_->placed || building_)
        return;
    build_scope scope(building_, conversion_progress_);
    ++builds_started_;
    if (!buffers_ready_)
        return;
    if (!calibration_usable()) {
        wxLogError("The pixel scales (%g, %g) or the probe calibration are not usable numbers: "
                   "the reslice cannot be built.",
                   x_scale_, y_scale_);
        return;
    }
    // The recorded count is held to the images that exist, and a negative one becomes 0, so that
    // indexing images below stays in range.
    const int frames = static_cast<int>(std::clamp<long>(res->buf_frames->read(), 0,
                                                         static_cast<long>(frame_buffer->images.size())));
    const int width = description_->width;
    const int height = description_->height;
    const bool accurate = description_->interpolate;
    const image_correlation* job = use_correction_ ? res->correlation->read() : nullptr;
    // Scratch space for one pressure-corrected frame. draw_frame falls back to the frame's own
    // image while this is empty.
    if (job != nullptr && job->correct_pressure)
        corrected_image_.resize(std::size_t(std::max<long>(0, res->buf_width->read())) *
                                std::size_t(std::max<long>(0, res->buf_height->read())));
    prepare_sweeps(frames);
    const thick_slices slices = thick_slice_count(description_->thickness, slice_subsampling_, x_scale_);
    const int K = slices.K;
    std::fill(image_.begin(), image_.end(), 0);
    if (accurate)
        std::fill(behind_image_.begin(), behind_image_.end(), 0);
    const bool keep_stack = K > 0 && description_->keep_slices;
    if (keep_stack)
        std::fill(slice_stack_.begin(), slice_stack_.end(), 0);
    stack_valid_ = keep_stack;
    // Without frames the cleared image is the finished result.
    if (frames == 0) {
        image_valid_ = true;
        return;
    }
    const int sub = std::max(1, pixel_subsampling_);
    const plane_axes a = axes();
    if (!prepare_frames(frames, a, sub, slices.spacing, K))
        return;
    std::unique_ptr<build_progress> slice_progress;
    // A window opens only at full slice resolution and for many slices: K above 20, or above 10
    // when the stack is kept. K = 11 with a stack means 23 slices.
    if (slice_subsampling_ == 1 && K > (keep_stack ? 10 : 20))
        slice_progress = installed_reslice_services().open_progress(
            "Calculating thick reslice", wxString::Format("Currently processing slice %i of %i.", 0, 2 * K), 2 * K + 1);
    const data_kind kind = current_data_kind();
    if (kind.strain) {
        if (res->frames_in_vol->read() > 1)
            installed_reslice_services().generate_3d_elastogram();
        else if (res->pos_rec->read())
            installed_reslice_services().generate_freehand_3d_elastogram();
    }
    convert_rf_frames(frames);
    // A thick reslice draws each slice into a work image and gathers the result in image_; a
    // single slice is drawn straight into image_, which was cleared above.
    target_ = K > 0 ? work_image_.data() : image_.data();
    const combine_mode mode = combine_mode_of(description_->compounding, kind.doppler);
    for (int k = -K; k <= K; ++k) {
        // Stopping here keeps what the slices so far have combined; the image handles are still
        // released and the image is marked valid.
        if (slice_progress &&
            !slice_progress->update(k + K, wxString::Format("Currently processing slice %i of %i.", k + K, 2 * K)))
            break;
        if (K > 0) {
            std::fill(work_image_.begin(), work_image_.end(), 0);
            if (accurate)
                std::fill(behind_image_.begin(), behind_image_.end(), 0);
        }
        // The order matters: drawing and blending touch only the sample grid, fill_subsampled
        // spreads those samples over their blocks, and combine_slice takes in the whole image.
        draw_slice(k, slices.spacing, sub, a);
        if (accurate)
            blend_accurate(sub);
        fill_subsampled(target_, width, height, sub);
        if (K > 0)
            combine_slice(k, K, mode, kind.strain, keep_stack);
        // prepare_frames put the origins on slice -K. With K = 2, four steps carry them to slice
        // +2, so none is taken after the last slice. Unused frames are stepped too, which does no
        // harm because prepare_frames sets the origin afresh for a frame it uses.
        if (k < K)
            for (frame_build& frame : frames_)
                frame.origin = point3_add(frame.origin, frame.slice_step);
    }
    // Drops the image handles taken in prepare_frames, so that they are not held between builds.
    for (frame_build& frame : frames_)
        frame.image.release();
    image_valid_ = true;
}

void reslice_internals::combine_slice(int k, int K, combine_mode mode, bool strain, bool keep_stack)
{
    const int width = description_->width;
    const int height = description_->height;
    // Stays empty except for averaged strain, whose pixels are indices into a colour scale and
    // need the colour map's own blending.
    slice_combiner::scale_blend strain_blend;
    if (strain && mode == combine_mode::grey_average)
        strain_blend = globcmap_t::blend_scale_indices;
    // The ordinal of this slice, starting at 1: with K = 2, slice -2 gives 1, slice 0 gives 3 and
    // slice 2 gives 5.
    const slice_combiner combine(mode, k + K + 1, strain_blend);
    combine.combine_row(image_.data(), work_image_.data(), image_.size());
    if (keep_stack)
        project_slice(work_image_.data(), width, height, k, combine, slice_stack_.data());
}

// Expresses the reslice plane in each frame's own pixel coordinates and settles how thick each
// frame's slab is. The mapping is affine, so one origin and three steps (per sample column, per
// sample row, per slice) reach any sample without another matrix product. Frames without a usable
// pose stay unused.
bool reslice_internals::prepare_frames(int frames, const plane_axes& a, int sub, double spacing, int K)
{
    const reslice_info& d = *description_;
    const double W = res->buf_width->read() * x_scale_;
    const double H = res->buf_height->read() * y_scale_;
    const double a0 = sample_offset(sub);
    // Samples at the plane's first pixel and far ends, and one slice away. With width 401 and sub
    // = 2 the x points lie 400 pixels apart, and x_step takes 2/400 of that difference: two pixels
    // a sample.
    const point3 P00 = ::pixel_to_world(a, a0, a0, 0);
    const point3 P10 = ::pixel_to_world(a, d.width - 1 + a0, a0, 0);
    const point3 P01 = ::pixel_to_world(a, a0, d.height - 1 + a0, 0);
    const point3 Pz = ::pixel_to_world(a, a0, a0, spacing);
    // A one-pixel side has no step to divide: its single pixel is the only sample.
    const double columns = std::max(1, d.width - 1);
    const double rows = std::max(1, d.height - 1);
    // The array grows but does not shrink, so it can hold entries past the current frame count;
    // draw_slice bounds its loop for that reason.
    if (frames_.size() < std::size_t(frames))
        frames_.resize(frames);
    const image_correlation* job = use_correction_ ? res->correlation->read() : nullptr;
    const multi_sweeps& partition = *res->sweeps->read();
    const bool strain_volumes = res->frames_in_vol->read() > 1 && res->rf_display->read() == 3;
    const long frames_in_volume = res->frames_in_vol->read();
    int previous = -1;
    for (int f = 0; f < frames; ++f) {
        frame_build& frame = frames_[f];
        // Cleared first, so that leaving the loop body early at any point below means the frame is
        // not drawn.
        frame.used = false;
        frame.image.release();
        // Only the last strain volume is shown: of 100 frames with 20 in a volume, frames 0 to 79
        // are passed over.
        if (strain_volumes && f < frames - frames_in_volume)
            continue;
        pose_handle pose = f < static_cast<int>(frame_buffer->positions.size()) ? frame_buffer->positions[f]
                                                                                 : pose_handle();
        // The corrected pose replaces the recorded one, including when it is empty, and the frame
        // is then skipped.
        if (job != nullptr)
            pose = job->corrected_pose(f);
        if (!pose)
            continue;
        update_frame_transforms(frame, *pose.pose());
        if (!frame.finite)
            continue;
        const mtx& to_frame = frame.to_frame;
        const point3 f00 = to_frame_pixels(to_frame, P00, x_scale_, y_scale_);
        frame.x_step = point3_scale(sub / columns, point3_sub(to_frame_pixels(to_frame, P10, x_scale_, y_scale_), f00));
        frame.y_step = point3_scale(sub / rows, point3_sub(to_frame_pixels(to_frame, P01, x_scale_, y_scale_), f00));
        frame.slice_step = point3_sub(to_frame_pixels(to_frame, Pz, x_scale_, y_scale_), f00);
        // Starts K slices back from the plane; build_reslice steps forward from here.
        frame.origin = point3_sub(f00, point3_scale(K, frame.slice_step));
        frame.image = frame_buffer->images[f];
        frame.used = true;
        frame.half_thickness = thinnest_slab;
        if (d.frame_thickness != 0) {
            // A thickness that has been set is used as given, without looking at the neighbouring
            // frames.
            frame.half_thickness = d.frame_thickness;
        } else if (previous >= 0 && partition.sweeps_before(previous) == partition.sweeps_before(f)) {
            // Taken only between frames of the same sweep, so the space between two sweeps is not
            // bridged.
            const double gap = corner_gap(frame.transform, frames_[previous].transform, frame_normal(frame.transform), W, H);
            double h = thinnest_slab;
            // The nearest mode lets two slabs meet halfway. The accurate mode makes them overlap
            // across the whole gap, so that a pixel between two frames gets a sample from each. A
            // gap of 0.1 gives 0.05001 or 0.10001. Frames closer than the thinnest slab keep that
            // minimum.
            if (gap >= thinnest_slab)
                h = (d.interpolate ? gap : gap / 2) + thinnest_slab;
            // A wide jump is left open instead of being filled from distant frames: for a frame 4
            // units wide the limit is 0.5.
            if (h > W / 8)
                h = thinnest_slab;
            // The slab is symmetric, so a frame takes the larger of the gaps to its two
            // neighbours. This is why the earlier frame may still grow here.
            frames_[previous].half_thickness = std::max(frames_[previous].half_thickness, h);
            frame.half_thickness = h;
        }
        // Reached only by frames that are used, so the next gap is measured across any skipped
        // ones.
        previous = f;
    }
    return true;
}

// Remakes a frame's matrices only when its pose has changed. The comparison is by bytes, so an
// unchanged pose holding NaN also counts as the same. Only the pose is compared: frame.made has to
// be cleared when the calibration changes.
void reslice_internals::update_frame_transforms(frame_build& frame, const pose_t& pose) const
{
    if (frame.made && std::memcmp(&frame.made_from, &pose, sizeof pose) == 0)
        return;
    const mtx pose_transform = mtx_from_pose_f(pose);
    frame.transform = mtx_multiply(pose_transform, calibration_);
    // The rigid inverse is the very matrix the pose gives directly, without its sines again.
    frame.to_frame = mtx_multiply(calibration_inverse_, mtx_rigid_inverse(pose_transform));
    frame.finite = mtx_is_finite(frame.transform) && mtx_is_finite(frame.to_frame);
    frame.made_from = pose;
    frame.made = true;
}

// Sets up the sweep outlines that draw_slice projects and draw_frame clips by. With fewer than two
// sweeps the count is 0 and frames are not restricted by sweep.
void reslice_internals::prepare_sweeps(int frames)
{
    const multi_sweeps& partition = *res->sweeps->read();
    const std::size_t count = frames > 0 && partition.sweeps.size() >= 2 ? partition.sweeps.size() : 0;
    if (sweeps_.size() < count)
        sweeps_.resize(count);
    // The array may be longer than this build needs; zero counts keep outlines of an earlier build
    // from being used.
    for (sweep_build& sweep : sweeps_)
        sweep.count = 0;
    sweep_direction_ = {};
    sweeps_reversed_ = false;
    sweep_count_ = static_cast<int>(count);
    const bool single = res->use_single_sweep->read();
    const long shown = res->sweep_disp_number->read();
    const point3 n = to_point3(description_->normal);
    for (std::size_t i = 0; i < count; ++i) {
        const sweep_record& record = partition.sweeps[i];
        // A sweep passed over here keeps count 0, and draw_frame then drops its frames. That is
        // how showing a single sweep hides the others.
        if (record.cell.size() <= 1 || (single && static_cast<long>(i) != shown))
            continue;
        sweeps_[i].count = static_cast<int>(record.cell.size());
        if (sweeps_[i].vertices.size() < record.cell.size())
            sweeps_[i].vertices.resize(record.cell.size());
        sweep_direction_ = cell_direction(record.direction, n);
        // Seen against the normal, a cell's outline turns the other way round. draw_slice then
        // fills the vertices in backwards, so that the clipping outline keeps its sense of
        // rotation.
        sweeps_reversed_ = point3_dot(n, sweep_direction_) <= 0;
    }
}

// Converts the stale RF frames ahead of drawing, so that progress can be shown and the work
// cancelled.
void reslice_internals::convert_rf_frames(int frames)
{
    const long frames_in_volume = res->frames_in_vol->read();
    const bool rf = res->buf_rf->read();
    const long current = res->buf_current_frame->read();
    const auto stamp = static_cast<std::int32_t>(res->rf_redraw->raise_count_value());
    bool cancelled = false;
    for (int j = 0; j < frames; ++j) {
        const int f = conversion_visit_order(j, frames, frames_in_volume);
        // The visiting order may name a frame outside the range; such a step is passed over.
        if (f < 0 || f >= frames)
            continue;
        frame_build& frame = frames_[f];
        // Work is due for a frame whose stamp is out of date, and for the current frame once a
        // window is open. The window is opened by the first such frame, so a build with nothing to
        // convert shows none.
        if (rf && frame.used && frame.image.rf() != nullptr &&
            (frame.image.rf_stamp() != stamp || (f == current && conversion_progress_))) {
            const wxString message = wxString::Format("Currently converting frame %i of %li.", j, long(frames));
            // After a cancel the frames still awaiting conversion are left out of the image, while
            // those already up to date are drawn.
            if (cancelled) {
                frame.used = false;
            } else if (!conversion_progress_ && !cancelled) {
                conversion_progress_ = installed_reslice_services().open_progress(
                    res->rf_display->read() < 3 ? "Converting RF data" : "Calculating 2D strain data", message, frames);
            } else if (!conversion_progress_->update(j, message)) {
                cancelled = true;
                frame.used = false;
            }
            if (frame.used)
                frame.image.image();
        }
        // Frames of earlier volumes are dropped after their conversion, not before it.
        if (frames_in_volume > 1 && f < frames - frames_in_volume)
            frame.used = false;
    }
}

// Draws slice k. The depth buffers are reset, the crop spans and sweep outlines are found for this
// slice's plane, and then the used frames compete for each sample by their distance from it.
void reslice_internals::draw_slice(int k, double spacing, int sub, const plane_axes& a)
{
    const reslice_info& d = *description_;
    // Depths left from the previous slice would shut out this slice's samples.
    if (d.interpolate)
        fill_by_copies(depths_.data(), depths_.size(), depth_pair{});
    else
        fill_by_copies(depth_.data(), depth_.size(), no_sample_in_front);
    gather_crop_list(k * spacing, sub);
    const point3 n = to_point3(d.normal);
    const double n_length = std::sqrt(point3_dot(n, n));
    const multi_sweeps& partition = *res->sweeps->read();
    const double offset = sample_offset(sub);
    for (int i = 0; i < sweep_count_; ++i) {
        sweep_build& sweep = sweeps_[i];
        if (sweep.count <= 1)
            continue;
        const std::vector<point3>& cell = partition.sweeps[i].cell;
        const double nd = point3_dot(n, sweep_direction_);
        for (int v = 0; v < sweep.count; ++v) {
            const point3& b = cell[v];
            // Solves n.(b + t direction) + D = k spacing |n| for t; the factor |n| allows a normal
            // that is not of unit length. With n = (0, 0, 2), D = -4, an offset of 0.5, b at the
            // origin and direction (0, 0, 1), t is 2.5.
            const double t = -(point3_dot(n, b) + d.plane_constant - k * spacing * n_length) / nd;
            const point3 p = ::world_to_pixel(a, point3_add(b, point3_scale(t, sweep_direction_)));
            // In the coordinates of the sample grid, whose origin is the first sample's centre.
            sweep.vertices[sweeps_reversed_ ? sweep.count - 1 - v : v] = {(p.x - offset) / sub, (p.y - offset) / sub};
        }
    }
    // The scans leave out a pixel exactly on a lowest edge or on the top row's edge, so the
    // rectangle is widened a little. Width 401 with sub = 2 gives X = 200.00001, and samples 0 and
    // 200 are both in.
    const double X = (d.width - 1) / double(sub) + 0.00001;
    const double Y = (d.height - 1) / double(sub) + 0.00001;
    const plane_vertex rectangle[4] = {{-0.00001, -0.00001}, {X, -0.00001}, {X, Y}, {-0.00001, Y}};
    for (int f = 0; f < static_cast<int>(frames_.size()) && f < res->buf_frames->read(); ++f)
        if (frames_[f].used)
            draw_frame(f, sub, rectangle);
    free_intersections(crop_);
}

// Finds the spans of each row that lie inside the crop surfaces, on the plane `offset` from the
// reslice. An index picks one surface and -2 joins them all; with any other value, or a chosen
// surface that does not exist, the list stays empty and drawing is not cropped.
void reslice_internals::gather_crop_list(double offset, int sub)
{
    free_intersections(crop_);
    const int object = description_->crop_surface;
    reslice_services& services = installed_reslice_services();
    if (object >= 0 && object < crop_object_count) {
        if (surface_interp* surface = res->surface(object)->read())
            services.surface_intersection(surface, entry_, sub, offset, crop_);
        return;
    }
    if (object != -2)
        return;
    for (int i = 0; i < crop_object_count; ++i) {
        surface_interp* surface = res->surface(i)->read();
        if (surface == nullptr)
            continue;
        // While the list is empty a surface writes straight into it; later ones are found
        // separately and merged.
        if (crop_.empty()) {
            services.surface_intersection(surface, entry_, sub, offset, crop_);
            continue;
        }
        crossing_list more;
        if (services.surface_intersection(surface, entry_, sub, offset, more))
            add_intersections(crop_, more);
    }
}

// Cuts one frame's slab with the slice plane and draws the polygon that remains after clipping. A
// frame that is out of reach, hidden by its sweep or without pixels returns early and leaves the
// buffers alone.
void reslice_internals::draw_frame(int f, int sub, const plane_vertex* rectangle)
{
    frame_build& frame = frames_[f];
    if (!slab_may_reach(frame.origin, frame.x_step, frame.y_step, frame.half_thickness, rectangle))
        return;
    const slab_frame geometry{static_cast<int>(res->buf_width->read()), static_cast<int>(res->buf_height->read()),
                              x_scale_, y_scale_};
    plane_vertex polygon[polygon_capacity];
    slab_edge_entries edges;
    edges.fill(-1);
    int count = intersect_plane_with_frame(geometry, frame.origin, frame.x_step, frame.y_step, polygon, edges,
                                           frame.half_thickness);
    // The cut points have to be in order round the polygon before they can be clipped as an
    // outline.
    count = order_intersections(polygon, edges, count);
    // Clipping to the image also bounds the writes: draw_span computes its index from row and
    // column with no range check.
    count = clip_intersection_to_poly(polygon, count, rectangle, 4);
    if (sweep_count_ > 0) {
        // Frames after the last sweep record belong to the sweep being recorded, which has no cell.
        const int sweep = res->sweeps->read()->sweeps_before(f);
        if (sweep >= sweep_count_ || sweeps_[sweep].count <= 1)
            return;
        // With partitioning on, a frame fills only its own sweep's cell, which keeps overlapping
        // sweeps apart.
        if (res->use_partitioning->read())
            count = clip_intersection_to_poly(polygon, count, sweeps_[sweep].vertices.data(), sweeps_[sweep].count);
    }
    // Fewer than three vertices enclose no area.
    if (count < 3)
        return;
    const image_correlation* job = use_correction_ ? res->correlation->read() : nullptr;
    frame_pixels pixels{nullptr, geometry.width, geometry.height};
    if (job != nullptr && job->correct_pressure && !corrected_image_.empty()) {
        // One buffer serves all frames, so this frame has to be rasterised before the next one is
        // fetched.
        job->corrected_image(f, corrected_image_.data());
        pixels.data = corrected_image_.data();
    } else {
        pixels.data = frame.image.image();
        // A frame image smaller than the frame size (a damaged record) would be read past its end.
        if (std::int64_t(frame.image.image_size()) < std::int64_t(geometry.width) * geometry.height)
            return;
    }
    if (pixels.data == nullptr || geometry.width <= 0 || geometry.height <= 0)
        return;
    rasterise(frame, pixels, polygon, count, sub);
}

namespace {

// The polygon's rows, cut to the crop list's spans when cropping, each sampled from the frame;
// a tall polygon without cropping is walked by columns.
template <bool Accurate, bool Smooth>
void rasterise_in_mode(const point3& origin, const point3& x_step, const point3& y_step, const frame_pixels& pixels,
                       const plane_vertex* polygon, int count, int sub, int width, bool zero_is_no_data,
                       const crossing_list& crop, span_target target, std::vector<column_span>& columns)
{
    // Frame values sit at pixel centres: the accurate mode samples half a pixel back.
    const double shift = Accurate ? 0.5 : 0.0;
    // Samples columns first to last of row r, both included. Depth takes no half-pixel shift,
    // since z is a distance and not a pixel position.
    auto draw_span = [&](int r, int first, int last) {
        const span_walk walk{origin.x + r * y_step.x + first * x_step.x - shift,
                             origin.y + r * y_step.y + first * x_step.y - shift,
                             origin.z + r * y_step.z + first * x_step.z,
                             x_step.x, x_step.y, x_step.z, last - first + 1};
        // Sample (r, first) lands on the first pixel of its block: r = 3, first = 5, sub = 2 and
        // width 400 give 3 * 2 * 400 + 10 = 2410.
        target.start = std::size_t(r) * sub * width + std::size_t(first) * sub;
        sample_span<Accurate, Smooth>(pixels, walk, zero_is_no_data, target);
    };
    // The crop spans are stored by row, so the column walk can serve only an uncropped polygon.
    if (crop.empty() && polygon_is_tall(polygon, count)) {
        sample_polygon_by_columns<Accurate, Smooth>(origin, x_step, y_step, pixels, polygon, count, sub, width,
                                                    zero_is_no_data, target, columns);
        return;
    }
    if (crop.empty()) {
        scan_polygon(polygon, count, draw_span);
        return;
    }
    scan_polygon(polygon, count, [&](int r, int first, int last) {
        const int crossings = crop.usable_crossings(r);
        // Crossings come in pairs, entering and leaving the surface. A span of 2 to 20 with
        // crossings 5, 9, 15 and 30 is drawn as 5 to 9 and 15 to 20.
        for (int i = 0; i < crossings; i += 2) {
            const int start = std::max(first, crop.rows[r][i]);
            const int end = std::min(last, crop.rows[r][i + 1]);
            if (start <= end)
                draw_span(r, start, end);
        }
    });
}

} // namespace

// Picks the sampling mode once for the whole frame, so that the pixel loops carry no test for it.
void reslice_internals::rasterise(const frame_build& frame, const frame_pixels& pixels, const plane_vertex* polygon,
                                  int count, int sub)
{
    const data_kind kind = current_data_kind();
    const span_target target{target_, depth_.data(), depths_.data(), behind_image_.data(), 0, sub};
    const int width = description_->width;
    auto rasterise_with = [&](auto mode) {
        rasterise_in_mode<decltype(mode)::accurate, decltype(mode)::smooth>(
            frame.origin, frame.x_step, frame.y_step, pixels, polygon, count, sub, width, kind.zero_is_no_data,
            crop_, target, columns_);
    };
    // The nearest mode takes single values, so smoothness matters only when interpolating.
    if (!description_->interpolate)
        rasterise_with(sampling_mode<false, false>{});
    else if (kind.smooth)
        rasterise_with(sampling_mode<true, true>{});
    else
        rasterise_with(sampling_mode<true, false>{});
}

// Joins the nearest samples on either side of the plane: target_ holds the front ones and
// behind_image_ those behind. It visits only the sample grid, so it has to run before
// fill_subsampled.
void reslice_internals::blend_accurate(int sub)
{
    const data_kind kind = current_data_kind();
    const int width = description_->width;
    const int height = description_->height;
    if (!kind.doppler && !kind.strain) {
        for (int r = 0; r < height; r += sub) {
            const std::size_t row = std::size_t(r) * width;
            blend_grey_row(target_ + row, behind_image_.data() + row, depths_.data() + row, width, sub);
        }
        return;
    }
    for (int r = 0; r < height; r += sub)
        for (int c = 0; c < width; c += sub) {
            const std::size_t p = std::size_t(r) * width + c;
            const float a = depths_[p].front;
            const float b = depths_[p].behind;
            if (a == b)
                continue;
            // With nothing in front the sample behind is used alone, and with nothing behind the
            // front one stays. With both, the weights sum to 65536: g = 64 gives 16384 to the one
            // behind and 49152 to the front.
            if (a == no_sample_in_front) {
                target_[p] = behind_image_[p];
            } else if (b != no_sample_behind) {
                const int g = behind_weight(a, b);
                if (kind.doppler)
                    target_[p] = globcmap_t::blend_indices(behind_image_[p], target_[p], g * 256, (256 - g) * 256);
                else
                    target_[p] = globcmap_t::blend_scale_indices(behind_image_[p], target_[p], g * 256, (256 - g) * 256);
            }
        }
}
