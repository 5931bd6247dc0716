#include "surfaces/cover_plane_cap.h"

#include "segmentation/contour_object.h"
#include "segmentation/end_cap.h"
#include "surfaces/distance_field.h"
#include "surfaces/surface_plane.h"

#include <algorithm>
#include <cmath>

namespace {

point3 normal_of(const mtx& transform)
{
    return {transform.m[2][0], transform.m[2][1], transform.m[2][2]};
}

point3 centroid_in_world(const surface_plane& plane, double x_scale, double y_scale)
{
    const frame_contours& entry = *plane.contours;
    return mtx_transform_point(plane.transform, {entry.centroid_x * x_scale, entry.centroid_y * y_scale, 0});
}

// The cap's length beyond the end section, in cm.
double cap_length(const surface_plane& end, const surface_plane& next_in, double x_scale, double y_scale)
{
    const double pixel_area = x_scale * y_scale;
    const point3 step = point3_sub(centroid_in_world(end, x_scale, y_scale), centroid_in_world(next_in, x_scale, y_scale));
    const double spacing = std::fabs(point3_dot(step, normal_of(end.transform)));
    return end_cap_length(end.contours->area * pixel_area, next_in.contours->area * pixel_area, spacing);
}

// The cover's value where the end section's distance is `inside` (twelfths of a pixel) and
// the cover lies `gap` cm beyond: linear interpolation between the two planes then meets zero
// at the dome's height `cap * inside * (2 deepest - inside) / deepest^2`.
std::int16_t dome_value(double inside, double deepest, double cap, double gap)
{
    constexpr double outside = -12;  // a pixel outside
    if (!(inside > 0) || !(gap > 0))
        return static_cast<std::int16_t>(std::clamp(std::min(inside, outside), double(far_outside_distance), outside));
    // The surface stays short of the cover plane, so that the cover plane is outside everywhere.
    const double height = std::min(cap * inside * (2 * deepest - inside) / (deepest * deepest), 0.95 * gap);
    if (!(height > 0))
        return static_cast<std::int16_t>(far_outside_distance);
    const double value = inside * (1 - gap / height);
    return static_cast<std::int16_t>(std::clamp(value, double(far_outside_distance), -1.0));
}

} // namespace

void shape_cover_plane(surface_plane& cover, const surface_plane& end, const surface_plane& next_in, double x_scale,
                       double y_scale)
{
    const raster_box box = raster_box_of(end);
    if (!end.contours || !next_in.contours || box.width < 3 || box.height < 3 ||
        end.distance_grid.size() != static_cast<std::size_t>(box.width) * box.height)
        return;
    std::vector<std::int16_t> field = end.distance_grid;
    chamfer_transform(field, box.width, box.height);
    const double deepest = *std::max_element(field.begin(), field.end());
    const double cap = cap_length(end, next_in, x_scale, y_scale);
    if (!(deepest > 0) || !(cap > 0))
        return;
    const mtx to_end = mtx_rigid_inverse(end.transform);
    std::vector<std::int16_t> grid(field.size());
    for (int r = 0; r < box.height; ++r)
        for (int c = 0; c < box.width; ++c) {
            const point3 world = mtx_transform_point(cover.transform, {(box.x0 + c) * x_scale, (box.y0 + r) * y_scale, 0});
            const point3 on_end = mtx_transform_point(to_end, world);
            // sample_distance_grid gives sixteenths of the grid's twelfths.
            const double inside = sample_distance_grid(field, box, on_end.x / x_scale, on_end.y / y_scale) / 16.0;
            grid[static_cast<std::size_t>(r) * box.width + c] = dome_value(inside, deepest, cap, std::fabs(on_end.z));
        }
    cover.distance_grid = std::move(grid);
    cover.cover_box = box;
}
