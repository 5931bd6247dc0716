// A surface from an object's contours: one plane per frame with closed contours (and cover
// planes closing the ends by their caps within the recording), run plane by plane through the lattice
// stages, sweep by sweep; then smoothing, the volume and the object's curves.
#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "surfaces/cover_plane_cap.h"
#include "surfaces/surface_build_progress.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_lattice_stages.h"

#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <optional>

namespace {

constexpr auto progress_interval = std::chrono::milliseconds(100);
constexpr double crossing_tolerance = 12.0;  // pixels around a conflict
// If either of these bits is set in the result of remove_crossings, the repair is not used: the
// contours are not rasterised again and the conflict is reported as too significant.
constexpr int too_significant = 0x02 | 0x10;

// The image plane of a frame in the world; none when its pose is missing or not finite.
std::optional<mtx> frame_transform(std::int32_t frame, const mtx& calibration)
{
    if (!frame_buffer)
        return std::nullopt;
    const pose_handle pose = frame_buffer->positioncp(frame);
    if (!pose)
        return std::nullopt;
    const pose_t& p = *pose.pose();
    // One NaN or infinite component would spread through the matrix product, so the frame is
    // treated as having no pose.
    for (float v : {p.x, p.y, p.z, p.azimuth, p.elevation, p.roll})
        if (!std::isfinite(v))
            return std::nullopt;
    return mtx_multiply(mtx_from_pose_f(p), calibration);
}

// Sets only the transform, frame and sweep. The plane has no contours of its own, so its shape has
// to come from shape_cover.
std::optional<surface_plane> cover_plane(std::int32_t frame, int sweep, const mtx& calibration)
{
    const std::optional<mtx> transform = frame_transform(frame, calibration);
    if (!transform)
        return std::nullopt;
    surface_plane plane;
    plane.transform = *transform;
    plane.frame = frame;
    plane.sweep = sweep;
    return plane;
}

void mark_conflict(std::int32_t frame, int x, int y)
{
    // The pixel position is scaled by the image scales, and the frame number serves as the third
    // coordinate of the in-frame landmark.
    if (::landmarks* marks = res->landmarks->read())
        marks->add({x * res->xscale->read(), y * res->yscale->read(), static_cast<double>(frame)},
                   wxString::Format("Contour %i intercept", frame), landmark_in_frame);
    res->landmark->write();
}

} // namespace

// Rasterises the contours into the plane's distance grid, where a fault_x of 0 or more reports a
// conflict. Up to two repairs follow, each rasterised again if accepted, and the last flags and
// fault decide which warning is given and whether a landmark marks the spot.
void surface_interp::prepare_contours(surface_plane& plane)
{
    frame_contours& entry = *plane.contours;
    const int margin = 3 * resolution;
    plane.distance_grid = entry.rasterise(margin, false, object_name);
    // Cleared at once, so that a plane already prepared for its cover is not rasterised and
    // reported again by make_distance_field.
    plane.grid_waiting = false;
    if (entry.fault_x < 0)
        return;
    int x = entry.fault_x, y = entry.fault_y;
    // The first repair is given the reported conflict point and a tolerance of 12 pixels around
    // it.
    int flags = entry.remove_crossings(crossing_tolerance, {static_cast<double>(x), static_cast<double>(y)});
    if (!(flags & too_significant)) {
        plane.distance_grid = entry.rasterise(margin, false, object_name);
        if (entry.fault_x >= 0) {
            x = entry.fault_x;
            y = entry.fault_y;
            // The second repair uses no tolerance and no particular point. It overwrites the
            // flags, so the messages below describe this last attempt.
            flags = entry.remove_crossings(0, {0, 0});
            if (!(flags & too_significant))
                plane.distance_grid = entry.rasterise(margin, false, object_name);
        }
    }
    const int f = plane.frame;
    const char* tail = ".\nThis will result in a slightly lower quality surface";
    if (flags & too_significant) {
        mark_conflict(f, x, y);
        // Bits are tested in order, so flags with both 0x01 and 0x04 are reported as
        // self-intersecting.
        const char* what = flags & 0x01 ? "Contours self-intersecting" : flags & 0x04 ? "Contours identical"
                                                                                    : "Contours overlapping";
        wxLogWarning("%s, landmark created for frame %i at (%i,%i), too significant to correct%s", what, f, x, y, tail);
    } else if (entry.fault_x >= 0) {
        // Reached when the repair was accepted but the fresh raster still reports a fault, so the
        // landmark goes to the remaining fault and not the first one.
        mark_conflict(f, entry.fault_x, entry.fault_y);
        const wxString what = flags & 0x01 ? "Contours self-intersecting, landmark created for frame %i at (%i,%i), not able to correct"
                              : flags & 0x0c ? "Contours overlapping, landmark created for frame %i at (%i,%i), not able to correct"
                                             : "Contours not consistent, landmark created for frame %i at (%i,%i)";
        wxLogWarning(what + tail, f, entry.fault_x, entry.fault_y);
    } else if (!res->expert_mode->read()) {
        // The contours were repaired and the grid has no fault left. This is only a notice of the
        // change, which expert mode leaves out.
        if (flags & 0x01)
            wxLogWarning("Contour on frame %i changed to remove self-intersections", f);
        else if (flags & 0x04)
            wxLogWarning("Contours on frame %i changed to remove multiple copies", f);
        else if (flags & 0x08)
            wxLogWarning("Contours on frame %i changed to remove overlap", f);
    }
}

