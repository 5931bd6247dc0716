#pragma once
// The position tracker's measuring volume as line work in tracker coordinates (cm, the tracker
// at the world origin), and the points of it that the scene extent takes in.
#include "resources/point3.h"

#include <vector>

struct sensor_volume_t;

struct volume_line {
    std::vector<point3> points;
    bool loop = false;      // closed back to its first point
    bool stippled = false;  // dashed (pattern 0xF0F0)
};

struct volume_outline {
    std::vector<volume_line> lines;
    std::vector<point3> extent_points;  // what the outline adds to the scene extent
};

// Nothing for a tracker without a known volume.
volume_outline tracker_volume_outline(const sensor_volume_t& volume);

// Pieces, also used alone by the tests: centre + radius (cos t u + sin t v) for t = 0, 1, 2 ...
// degrees while t < angle - 1, then t = angle.
std::vector<point3> arc_points(const point3& centre, const point3& u, const point3& v, double radius, double angle);
volume_outline magnetic_volume(double radius);
volume_outline polaris_pyramid(double shape);
volume_outline polaris_compact();
volume_outline polaris_dome(double radius, double x, double y, double z);

// The font height in pixels of a bitmap font number (0 to 6); 10 for an unknown one.
int marker_font_height(long font);
// The world length that shows as one font height at `zoom` (pixels per RES_XSCALE cm).
double marker_unit(long font, double x_scale, double zoom);
