#include "surfaces/surface_cut_planes.h"

#include "outline/surface_edit_services.h"
#include "reslice/crossing_list.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "reslice/reslice_services.h"
#include "reslice/voxel_export.h"
#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/surface_measure_services.h"
#include "surfaces/surface_cut.h"
#include "surfaces/fit_model_services.h"
#include "surfaces/surface_display_colouring.h"
#include "surfaces/surface_file.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int reslice_entries = 5;
constexpr double cut_tolerance = 0.1;  // pixels

bool finite_pose(const pose_t& pose)
{
    for (float v : {pose.x, pose.y, pose.z, pose.azimuth, pose.elevation, pose.roll})
        if (!std::isfinite(v))
            return false;
    return true;
}

// The object's colour and opacity and the thickness map shown.
surface_display_colouring display_colouring(const surface_interp& surface)
{
    surface_display_colouring c;
    c.thickness_map = !surface.meshes.empty() && !surface.meshes[0].display_value.empty();
    c.compounded = surface.compound_depth != 0;
    c.map = res->thickness_disp_col->read();
    c.value_map = res->thickness_disp_map->read();
    const contour_object* objects = res->object->read();
    const int object = surface.object_index();
    if (objects && object >= 0 && object < object_record_count) {
        const object_colour colour = objects[object].colour.value_or(object_colour{});
        c.red = colour.red;
        c.green = colour.green;
        c.blue = colour.blue;
        c.alpha = static_cast<std::uint8_t>(std::clamp(objects[object].opacity, 0.0, 1.0) * 255);
    }
    return c;
}

// Releasing a surface frees its object's curves for another split.
void release_surface(surface_interp* surface)
{
    if (curve_set* curves = res ? res->curve->read() : nullptr)
        for (surface_curve& c : curves->curves)
            if (c.object == surface->object_index())
                c.locked = false;
    delete surface;
}

// Object `object`'s surface from the model in RES_WRL_OBJECT; null when it holds no triangle.
surface_interp* imported_model_surface(int object, int strength, int smoothing)
{
    auto* surface = new surface_interp(0, strength, smoothing, 0, false, object, nullptr, surface_from_imported_model, -1);
    if (surface->built())
        return surface;
    delete surface;
    return nullptr;
}

} // namespace

std::optional<surface_cut_plane> frame_cut_plane(int frame)
{
    if (!frame_buffer || frame < 0 || frame >= res->buf_frames->read())
        return std::nullopt;
    const pose_handle pose = frame_buffer->positioncp(frame);
    if (!pose || !finite_pose(*pose.pose()))
        return std::nullopt;
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    const mtx image_to_world = mtx_multiply(mtx_from_pose_f(*pose.pose()), calibration);
    const point3 normal = point3_unit({image_to_world.m[2][0], image_to_world.m[2][1], image_to_world.m[2][2]});
    const point3 origin{image_to_world.m[3][0], image_to_world.m[3][1], image_to_world.m[3][2]};
    const double x_scale = res->xscale->read(), y_scale = res->yscale->read();
    surface_cut_plane plane;
    plane.normal = normal;
    plane.constant = -point3_dot(normal, origin);
    // The image-to-world transform is rigid: its inverse takes world points into the image.
    const mtx world_to_image = mtx_rigid_inverse(image_to_world);
    plane.to_plane = [world_to_image, x_scale, y_scale](const point3* world, point3* out, int count) {
        for (int i = 0; i < count; ++i) {
            const point3 p = mtx_transform_point(world_to_image, world[i]);
            out[i] = {p.x / x_scale, p.y / y_scale, p.z};
        }
    };
    return plane;
}

std::optional<surface_cut_plane> reslice_cut_plane(int entry, double constant)
{
    const reslice_info* entries = res->reslice->read();
    if (!entries || entry < 0 || entry >= reslice_entries || !entries[entry].placed || !entries[entry].owner)
        return std::nullopt;
    const reslice_internals* owner = entries[entry].owner;
    surface_cut_plane plane;
    plane.normal = {entries[entry].normal[0], entries[entry].normal[1], entries[entry].normal[2]};
    plane.constant = constant;
    plane.to_plane = [owner](const point3* world, point3* out, int count) {
        owner->world_to_pixel(world, out, static_cast<std::size_t>(count));
    };
    return plane;
}

std::unique_ptr<frame_contours> surface_interp::plane_contour(int frame, int reslice, bool use_reslice,
                                                              double plane_constant, double tolerance) const
{
    const std::optional<surface_cut_plane> plane =
        use_reslice ? reslice_cut_plane(reslice, plane_constant)
                    : frame_cut_plane(frame < 0 ? static_cast<int>(res->buf_current_frame->read()) : frame);
    if (!plane)
        return std::make_unique<frame_contours>();
    return plane_contour(*plane, tolerance);
}

row_crossings surface_interp::intersection(int reslice, int step, double offset) const
{
    if (reslice >= 0) {
        const reslice_info* entries = res->reslice->read();
        if (!entries || reslice >= reslice_entries || step < 1)
            return {};
        const reslice_info& entry = entries[reslice];
        const point3 n{entry.normal[0], entry.normal[1], entry.normal[2]};
        const std::optional<surface_cut_plane> plane =
            reslice_cut_plane(reslice, entry.plane_constant - std::sqrt(point3_dot(n, n)) * offset);
        if (!plane)
            return {};
        return intersection(*plane, entry.height / step + 1, step);
    }
    const std::optional<surface_cut_plane> plane =
        frame_cut_plane(step < 0 ? static_cast<int>(res->buf_current_frame->read()) : step);
    if (!plane)
        return {};
    return intersection(*plane, static_cast<int>(res->buf_height->read()), 1);
}