void surface_interp::add_cover_planes(const mtx& calibration, std::int32_t frames)
{
    // Each cover plane lies one contour step beyond its end section, within the recording; its
    // field closes the object by the end cap its last sections point to.
    const std::int32_t first = planes.front().frame, last = planes.back().frame;
    // The spacing of the two end sections sets how far out the cover goes: first frames 10 and 14
    // put it at frame 6, while 3 and 7 are held at frame 0. At least two planes must exist, which
    // build_from_contours checks.
    const std::int32_t front_step = std::max(1, std::abs(planes[1].frame - first));
    // Taken before the front cover is inserted, as that shifts the indices; `first` and `last` are
    // copies for the same reason.
    const std::int32_t back_step = std::max(1, std::abs(last - planes[planes.size() - 2].frame));
    if (first != 0)
        if (auto front = cover_plane(std::max(0, first - front_step), planes.front().sweep, calibration)) {
            planes.insert(planes.begin(), std::move(*front));
            shape_cover(0, 1, 2);
        }
    if (last != frames - 1)
        if (auto back = cover_plane(std::min(frames - 1, last + back_step), planes.back().sweep, calibration)) {
            planes.push_back(std::move(*back));
            // Counted after the push, so the cover is n - 1, the end section n - 2 and the one
            // inside it n - 3, whether or not a front cover was added.
            const std::size_t n = planes.size();
            shape_cover(n - 1, n - 2, n - 3);
        }
}

// Shapes the cover from the two sections next to it. Without both of them, with contours, the
// cover plane is left unshaped.
void surface_interp::shape_cover(std::size_t cover, std::size_t end, std::size_t next_in)
{
    if (next_in >= planes.size() || !planes[end].contours || !planes[next_in].contours)
        return;
    // The end section's contours may still be changed by a repair, so it is prepared before the
    // cap is derived from it.
    if (planes[end].grid_waiting)
        prepare_contours(planes[end]);
    shape_cover_plane(planes[cover], planes[end], planes[next_in], x_scale, y_scale);
}

// Makes the field once per plane. The main loop asks for most fields twice, first as the next
// neighbour and then in the plane's own turn, and field_ready turns the second call into a no-op.
// A cover plane has no grid waiting and goes straight to the chamfer stage.
void surface_interp::make_distance_field(int o)
{
    surface_plane& plane = planes[static_cast<std::size_t>(o)];
    if (plane.field_ready)
        return;
    if (plane.grid_waiting)
        prepare_contours(plane);
    installed_lattice_stages().chamfer_code(*this, o);
    plane.field_ready = true;
}

