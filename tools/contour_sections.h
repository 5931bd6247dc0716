#pragma once
// Exact cross-sections of simple solids by recorded image planes, as closed contours in the
// plane's pixels: the contours a careful user would draw, for recordings and tests whose
// surfaces are known.
#include "resources/mtx.h"
#include "resources/point3.h"
#include "segmentation/contour_object.h"

#include <wx/string.h>

#include <functional>
#include <optional>

// An image plane: pixel (x, y) is world point (x * x_scale, y * y_scale, 0) through `transform`.
struct section_plane {
    mtx transform;
    double x_scale = 0.01, y_scale = 0.01;
};

// The circle where a sphere (centre and radius in world cm) cuts the plane, as `points`
// vertices; none when the plane misses it.
std::optional<contour> sphere_section(const section_plane& plane, const point3& centre, double radius, int points);

// The section of a convex solid given by `inside` (world cm), found along `points` rays from an
// inside point of the plane to the boundary; `reach` bounds the solid's extent from `near`.
std::optional<contour> convex_section(const section_plane& plane, const std::function<bool(const point3&)>& inside,
                                      const point3& near, double reach, int points);

// A capped cylinder: the axis from `a` to `b`, radius r.
std::function<bool(const point3&)> capped_cylinder(const point3& a, const point3& b, double r);

// The spheres of the synthetic phantom, each cut by every recorded frame that meets it, as
// objects 0, 1, ... of RES_OBJECT; returns the number of contours written.
int add_phantom_sphere_contours(int points);

struct synthetic_recording_options;
// The synthetic recording with its spheres' contours, written as `path`, ready for Update:
// the number of contours, or -1 when the files could not be written.
int write_contour_phantom_recording(const wxString& path, const synthetic_recording_options& options);