void install_surface_services()
{
    installed_surface_display_colouring() = display_colouring;
    install_shape_model_services();
    late_bound_delete<surface_interp>::install(release_surface);
    surface_cut_services& views = installed_surface_cut_services();
    views.plane_contour = [](surface_interp* surface, double tolerance) {
        return surface->plane_contour(-1, 0, false, 0, tolerance);
    };
    views.reslice_plane_contour = [](surface_interp* surface, int entry, double constant, double tolerance) {
        return surface->plane_contour(-1, entry, true, constant, tolerance);
    };
    views.centre_of_gravity = [](surface_interp* surface) -> std::optional<point3> {
        if (!surface || surface->volume == 0)
            return std::nullopt;
        return surface->centroid;
    };
    surface_measure_services& measures = installed_surface_measure_services();
    measures.plane_contour = [](surface_interp* surface, int frame, double tolerance) {
        return surface->plane_contour(frame, 0, false, 0, tolerance);
    };
    measures.covered = [](surface_interp* surface, int frame) {
        // A pixel is covered when its centre is: the cut is taken in pixels moved back by half
        // a pixel, so that row y runs through the centres of row y and a crossing c (cut
        // towards zero) lies between the centres of pixels c and c + 1. Crossings come in pairs
        // along a row: inside between the first and second, and so on.
        covered_rows covered;
        std::optional<surface_cut_plane> plane = frame_cut_plane(frame);
        if (!plane)
            return covered;
        const auto to_pixels = plane->to_plane;
        plane->to_plane = [to_pixels](const point3* world, point3* out, int count) {
            to_pixels(world, out, count);
            for (int i = 0; i < count; ++i)
                out[i] = {out[i].x - 0.5, out[i].y - 0.5, out[i].z};
        };
        for (const std::vector<std::int32_t>& row :
             surface->intersection(*plane, static_cast<int>(res->buf_height->read()), 1).rows) {
            std::vector<covered_run>& runs = covered.emplace_back();
            for (std::size_t k = 0; k + 1 < row.size(); k += 2)
                if (row[k] < row[k + 1])
                    runs.push_back({row[k] + 1, row[k + 1]});
        }
        return covered;
    };
    measures.volume = [](surface_interp* surface) { return surface->volume; };
    measures.centroid = [](surface_interp* surface) -> std::optional<point3> {
        if (surface->volume == 0)
            return std::nullopt;
        return surface->centroid;
    };
    measures.derived_from = [](surface_interp* surface) { return surface->derived_from(); };
    measures.save = [](const wxString& path, const std::vector<const surface_interp*>& surfaces, int format) {
        return save_surfaces_to_file(path, surfaces, format == 1);
    };
    measures.build_imported = imported_model_surface;
    measures.build = [](const surface_build_settings& s, int object, wxProgressDialog* progress, int source) -> surface_interp* {
        auto* surface = new surface_interp(s.step, s.strength, s.smoothing, s.connection, s.cover, object, progress,
                                           source < 0 ? surface_from_contours : surface_layer, source);
        if (surface->volume != 0)
            return surface;
        delete surface;
        return nullptr;
    };
    measures.set_compounding = [](surface_interp* surface, double depth, int type) {
        surface->compound_depth = depth;
        surface->compound_type = type;
    };
    measures.colour_thickness_map = [](surface_interp* surface, int map) { surface->colour_thickness_map(map); };
    surface_edit_services& editing = installed_surface_edit_services();
    editing.map_curves = [](surface_interp& surface, bool force) { surface.map_curves(force); };
    editing.split_along_curve = [](surface_interp& surface, surface_curve& curve) {
        return surface.split_along_curve(curve);
    };
    editing.detach_part = [](surface_interp& surface, const curve_vertex& hit) { return surface.detach_part(hit); };
    editing.build_from_imported_model = [](int object) { return imported_model_surface(object, 0, 0); };
    installed_reslice_services().surface_intersection = [](surface_interp* surface, int entry, int sub, double offset,
                                                           crossing_list& out) {
        const row_crossings cut = surface->intersection(entry, sub, offset);
        out.counts.clear();
        out.rows.clear();
        if (cut.rows.empty())
            return false;
        for (const std::vector<std::int32_t>& row : cut.rows) {
            out.counts.push_back(static_cast<std::int32_t>(row.size()));
            out.rows.push_back(row);
        }
        return true;
    };
    installed_voxel_export_services().slice_contours = [](int object, int entry, double constant) {
        std::vector<slice_contour> cuts;
        const surface_interp* surface = object >= 0 && object < surface_resource_count ? res->surface(object)->read()
                                                                                       : nullptr;
        if (!surface)
            return cuts;
        const std::unique_ptr<frame_contours> cut = surface->plane_contour(-1, entry, true, constant, cut_tolerance);
        for (const contour& c : cut->contours) {
            slice_contour s;
            s.closed = c.closed;
            for (const point2& p : c.points)
                s.vertices.push_back({p.x, p.y});
            cuts.push_back(std::move(s));
        }
        return cuts;
    };
}