// Collects one plane per usable frame, adds covers if asked, then feeds the planes in order
// through the lattice stages, closing each sweep before the next starts. The planes and the
// lattice are only working data and are dropped at the end; the result stays in the meshes.
void surface_interp::build_from_contours(int smoothing, int smoothing_type, bool cover, wxProgressDialog* progress)
{
    const multi_sweeps* sweeps = res->sweeps->read();
    const long frames = res->buf_frames->read();
    const int sweep_count = sweeps ? sweeps->count(frames) : 0;
    contour_object* objects = res->object->read();
    if (!objects || object < 0 || object >= object_record_count || sweep_count == 0)
        return;
    std::vector<frame_contours>& entries = objects[object].frames;
    if (entries.size() < 2)
        return;
    meshes.assign(static_cast<std::size_t>(sweep_count), surface_mesh{});
    x_scale = res->xscale->read();
    y_scale = res->yscale->read();
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    planes.clear();
    planes.reserve(entries.size() + 2);  // room for both cover planes
    for (frame_contours& entry : entries) {
        if (entry.frame < 0 || entry.frame >= frames)
            continue;
        // The returned grid is not kept: this call only finds out whether the frame has anything
        // to rasterise, told by grid_width. The real grid is made later by prepare_contours, so
        // that few grids are held at once.
        entry.rasterise(3 * resolution, true, object_name);
        if (entry.grid_width == 0)
            continue;
        const std::optional<mtx> transform = frame_transform(entry.frame, calibration);
        if (!transform)
            continue;  // a frame without a usable pose gives no plane
        surface_plane plane;
        plane.transform = *transform;
        // Points into the object's own frame list, which must not grow or shrink while the planes
        // exist. Repairs made through this pointer change the stored contours.
        plane.contours = &entry;
        plane.frame = entry.frame;
        plane.grid_waiting = true;
        // The number of sweeps before the frame serves as its sweep index and as the index of its
        // mesh.
        plane.sweep = sweeps->sweeps_before(entry.frame);
        planes.push_back(std::move(plane));
    }
    // A surface is spanned between planes, so a single plane gives nothing and the meshes stay
    // empty.
    if (planes.size() < 2) {
        planes.clear();
        return;
    }
    // Frames after the last closed sweep belong to one more sweep: it needs its mesh too.
    for (const surface_plane& plane : planes)
        if (plane.sweep >= static_cast<int>(meshes.size()))
            meshes.resize(static_cast<std::size_t>(plane.sweep) + 1);
    // Covers are added only when the recording is a single sweep.
    if (sweep_count == 1 && cover)
        add_cover_planes(calibration, static_cast<std::int32_t>(frames));

    surface_lattice_stages& stages = installed_lattice_stages();
    const surface_progress_update& update = installed_surface_progress_update();
    auto last_report = std::chrono::steady_clock::now();
    // Counted after the covers are added, so that they pass through the stages like the other
    // planes.
    const int count = static_cast<int>(planes.size());
    for (int o = 0; o < count; ++o) {
        const auto now = std::chrono::steady_clock::now();
        // Reports at most about every 100 ms, but always for the last plane. The value is in
        // thousandths: plane 25 of 100 reports 250.
        if (progress && update && (now - last_report > progress_interval || o == count - 1)) {
            last_report = now;
            const wxString message =
                "Currently calculating surface of " + object_name +
                wxString::Format("\nOn contour %i of %li (%li points, %li triangles so far)", o, static_cast<long>(count),
                                 point_count, triangle_count);
            if (!update(progress, 1000 * o / count, message)) {
                planes.clear();
                lattice.reset();
                volume = 0;
                return;
            }
        }
        surface_plane& plane = planes[o];
        // A current_sweep of -1 means that no sweep has been started yet, so there is nothing to
        // close.
        if (current_sweep == -1) {
            current_sweep = plane.sweep;
            stages.initialise_interp_sequence(*this, plane.sweep);
        } else if (current_sweep != plane.sweep) {
            // The old sweep must be closed before the lattice is set up for the new one; a sweep
            // of a single plane has no layers to finish.
            if (planes_in_sweep > 1)
                stages.process_last_plane(*this);
            planes_in_sweep = 0;
            current_sweep = plane.sweep;
            stages.initialise_interp_sequence(*this, plane.sweep);
        }
        // The order matters: this plane's field comes first, then its peaks and their overlap with
        // the plane before, then the next plane's field, and only then the layers that draw on
        // them.
        make_distance_field(o);
        if (connect_flags > 0)
            stages.extract_peaks(*this, o);
        pair_normal = {plane.lattice_frame.m[2][0], plane.lattice_frame.m[2][1], plane.lattice_frame.m[2][2]};
        // Row 2 of a transform is the plane's z axis in the world, which is its normal.
        plane_normal = {plane.transform.m[2][0], plane.transform.m[2][1], plane.transform.m[2][2]};
        if (connect_flags > 0 && o > 0 && plane.layer_count > 1)
            stages.peak_overlap(*this, o - 1, o);
        // The layers up to this plane follow the planes on either side: the next one's field too.
        if (o + 1 < count && planes[o + 1].sweep == plane.sweep)
            make_distance_field(o + 1);
        stages.generate_layers(*this, o);
        // Plane o - 2 is no longer needed once the layers of plane o are made: after plane 5 the
        // grid of plane 3 goes, leaving 4, 5 and 6.
        if (o > 1)
            planes[o - 2].distance_grid = {};  // at most four planes hold grids
        ++planes_in_sweep;
    }
    // Inside the loop a sweep is closed by the start of the next one; the final sweep has none
    // after it and is closed here.
    if (planes_in_sweep > 1)
        stages.process_last_plane(*this);
    lattice.reset();  // a sweep of one plane leaves its lattice unused
    smooth_built_surface(smoothing, smoothing_type);
    planes.clear();
}

void surface_interp::smooth_built_surface(int strength, int smoothing_type)
{
    // Type 0 turns strength 3 into the arguments 8 and 14, then recomputes the normals because the
    // vertices have moved. Type 1 runs the Laplacian pass `strength` times. With strength 0 or
    // another type the surface stays as built.
    if (smoothing_type == 0 && strength > 0) {
        smooth_normals(strength * strength - 1);
        smooth_along_normals(strength * strength + 5);
        compute_normals();
    } else if (smoothing_type == 1) {
        for (int i = 0; i < strength; ++i)
            smooth_laplacian();
    }
}
