#pragma once
// The arithmetic of the overlays drawn over a reslice in the centre and corner views: which
// landmarks are near enough to draw, where a sweep wall meets the plane, the calipers' reading,
// and where a label may start. Plain numbers, so tests reach each rule without a window.
#include "resources/point3.h"

#include <array>

// Landmarks within `tolerance` cm of the plane are drawn: the entry's thickness, but at least
// half a pixel.
double landmark_tolerance(double thickness, double x_scale);
// A surface landmark is drawn up to ten times the tolerance away, with its circle.
bool landmark_near_plane(bool surface_landmark, double distance, double tolerance);

// A point of the sweep partition moved along the sweeps' direction v onto the plane n·x + k = 0.
// A direction parallel to the plane is nudged until it is not, so nothing divides by zero.
point3 onto_plane_along(const point3& p, const std::array<double, 3>& n, double k, point3 v);

// The calipers' distance in mm for two points in reslice pixels of `x_scale` cm each way.
double reslice_caliper_distance_mm(double x0, double y0, double x1, double y1, double x_scale);

// The corner view keeps a label's raster position inside its window.
std::array<double, 2> label_inside_window(double x, double y, int client_width, int client_height);
