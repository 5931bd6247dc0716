#pragma once
// Signed distance fields of contour planes in twelfths of a pixel (positive inside), made by a
// 12/17 chamfer transform of the contour raster, and their sampling anywhere on the image
// plane in 1/192 pixel, extrapolated beyond the raster with the same metric.
#include <cstdint>
#include <vector>

struct surface_plane;

inline constexpr std::int32_t far_inside_distance = 32000;
inline constexpr std::int32_t far_outside_distance = -32000;

// The raster's place on the image: grid element (c, r) is pixel (x0 + c, y0 + r).
struct raster_box {
    std::int32_t x0 = 0, y0 = 0, width = 0, height = 0;
};

// Replaces a width x height raster (12 x signed distance next to contours, +-32000 elsewhere)
// by its chamfer distance transform; the border ends up outside, falling 12 per pixel.
void chamfer_transform(std::vector<std::int16_t>& grid, int width, int height);

// The distance field of `grid` placed at `box`, at image pixel (x, y): 1/192 pixel in
// [-32000, 32000]. A non-finite point is far outside.
std::int32_t sample_distance_grid(const std::vector<std::int16_t>& grid, const raster_box& box, double x, double y);

// The plane's raster box: a cover plane's own, or empty when the plane has no contours.
raster_box raster_box_of(const surface_plane& plane);
// The plane's distance at image pixel (x, y); a plane without a grid is outside everywhere,
// the deeper the wider its bounds.
std::int32_t sample_distance(const surface_plane& plane, double x, double y);
